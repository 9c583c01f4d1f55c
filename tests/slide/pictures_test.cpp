// Picture sets, TIFF loading and drawing as text, and the logo pictures read
// back by the loader.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
        const slide::Loaded loaded = slide::loadPicture(dir.file(c.name));
        EXPECT_FALSE(loaded.picture) << c.name;
        EXPECT_EQ(loaded.error, c.error) << c.name;
    }
}

TEST(LogoPictures, TitleSequenceReadsBackExactly) {
    TempDir dir;
    const std::vector<logo::Image> frames = logo::titleSequence();
    ASSERT_GE(frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string path = dir.file("kstlogo" + std::to_string(i + 1) + ".tif");
        ASSERT_EQ(logo::writeTiff(path, frames[i]), "");
        const slide::Loaded loaded = slide::loadPicture(path);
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
