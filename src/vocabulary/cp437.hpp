// Code page 437 glyphs: their Unicode characters, UTF-8 bytes and ASCII stand-ins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qzv::cp437 {

// The Unicode code point of code page 437 code `c` (the PC's screen glyphs:
// 1 is U+263A, 196 is U+2500, 254 is U+25A0; 0 and 32 are the space).
char32_t toUnicode(std::uint8_t c);

// Appends the UTF-8 bytes of code point `u`.
void appendUtf8(std::string& out, char32_t u);

// The UTF-8 bytes of code `c`'s glyph.
std::string_view utf8(std::uint8_t c);

// True for the codes that are drawn rather than read: the shades, line and
// block graphics (176 to 223), the square (254) and the no-break space (255).
bool isGraphic(std::uint8_t c);

// Code `c` on a terminal that has ASCII alone: printable ASCII as itself,
// the graphics as look-alikes (lines as - | + =, shades, blocks and the
// square as #, the no-break space as a space), every other code as '?', so
// that no character turns into one that reads as another (½ is never "2").
char ascii(std::uint8_t c);

}  // namespace qzv::cp437
