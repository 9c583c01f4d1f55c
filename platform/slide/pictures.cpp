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

Loaded loadPicture(const std::string& path) {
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
    if (std::uint64_t{width} * height > kMaxPixels) {
        TIFFClose(tif);
        return {std::nullopt, "picture too large (" + std::to_string(width) + "x" +
                                  std::to_string(height) + ")"};
    }
    std::vector<std::uint32_t> raster(std::size_t{width} * height);
    const int ok = TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    if (ok == 0) return {std::nullopt, "damaged TIFF picture"};

    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.reserve(raster.size() * 4);
    for (const std::uint32_t px : raster) {
        picture.rgba.push_back(static_cast<std::uint8_t>(TIFFGetR(px)));
        picture.rgba.push_back(static_cast<std::uint8_t>(TIFFGetG(px)));
        picture.rgba.push_back(static_cast<std::uint8_t>(TIFFGetB(px)));
        picture.rgba.push_back(static_cast<std::uint8_t>(TIFFGetA(px)));
    }
    return {std::move(picture), {}};
}

}  // namespace qzv::slide
