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

// An ASCII look-alike of code `c` for terminals without UTF-8: line drawing
// as - | + =, the square as #, accented letters without their accent, other
// codes above 126 and control codes as '?'. Printable ASCII stays itself.
char ascii(std::uint8_t c);

}  // namespace qzv::cp437
