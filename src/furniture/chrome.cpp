// Page chrome of the catalogue pages: buttons, markers, the action header, labels.
#include "furniture/chrome.hpp"

#include "catalogue/catalogue.hpp"
#include "console/console.hpp"
#include "furniture/boxes.hpp"

namespace qzv {

// The letter sits one cell in from the box corner and the rest of the word starts just past the
// right edge: helpButton at (21, 68) puts H at (22, 69) and "ELP" from (22, 71).
void drawButton(Console& console, const Button& b) {
    const int r = b.row;
    const int c = b.column;
    console.writeAt(r + 1, c + 1, {&b.keyLetter, 1});
    console.writeAt(r + 1, c + 3, b.restOfWord);
    // Only the eight edge cells are listed; the centre (1, 1) is left out because the key letter
    // is already there.
    constexpr struct {
        int dr, dc;
        char glyph;
    } kBox[] = {{0, 0, glyph::kTopLeft},    {0, 1, glyph::kHorizontal}, {0, 2, glyph::kTopRight},
                {1, 0, glyph::kVertical},   {1, 2, glyph::kVertical},   {2, 0, glyph::kBottomLeft},
                {2, 1, glyph::kHorizontal}, {2, 2, glyph::kBottomRight}};
    for (const auto& cell : kBox) console.writeAt(r + cell.dr, c + cell.dc, {&cell.glyph, 1});
}

void drawBrowseButtons(Console& console, int page) {
    for (const Button* b : {&readButton, &printButton, &copyButton, &quitButton}) drawButton(console, *b);
    // The last page has no next screen, so it gets no T button.
    if (page < kPages) drawButton(console, nextButton);
    drawButton(console, backButton);
    drawButton(console, helpButton);
}

void drawActionButtons(Console& console) {
    for (const Button* b : {&quitButton, &backButton, &helpButton}) drawButton(console, *b);
}

void drawSquares(Console& console, int page) {
    for (const CatalogueItem& item : itemsOnPage(page)) console.writeAt(item.row, 12, {&glyph::kSquare, 1});
}

void drawLetters(Console& console, int page) {
    for (const CatalogueItem& item : itemsOnPage(page)) {
        // The label covers columns 10 to 12, so its dash lands on the cell where drawSquares puts
        // its square.
        const char label[] = {' ', rowLetter(item.row), '-'};
        console.writeAt(item.row, 10, {label, 3});
    }
}

// The fixed text ends at column 41; a mode word over ten characters would run into the drive
// letter.
void drawActionHeader(Console& console, std::string_view modeWord, std::string_view driveLetter) {
    console.writeAt(2, 25, "SELECT ITEM TO BE");
    console.writeAt(2, 43, modeWord);
    console.writeAt(2, 53, driveLetter);
}

void drawCategoryLabels(Console& console, int page) {
    // Each text line is its own entry, so page 3 writes four.
    for (const CategoryLabel& label : CategoryLabels)
        if (label.page == page) console.writeAt(label.row, label.column, label.text);
}

}  // namespace qzv
