// Picture sets, TIFF loading and drawing as text, and the logo pictures read
// back by the loader.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asan.hpp"
#include "logo.hpp"
#include "pictures.hpp"
#include "render.hpp"

namespace {

using namespace qzv;
namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "slide-test-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PictureSet, MembersByName) {
    struct Case {
        const char* file;
        bool member;
    };
    const Case cases[] = {
        {"kstlogo1.tif", true},
        {"KSTLOGO2.TIF", true},   // names on a diskette are case-blind
        {"kstlogo.tif", true},    // the star may match nothing
        {"kstlogo1.tiff", false},
        {"kstlogo1.tif.bak", false},
        {"kstlog.tif", false},
        {"xkstlogo1.tif", false},
        {"kstlogo", false},
        {".tif", false},
    };
    for (const Case& c : cases) EXPECT_EQ(slide::inSet(c.file, "kstlogo"), c.member) << c.file;
}

TEST(PictureSet, NameOrderIsCaseBlind) {
    const std::vector<std::string> names = {"kstlogo3.tif", "readme", "KSTLOGO2.TIF", "kstlogo1.tif",
                                            "kstlogo2.tif", "other1.tif"};
    const std::vector<std::string> expected = {"kstlogo1.tif", "KSTLOGO2.TIF", "kstlogo2.tif",
                                               "kstlogo3.tif"};
    EXPECT_EQ(slide::pictureSet(names, "KstLogo"), expected);
}

TEST(PictureSet, SetNamesNeverHoldAPath) {
    EXPECT_TRUE(slide::isSetName("kstlogo"));
    EXPECT_FALSE(slide::isSetName(""));
    EXPECT_FALSE(slide::isSetName("../kstlogo"));
    EXPECT_FALSE(slide::isSetName("/tmp/x"));
}

// A TIFF header and directory of a grey picture of width x height pixels
// in one uncompressed strip, followed by one byte of data.
std::string craftedTiff(unsigned width, unsigned height) {
    std::string b = "II*";
    b += '\0';
    auto u16 = [&b](unsigned v) { b += static_cast<char>(v & 0xff); b += static_cast<char>(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xffff); u16(v >> 16); };
    u32(8);
    const unsigned entries = 9;
    const unsigned dataOffset = 8 + 2 + entries * 12 + 4;
    u16(entries);
    auto entry = [&](unsigned tag, unsigned type, unsigned value) { u16(tag); u16(type); u32(1); u32(value); };
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);      // bits per sample
    entry(259, 3, 1);      // no compression
    entry(262, 3, 1);      // grey, black is zero
    entry(273, 4, dataOffset);
    entry(277, 3, 1);      // samples per pixel
    entry(278, 4, height);         // rows per strip
    entry(279, 4, width * height);  // strip byte count, beyond the end of the file
    u32(0);
    b += '\0';
    return b;
}

TEST(LoadPicture, RefusesWhatIsNoPicture) {
    TempDir dir;
    writeBytes(dir.file("text.tif"), "This is a press release, not a picture.\n");
    writeBytes(dir.file("empty.tif"), "");
    writeBytes(dir.file("huge.tif"), craftedTiff(60000, 60000));
    writeBytes(dir.file("short.tif"), craftedTiff(16, 16));
    fs::create_directory(dir.file("folder.tif"));
    ASSERT_EQ(mkfifo(dir.file("fifo.tif").c_str(), 0600), 0);  // must not wait for a writer

    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"text.tif", "not a TIFF picture"},
        {"empty.tif", "not a TIFF picture"},
        {"folder.tif", "not a TIFF picture"},
        {"fifo.tif", "not a TIFF picture"},
        {"huge.tif", "picture too large (60000x60000)"},
        {"short.tif", "damaged TIFF picture"},
        {"missing.tif", "cannot open: No such file or directory"},
    };
    for (const Case& c : cases) {
        const slide::Loaded loaded = slide::loadPicture(dir.file(c.name), {});
        EXPECT_FALSE(loaded.picture) << c.name;
        EXPECT_EQ(loaded.error, c.error) << c.name;
    }
}

// A picture of `width` x `height` written with libtiff: 8 bits per sample,
// RGB or, with `alpha`, RGBA at 16 bits; `rowsPerStrip` rows a strip,
// deflated; each pixel's colour from `colour(x, y)` as 0xRRGGBB.
template <typename Colour>
void writePicture(const std::string& path, std::uint32_t width, std::uint32_t height,
                  std::uint32_t rowsPerStrip, Colour colour, bool wide = false,
                  std::uint16_t orientation = ORIENTATION_TOPLEFT) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const std::uint16_t samples = wide ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, wide ? 16 : 8);
    if (wide) {
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    const std::size_t bytesPerPixel = wide ? 8 : 3;
    std::vector<std::uint8_t> strip(std::size_t{width} * rowsPerStrip * bytesPerPixel);
    for (std::uint32_t top = 0, n = 0; top < height; top += rowsPerStrip, ++n) {
        const std::uint32_t rows = std::min(rowsPerStrip, height - top);
        std::uint8_t* p = strip.data();
        for (std::uint32_t y = top; y < top + rows; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t c = colour(x, y);
                const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                              static_cast<std::uint8_t>(c), 255};
                for (int k = 0; k < samples; ++k) {
                    if (wide) *p++ = rgba[k];  // 16 bits, little-endian: the high byte second
                    *p++ = rgba[k];
                }
            }
        }
        ASSERT_GE(TIFFWriteEncodedStrip(tif, n, strip.data(), static_cast<tmsize_t>(rows * width * bytesPerPixel)), 0);
    }
    TIFFClose(tif);
}

// The colour of pixel (x, y) of a loaded picture, as 0xRRGGBB.
std::uint32_t colourAt(const slide::Picture& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* px = &p.rgba[(std::size_t{y} * p.width + x) * 4];
    return std::uint32_t{px[0]} << 16 | std::uint32_t{px[1]} << 8 | px[2];
}

TEST(LoadPicture, ScalesDownToTheLimitAveraging) {
    TempDir dir;
    // 4096 x 64: the left half black, the right half white, in strips of 5 rows.
    writePicture(dir.file("wide.tif"), 4096, 64, 5, [](std::uint32_t x, std::uint32_t) {
        return x < 2048 ? 0x000000u : 0xffffffu;
    });
    const slide::Loaded wide = slide::loadPicture(dir.file("wide.tif"), {640, 350});
    ASSERT_TRUE(wide.picture) << wide.error;
    EXPECT_EQ(wide.picture->fileWidth, 4096u);
    EXPECT_EQ(wide.picture->fileHeight, 64u);
    EXPECT_EQ(wide.picture->width, 640u);
    EXPECT_EQ(wide.picture->height, 64u);
    for (std::uint32_t y : {0u, 31u, 63u}) {
        EXPECT_EQ(colourAt(*wide.picture, 0, y), 0x000000u);
        EXPECT_EQ(colourAt(*wide.picture, 319, y), 0x000000u);
        EXPECT_EQ(colourAt(*wide.picture, 320, y), 0xffffffu);
        EXPECT_EQ(colourAt(*wide.picture, 639, y), 0xffffffu);
    }

    // Rows of two colours in turn, halved in height: each row the average of
    // two, wherever the strips (3 rows) and the orientation put them.
    for (const int orientation : {ORIENTATION_TOPLEFT, ORIENTATION_BOTLEFT}) {
        const std::string path = dir.file("rows" + std::to_string(orientation) + ".tif");
        writePicture(path, 8, 40, 3, [](std::uint32_t, std::uint32_t y) {
            return y % 2 == 0 ? 0x204060u : 0x6080a0u;
        }, false, static_cast<std::uint16_t>(orientation));
        const slide::Loaded rows = slide::loadPicture(path, {8, 20});
        ASSERT_TRUE(rows.picture) << rows.error;
        ASSERT_EQ(rows.picture->height, 20u);
        for (std::uint32_t y = 0; y < 20; ++y) EXPECT_EQ(colourAt(*rows.picture, 3, y), 0x406080u) << y;
    }

    // A picture stored bottom row first shows its last row on top.
    writePicture(dir.file("flipped.tif"), 4, 30, 7, [](std::uint32_t, std::uint32_t y) {
        return y < 10 ? 0xff0000u : 0x0000ffu;
    }, false, ORIENTATION_BOTLEFT);
    const slide::Loaded flipped = slide::loadPicture(dir.file("flipped.tif"), {4, 3});
    ASSERT_TRUE(flipped.picture) << flipped.error;
    EXPECT_EQ(colourAt(*flipped.picture, 0, 0), 0x0000ffu);
    EXPECT_EQ(colourAt(*flipped.picture, 0, 2), 0xff0000u);
}

// Hostile sizes under an address-space limit: the real slide, listing a
// set of one picture, in a child limited to 64 MiB (today's slide needs a
// few). A picture with a side over 16384 is refused before it is read; a
// large one allowed is read a strip at a time and scaled down.
TEST(LoadPicture, HostileSizesStayWithinMemory) {
#ifdef QZV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    TempDir dir;
    auto black = [](std::uint32_t, std::uint32_t) { return 0u; };
    struct Case {
        const char* name;
        std::uint32_t width, height, rowsPerStrip;
        const char* out;
        const char* err;
    };
    // 16-bit RGBA, deflated: each holds 128 MiB of pixels in a file of about 130 KB.
    const Case cases[] = {
        {"long1.tif", 16777216, 1, 1, "", "slide: long1.tif: picture too large (16777216x1)\n"},
        {"long2.tif", 4194304, 4, 4, "", "slide: long2.tif: picture too large (4194304x4)\n"},
        {"big1.tif", 4096, 4096, 16, "slide: big1.tif (4096x4096)\n", ""},
        {"big2.tif", 16384, 1024, 2, "slide: big2.tif (16384x1024)\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(writePicture(dir.file(c.name), c.width, c.height, c.rowsPerStrip, black, true));
        const std::string out = dir.file("out"), err = dir.file("err");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit limit{64 << 20, 64 << 20};
            setrlimit(RLIMIT_AS, &limit);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = open("/dev/null", O_RDONLY);
            if (chdir(dir.file("").c_str()) != 0 || o < 0 || e < 0 || in < 0) _exit(120);
            dup2(in, 0), dup2(o, 1), dup2(e, 2);
            const std::string name(c.name, std::strlen(c.name) - 4);
            execl(QZV_SLIDE, "slide", name.c_str(), static_cast<char*>(nullptr));
            _exit(121);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), *c.err ? 1 : 0);
        EXPECT_EQ(readText(out), c.out);
        EXPECT_EQ(readText(err), c.err);
        fs::remove(dir.file(c.name));
    }
}

TEST(LogoPictures, TitleSequenceReadsBackExactly) {
    TempDir dir;
    const std::vector<logo::Image> frames = logo::titleSequence();
    ASSERT_GE(frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string path = dir.file("kstlogo" + std::to_string(i + 1) + ".tif");
        ASSERT_EQ(logo::writeTiff(path, frames[i]), "");
        const slide::Loaded loaded = slide::loadPicture(path, {});
        ASSERT_TRUE(loaded.picture) << path << ": " << loaded.error;
        EXPECT_EQ(loaded.picture->width, 640u);
        EXPECT_EQ(loaded.picture->height, 350u);
        // Every RGB pixel as drawn, opaque.
        const std::vector<std::uint8_t>& rgb = frames[i].pixels();
        const std::vector<std::uint8_t>& rgba = loaded.picture->rgba;
        ASSERT_EQ(rgba.size(), rgb.size() / 3 * 4);
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < rgb.size() / 3; ++p) {
            wrong += rgba[p * 4] != rgb[p * 3] || rgba[p * 4 + 1] != rgb[p * 3 + 1] ||
                     rgba[p * 4 + 2] != rgb[p * 3 + 2] || rgba[p * 4 + 3] != 255;
        }
        EXPECT_EQ(wrong, 0u) << path;
        // Each frame adds to the one before: a title sequence, not one picture.
        if (i > 0) {
            EXPECT_NE(frames[i].pixels(), frames[i - 1].pixels()) << "frame " << i + 1;
        }
    }
}

// The kit's pictures as the build wrote them: what an EGA screen capture of
// 1990 was, 640x350, 4-bit palette, a compression of TIFF 5.0, every pixel
// one of the 16 EGA colours.
TEST(LogoPictures, KitPicturesAreEgaCaptures) {
    for (int i = 1; i <= 4; ++i) {
        const std::string path = std::string(QZV_KIT_PICTURES) + "/kstlogo" + std::to_string(i) + ".tif";
        SCOPED_TRACE(path);
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        std::uint32_t width = 0, height = 0;
        std::uint16_t bits = 0, samples = 0, photometric = 0, compression = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(height, 350u);
        EXPECT_EQ(bits, 4);
        EXPECT_EQ(samples, 1);
        EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
        EXPECT_TRUE(compression == COMPRESSION_NONE || compression == COMPRESSION_PACKBITS ||
                    compression == COMPRESSION_LZW) << compression;
        TIFFClose(tif);

        const slide::Loaded loaded = slide::loadPicture(path, {640, 350});
        ASSERT_TRUE(loaded.picture) << loaded.error;
        std::size_t other = 0;
        for (std::size_t p = 0; p < loaded.picture->rgba.size(); p += 4) {
            const logo::Colour c{loaded.picture->rgba[p], loaded.picture->rgba[p + 1], loaded.picture->rgba[p + 2]};
            other += std::find(std::begin(logo::kEgaColours), std::end(logo::kEgaColours), c) ==
                     std::end(logo::kEgaColours);
        }
        EXPECT_EQ(other, 0u) << "pixels of no EGA colour";
    }
}

// A picture whose left half is black and right half white.
slide::Picture halves(std::uint32_t width, std::uint32_t height) {
    slide::Picture p{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t v = x < width / 2 ? 0 : 255;
            p.rgba.insert(p.rgba.end(), {v, v, v, 255});
        }
    return p;
}

// Printable text of a row: its bytes without the escape sequences.
std::string withoutEscapes(const std::string& row) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\x1b') {
            while (i < row.size() && !(row[i] >= '@' && row[i] <= '~' && row[i] != '[')) ++i;
            continue;
        }
        out += row[i];
    }
    return out;
}

TEST(Render, FillsTheGridWithoutLineEnds) {
    setenv("TERM", "xterm-256color", 1);
    struct Case {
        int columns, rows;
        bool utf8;
    };
    const Case cases[] = {{80, 25, true}, {80, 25, false}, {132, 43, true}, {40, 12, false}};
    const slide::Picture picture = halves(640, 350);
    for (const Case& c : cases) {
        const auto rows = slide::renderRows(picture, {c.columns, c.rows, c.utf8});
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows)) << c.columns << "x" << c.rows;
        for (const std::string& row : rows) {
            EXPECT_EQ(row.find('\n'), std::string::npos);
            const std::string text = withoutEscapes(row);
            if (!c.utf8) {
                // Without UTF-8 nothing but printable ASCII may reach the terminal.
                for (char ch : text) EXPECT_TRUE(ch >= 32 && ch < 127) << int(static_cast<unsigned char>(ch));
                EXPECT_EQ(text.size(), static_cast<std::size_t>(c.columns));
            }
        }
    }
}

}  // namespace
