// Documents as the PC's screen showed them: code page 437 text made into
// rows for the terminal, and into text for the printer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qzv::pkunzip {

// The glyph of code page 437 code `c`, control codes included: UTF-8 when
// `utf8`, else an ASCII look-alike.
std::string glyph(unsigned char c, bool utf8);

// The rows a document fills on a screen `width` columns wide (0: never
// wrap). The text ends at the first Ctrl-Z; CR LF, LF and a lone CR end a
// line; a Tab moves to the next multiple of 8; every other byte, control
// codes included, is its glyph. A line longer than the width takes several
// rows; an empty line is one empty row.
std::vector<std::string> documentRows(std::string_view doc, bool utf8, int width);

// The document as UTF-8 for the printer: ends at the first Ctrl-Z; CR, LF,
// Tab and form feed stay as they are, other bytes become their glyphs.
std::string printText(std::string_view doc);

}  // namespace qzv::pkunzip
