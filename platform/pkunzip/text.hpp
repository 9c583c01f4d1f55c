// Documents as the PC's screen showed them: code page 437 text made into
// rows for the terminal, and into text for the printer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/glyphs.hpp"

namespace qzv::pkunzip {

// The rows a document fills on a screen `width` columns wide (0: never
// wrap). The text ends at the first Ctrl-Z; CR LF, LF and a lone CR end a
// line; a Tab moves to the next multiple of 8; every other byte, control
// codes included, is its glyph in `glyphs`. A line longer than the width
// takes several rows; an empty line is one empty row.
std::vector<std::string> documentRows(std::string_view doc, const Glyphs& glyphs, int width);

// The document as UTF-8 for the printer: ends at the first Ctrl-Z; CR, LF,
// Tab and form feed stay as they are, other bytes become their glyphs.
std::string printText(std::string_view doc);

}  // namespace qzv::pkunzip
