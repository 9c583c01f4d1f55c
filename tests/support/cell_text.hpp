// What a cell of the grid looks like on a terminal model, in either glyph
// mode: for the checks that replay frames and compare cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/frame.hpp"
#include "vocabulary/cp437.hpp"

namespace qzv {

inline const std::string& cellText(std::uint8_t c, const Glyphs& glyphs) {
    static const auto table = [] {
        std::array<std::array<std::string, 256>, 2> t;
        for (int i = 0; i < 256; ++i) {
            const auto code = static_cast<std::uint8_t>(i);
            t[0][i] = std::string(cp437::utf8(code));
            t[1][i] = std::string(1, cp437::ascii(code));
        }
        return t;
    }();
    return table[glyphs.isUtf8() ? 0 : 1][c];
}

}  // namespace qzv
