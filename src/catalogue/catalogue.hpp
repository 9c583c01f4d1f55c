// The catalogue: the constant table of the 65 press releases and its look-ups.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "catalogue/item.hpp"
#include "catalogue/table.hpp"  // IWYU pragma: export

namespace qzv {

class Console;

// The items of page 1 to 5 in ascending row order.
std::span<const CatalogueItem> itemsOnPage(int page);

// The item of `page` whose row carries the letter `key` (either case), or none.
const CatalogueItem* findItem(int page, char key);

// The key letter of row 5 to 20.
char rowLetter(int row);

// Writes the titles of page 1 to 5 at column 14 of their rows.
void showTitles(Console& console, int page);

}  // namespace qzv
