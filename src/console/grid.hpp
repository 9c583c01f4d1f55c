// The 80x25 screen model: cells of code page 437 bytes, 1-based positions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qzv {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// The screen as the program sees it. Pure data: the ports show it.
struct Grid {
    std::array<std::array<std::uint8_t, kColumns>, kRows> cells{};

    Grid() { clear(); }
    void clear() {
        for (auto& row : cells) row.fill(' ');
    }
    std::uint8_t at(int row, int column) const { return cells[row - 1][column - 1]; }
    friend bool operator==(const Grid&, const Grid&) = default;

    // Row `row` (1 to 25) as UTF-8 with trailing blanks removed.
    std::string rowText(int row) const;
};

}  // namespace qzv
