// Page chrome of the catalogue pages: buttons, markers, the action header, labels.
#pragma once

#include <array>
#include <string_view>

namespace qzv {

class Console;

// A command of a catalogue page: its key letter in the middle of a 3x3 box
// whose upper left cell is (row, column), the rest of the word right of it.
struct Button {
    char keyLetter;
    std::string_view restOfWord;
    int row;
    int column;
};

// clang-format off
inline constexpr Button readButton  {'R', "EAD",                     1, 12};
inline constexpr Button printButton {'P', "RINT",                    1, 26};
inline constexpr Button copyButton  {'C', "OPY TO OTHER DRIVE",      1, 40};
inline constexpr Button quitButton  {'Q', "UIT",                    21, 12};
inline constexpr Button nextButton  {'T', "O NEXT SCREEN",          21, 20};
inline constexpr Button backButton  {'B', "ACK TO PREVIOUS SCREEN", 21, 39};
inline constexpr Button helpButton  {'H', "ELP",                    21, 68};
// clang-format on

// A two-line label in the left margin beside the titles of one category.
struct CategoryLabel {
    int page;
    int row;
    int column;
    std::string_view text;
};

// clang-format off
inline constexpr std::array<CategoryLabel, 16> CategoryLabels{{
    {1,  7, 1, "PRODUCT"},  {1,  8, 1, " LINE  "},
    {1, 16, 1, "SEASONAL"}, {1, 17, 1, " Spring "},
    {2,  7, 1, "SEASONAL"}, {2,  8, 1, " Summer"},
    {2, 16, 1, "SEASONAL"}, {2, 17, 1, "  Fall  "},
    {3,  7, 1, "SEASONAL"}, {3,  8, 2, "Winter"},
    {3, 16, 1, "   PRO"},   {3, 17, 1, "TECHNIQUE"},
    {4, 12, 1, "   PRO"},   {4, 13, 1, "TECHNIQUE"},
    {5,  6, 1, "   PRO"},   {5,  7, 1, "TECHNIQUE"},
}};
// clang-format on

void drawButton(Console& console, const Button& button);
// READ, PRINT, COPY TO OTHER DRIVE, QUIT, TO NEXT SCREEN (pages 1 to 4), BACK, HELP.
void drawBrowseButtons(Console& console, int page);
// QUIT, BACK TO PREVIOUS SCREEN, HELP.
void drawActionButtons(Console& console);
// A square at column 12 of each item row of the page.
void drawSquares(Console& console, int page);
// A letter label " X-" at column 10 of each item row of the page.
void drawLetters(Console& console, int page);
// Row 2: "SELECT ITEM TO BE", the mode word at column 43, the drive letter at 53.
void drawActionHeader(Console& console, std::string_view modeWord, std::string_view driveLetter);
void drawCategoryLabels(Console& console, int page);

}  // namespace qzv
