// Picture sets of a directory and TIFF loading with libtiff.
#include "pictures.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qzvplatform.hpp"

namespace qzv::slide {
namespace {

constexpr std::string_view kExtension = ".tif";

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool lessIgnoreCase(const std::string& a, const std::string& b) {
    const bool less = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
    if (less) return true;
    if (platform::equalsIgnoreCase(a, b)) return a < b;
    return false;
}

// libtiff's own messages would reach the terminal with the file's name in
// them, unfiltered; slide words its own.
void silenceLibtiff() {
    static const bool done = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)done;
}

// Sums the source rows that fall on one row of the scaled picture, and
// writes their average when the next source row belongs to another one.
class RowAverager {
public:
    RowAverager(std::uint32_t sourceWidth, Picture& out)
        : out_(out), column_(sourceWidth), sums_(std::size_t{out.width} * 4), counts_(out.width) {
        for (std::uint32_t x = 0; x < sourceWidth; ++x)
            column_[x] = static_cast<std::uint32_t>(std::uint64_t{x} * out.width / sourceWidth);
    }

    // Adds one source row (libtiff's packed ABGR words) that lands on row `y`.
    void add(std::uint32_t y, const std::uint32_t* pixels) {
        if (y != row_) flush();
        row_ = y;
        for (std::size_t x = 0; x < column_.size(); ++x) {
            const std::uint32_t px = pixels[x];
            std::uint64_t* sum = &sums_[std::size_t{column_[x]} * 4];
            sum[0] += TIFFGetR(px);
            sum[1] += TIFFGetG(px);
            sum[2] += TIFFGetB(px);
            sum[3] += TIFFGetA(px);
            ++counts_[column_[x]];
        }
    }

    void flush() {
        if (row_ == kNone) return;
        std::uint8_t* dst = &out_.rgba[std::size_t{row_} * out_.width * 4];
        for (std::size_t x = 0; x < counts_.size(); ++x) {
            const std::uint64_t n = counts_[x];
            for (int c = 0; c < 4; ++c) {
                std::uint64_t& sum = sums_[x * 4 + c];
                dst[x * 4 + c] = static_cast<std::uint8_t>(n == 0 ? 0 : (sum + n / 2) / n);
                sum = 0;
            }
            counts_[x] = 0;
        }
        row_ = kNone;
    }

private:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    Picture& out_;
    std::vector<std::uint32_t> column_;  // the scaled column of each source column
    std::vector<std::uint64_t> sums_;
    std::vector<std::uint64_t> counts_;
    std::uint32_t row_ = kNone;
};

// The most pixels decoded at once: bands of rows are cut to this size.
constexpr std::uint64_t kBandPixels = 1u << 20;

// Reads the picture of `tif` a band of rows at a time (a strip or a row of
// tiles, or less of a very wide one), each band averaged into the scaled
// picture at once, so that only one band and the result are ever held.
std::optional<Picture> readScaled(TIFF* tif, std::uint32_t width, std::uint32_t height, Limit limit) {
    char message[1024];
    TIFFRGBAImage image{};
    if (TIFFRGBAImageOK(tif, message) == 0 || TIFFRGBAImageBegin(&image, tif, 0, message) == 0)
        return std::nullopt;
    image.req_orientation = ORIENTATION_TOPLEFT;
    // A picture stored bottom row first comes out of each band flipped: its
    // bands run from the bottom of the picture up.
    const bool bottomUp = image.orientation == ORIENTATION_BOTLEFT || image.orientation == ORIENTATION_BOTRIGHT ||
                          image.orientation == ORIENTATION_LEFTBOT || image.orientation == ORIENTATION_RIGHTBOT;

    Picture picture;
    picture.fileWidth = width;
    picture.fileHeight = height;
    picture.width = std::clamp<std::uint32_t>(limit.width, 1, width);
    picture.height = std::clamp<std::uint32_t>(limit.height, 1, height);
    picture.rgba.assign(std::size_t{picture.width} * picture.height * 4, 0);

    std::uint32_t band = 0;
    if (TIFFIsTiled(tif)) {
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    }
    band = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(std::min<std::uint64_t>(band, kBandPixels / width), 1, height));

    RowAverager rows(width, picture);
    std::vector<std::uint32_t> raster(std::size_t{width} * band);
    bool ok = true;
    for (std::uint32_t top = 0; top < height && ok; top += band) {
        const std::uint32_t count = std::min(band, height - top);
        image.row_offset = static_cast<int>(top);
        ok = TIFFRGBAImageGet(&image, raster.data(), width, count) != 0;
        // Row i of the band is picture row `first + i`.
        const std::uint32_t first = bottomUp ? height - top - count : top;
        for (std::uint32_t k = 0; k < count && ok; ++k) {
            const std::uint32_t i = bottomUp ? count - 1 - k : k;
            const std::uint32_t y = first + i;
            rows.add(static_cast<std::uint32_t>(std::uint64_t{y} * picture.height / height),
                     &raster[std::size_t{i} * width]);
        }
    }
    rows.flush();
    TIFFRGBAImageEnd(&image);
    if (!ok) return std::nullopt;
    return picture;
}

}  // namespace

bool isSetName(std::string_view set) {
    return !set.empty() && set.find('/') == std::string_view::npos &&
           set.find('\0') == std::string_view::npos;
}

bool inSet(std::string_view file, std::string_view set) {
    return file.size() >= set.size() + kExtension.size() &&
           platform::equalsIgnoreCase(file.substr(0, set.size()), set) &&
           platform::equalsIgnoreCase(file.substr(file.size() - kExtension.size()), kExtension);
}

std::vector<std::string> pictureSet(const std::vector<std::string>& names, std::string_view set) {
    std::vector<std::string> members;
    for (const std::string& name : names) {
        if (inSet(name, set)) members.push_back(name);
    }
    std::sort(members.begin(), members.end(), lessIgnoreCase);
    return members;
}

std::optional<std::vector<std::string>> directoryNames(const char* dir) {
    DIR* d = opendir(dir);
    if (d == nullptr) return std::nullopt;
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(d)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int readError = errno;
    closedir(d);
    if (readError != 0) {
        errno = readError;
        return std::nullopt;
    }
    return names;
}

Loaded loadPicture(const std::string& path, Limit limit) {
    silenceLibtiff();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, std::string("cannot open: ") + std::strerror(errno)};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return {std::nullopt, "not a TIFF picture"};
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    // TIFFFdOpen takes the descriptor over: TIFFClose closes it.
    TIFF* tif = TIFFFdOpen(fd, path.c_str(), "r");
    if (tif == nullptr) {
        close(fd);
        return {std::nullopt, "not a TIFF picture"};
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) {
        TIFFClose(tif);
        return {std::nullopt, "not a TIFF picture"};
    }
    if (width > kMaxSide || height > kMaxSide || std::uint64_t{width} * height > kMaxPixels) {
        TIFFClose(tif);
        return {std::nullopt, "picture too large (" + std::to_string(width) + "x" +
                                  std::to_string(height) + ")"};
    }
    std::optional<Picture> picture = readScaled(tif, width, height, limit);
    TIFFClose(tif);
    if (!picture) return {std::nullopt, "damaged TIFF picture"};
    return {std::move(picture), {}};
}

}  // namespace qzv::slide
