// Documents and names as the PC's screen showed them: code page 437 text made
// into rows for the terminal, text for the printer, and names safe to show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qzv::pkunzip {

// What the terminal can show: UTF-8, or ASCII look-alikes only.
enum class Charset { Utf8, Ascii };

// The charset of the current locale (LC_CTYPE as set by setlocale).
Charset localeCharset();

// The glyph of code page 437 code `c`, control codes included.
std::string glyph(unsigned char c, Charset charset);

// A name from an archive or the command line, every byte shown as its
// glyph, so that no control byte reaches the terminal.
std::string safeName(std::string_view name, Charset charset);

// The rows a document fills on a screen `width` columns wide (0: never
// wrap). The text ends at the first Ctrl-Z; CR LF, LF and a lone CR end a
// line; a Tab moves to the next multiple of 8; every other byte, control
// codes included, is its glyph. A line longer than the width takes several
// rows; an empty line is one empty row.
std::vector<std::string> documentRows(std::string_view doc, Charset charset, int width);

// The document as UTF-8 for the printer: ends at the first Ctrl-Z; CR, LF,
// Tab and form feed stay as they are, other bytes become their glyphs.
std::string printText(std::string_view doc);

}  // namespace qzv::pkunzip
