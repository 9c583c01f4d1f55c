// The catalogue: the constant table of the 65 press releases and its look-ups.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qzv {

class Console;

enum class Category : std::uint8_t { ProductLine, Spring, Summer, Fall, Winter, ProTechnique };

struct CatalogueItem {
    std::uint8_t page;                         // 1 to 5
    std::uint8_t row;                          // 5 to 20
    char letter;                               // the key letter of the row
    std::string_view member;                   // member name in the archive "prod"
    Category category;
    std::string_view title;                    // blanks where the quotation marks go
    std::array<std::uint8_t, 2> quotePositions;  // 1-based, ascending; {0, 0} for none
};

inline constexpr int kPages = 5;
inline constexpr int kItems = 65;

// The items of page 1 to 5 in ascending row order.
std::span<const CatalogueItem> itemsOnPage(int page);

// The item of `page` whose row carries the letter `key` (either case), or none.
const CatalogueItem* findItem(int page, char key);

// The key letter of row 5 to 20.
char rowLetter(int row);

// Writes the titles of page 1 to 5 at column 14 of their rows.
void showTitles(Console& console, int page);

}  // namespace qzv

// The 65 releases, page 1 first, within a page by ascending row.
#include "catalogue/table.hpp"  // IWYU pragma: export
