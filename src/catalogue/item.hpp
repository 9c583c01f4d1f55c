// A release of the catalogue: where it stands, its member and its headline.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qzv {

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

}  // namespace qzv
