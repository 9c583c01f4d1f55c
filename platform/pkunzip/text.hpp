// Documents as the PC's screen showed them: code page 437 text made into
// rows for the terminal, and into text for the printer, a piece at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/glyphs.hpp"

namespace qzv::pkunzip {

// Cuts a document into the rows it fills on a screen `width` columns wide
// (0: never wrap), as its bytes come. The text ends at the first Ctrl-Z;
// CR LF, LF and a lone CR end a line; a Tab moves to the next multiple of 8;
// every other byte, control codes included, is its glyph in `glyphs`. A line
// longer than the width takes several rows; an empty line is one empty row.
// The glyphs of a row go to `text` (a row's in one or more pieces), its end
// to `rowEnd`; nothing is kept but the place in the row. `rowBegin`, when
// given, runs before anything of a row (an empty one too) is handed on, and
// may change the width for that row and those after it.
class RowBuilder {
public:
    RowBuilder(const Glyphs& glyphs, int width, std::function<void(std::string_view)> text,
               std::function<void()> rowEnd, std::function<void()> rowBegin = {});
    void feed(std::string_view bytes);
    // The document is complete: ends a row that has begun.
    void finish();
    // The width from the next row on (from this one, inside rowBegin).
    void setWidth(int width) { width_ = width; }

private:
    void put(std::string_view g);
    void beginRow();
    void endRow();
    const Glyphs* table_;
    int width_;
    std::function<void(std::string_view)> text_;
    std::function<void()> rowEnd_;
    std::function<void()> rowBegin_;
    std::string glyphs_;  // glyphs of this feed not yet handed on
    int column_ = 0;
    bool begun_ = false;      // rowBegin has run for the row at hand
    bool open_ = false;       // a line has begun that has not ended yet
    bool afterCr_ = false;    // the last byte was a CR (an LF next belongs to it)
    bool ended_ = false;      // Ctrl-Z seen
};

// The rows of a whole document (RowBuilder's, each as one string).
std::vector<std::string> documentRows(std::string_view doc, const Glyphs& glyphs, int width);

// A document as UTF-8 for the printer, as its bytes come: it ends at the
// first Ctrl-Z; CR, LF, Tab and form feed stay as they are, other bytes
// become their glyphs.
class PrintText {
public:
    // The text of the next bytes of the document.
    std::string feed(std::string_view bytes);

private:
    bool ended_ = false;
};

// PrintText of a whole document.
std::string printText(std::string_view doc);

}  // namespace qzv::pkunzip
