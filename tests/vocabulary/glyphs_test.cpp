// The glyph tables for a terminal's character set: graphics as look-alikes,
// text in the set's own bytes or '?', never a character read as another.
#include <iconv.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vocabulary/cp437.hpp"
#include "vocabulary/glyphs.hpp"

namespace qzv {
namespace {

// `bytes` of character set `codeset` as UTF-8; empty when they do not convert.
std::string toUtf8(const char* codeset, std::string_view bytes) {
    const iconv_t cd = iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    char* from = const_cast<char*>(bytes.data());
    std::size_t fromLeft = bytes.size();
    char out[16];
    char* to = out;
    std::size_t toLeft = sizeof out;
    const bool ok = iconv(cd, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1) && fromLeft == 0;
    iconv_close(cd);
    return ok ? std::string(out, static_cast<std::size_t>(to - out)) : std::string();
}

TEST(Glyphs, TextInTheSetsOwnBytesGraphicsAsLookAlikes) {
    struct Row {
        std::uint8_t code;
        const char* what;
        const char* ascii;
        const char* latin1;
        const char* latin9;  // ISO-8859-15: no ½ or ¼ (their places hold Œ and œ)
    };
    const Row rows[] = {
        {171, "one half", "?", "\xBD", "?"},
        {172, "one quarter", "?", "\xBC", "?"},
        {253, "superscript two", "?", "\xB2", "\xB2"},
        {248, "degree", "?", "\xB0", "\xB0"},
        {130, "e acute", "?", "\xE9", "\xE9"},
        {155, "cent", "?", "\xA2", "\xA2"},
        {224, "alpha: in neither", "?", "?", "?"},
        {1, "smiling face: in neither", "?", "?", "?"},
        {20, "pilcrow", "?", "\xB6", "\xB6"},
        {196, "line", "-", "-", "-"},
        {179, "upright line", "|", "|", "|"},
        {218, "corner", "+", "+", "+"},
        {205, "double line", "=", "=", "="},
        {219, "full block", "#", "#", "#"},
        {254, "square", "#", "#", "#"},
        {255, "no-break space", " ", " ", " "},
        {0, "NUL's blank", " ", " ", " "},
        {'A', "ASCII", "A", "A", "A"},
    };
    const Glyphs latin1 = Glyphs::forCodeset("ISO-8859-1");
    const Glyphs latin9 = Glyphs::forCodeset("ISO-8859-15");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Glyphs::ascii()[r.code], r.ascii);
        EXPECT_EQ(Glyphs::forCodeset("ANSI_X3.4-1968")[r.code], r.ascii);
        EXPECT_EQ(latin1[r.code], r.latin1);
        EXPECT_EQ(latin9[r.code], r.latin9);
        EXPECT_EQ(Glyphs::forCodeset("UTF-8")[r.code], cp437::utf8(r.code));
    }
}

// In every single-byte character set: no control byte (C1 included, where
// KOI8-R and CP1251 put characters), the graphics as in
// ASCII, and each text character either '?' or a byte that reads back as
// exactly that character.
TEST(Glyphs, NoCharacterReadsAsAnother) {
    for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "ISO-8859-2", "KOI8-R", "CP1251"}) {
        SCOPED_TRACE(codeset);
        const Glyphs g = Glyphs::forCodeset(codeset);
        EXPECT_FALSE(g.isUtf8());
        int written = 0;
        for (int code = 0; code < 256; ++code) {
            const auto c = static_cast<std::uint8_t>(code);
            SCOPED_TRACE(code);
            ASSERT_EQ(g[c].size(), 1u);
            const auto b = static_cast<unsigned char>(g[c][0]);
            EXPECT_FALSE(b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F)) << "a control byte";
            if (cp437::isGraphic(c) || (code >= 32 && code < 127)) {
                EXPECT_EQ(g[c], Glyphs::ascii()[c]);
            } else if (g[c] != "?") {
                EXPECT_EQ(toUtf8(codeset, g[c]), cp437::utf8(c));
                ++written;
            }
        }
        if (std::string_view(codeset) != "ANSI_X3.4-1968") {
            EXPECT_GT(written, 0) << "no text character in the set's own bytes";
        }
    }
}

TEST(Glyphs, AnUnknownSetIsAsciiAndUtf8IsUnchanged) {
    const Glyphs unknown = Glyphs::forCodeset("NO-SUCH-CHARSET");
    const Glyphs none = Glyphs::forCodeset(nullptr);
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        EXPECT_EQ(unknown[c], Glyphs::ascii()[c]) << code;
        EXPECT_EQ(none[c], Glyphs::ascii()[c]) << code;
    }
    EXPECT_TRUE(Glyphs::forCodeset("utf8").isUtf8());
}

}  // namespace
}  // namespace qzv
