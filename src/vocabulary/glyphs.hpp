// The bytes a terminal is sent for each code page 437 code, in the character
// set of the terminal's locale.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qzv {

// One glyph's bytes for every code. Where the character set is not UTF-8,
// the line, block and shade graphics and the square keep ASCII look-alikes
// (- | + = #), which draw the same picture; every other character is text,
// written in the character set where it holds it and as '?' where not, so
// that no character ever reads as another value (½ never becomes "2"). No
// byte 0x80-0x9F is ever text: a terminal reads those as C1 controls (0x9B
// is CSI), so a set that puts characters there (KOI8-R, CP1251) has them
// as '?'.
class Glyphs {
public:
    // Every code as its Unicode character in UTF-8.
    static const Glyphs& utf8();
    // ASCII alone: printable ASCII as itself, the graphics' look-alikes,
    // '?' for every other character.
    static const Glyphs& ascii();
    // For the character set named `codeset` (as nl_langinfo(CODESET) names
    // it): utf8() for UTF-8; else ascii() with each text character that the
    // set holds as one printable byte written in it (iconv). A character the
    // set writes in several bytes counts as missing: its width is unsure.
    static Glyphs forCodeset(const char* codeset);
    // For the character set of LC_CTYPE as the environment sets it.
    static Glyphs forLocale();

    // The bytes of code `c`: one to three.
    std::string_view operator[](std::uint8_t c) const { return {bytes_[c].data(), length_[c]}; }
    bool isUtf8() const { return utf8_; }

private:
    Glyphs() = default;
    void set(std::uint8_t c, std::string_view bytes);

    std::array<std::array<char, 4>, 256> bytes_{};
    std::array<std::uint8_t, 256> length_{};
    bool utf8_ = false;
};

// True when `codeset` names UTF-8.
bool isUtf8Codeset(const char* codeset);

}  // namespace qzv
