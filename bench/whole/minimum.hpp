// The least bytes a program must send to a terminal to turn one picture into
// another: a yardstick for what the browser sends, written on its own.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// A terminal's picture: each cell the UTF-8 bytes of its character.
using Picture = std::array<std::array<std::string, kCols>, kRows>;

// A picture of blanks with `rows` (UTF-8 text, row 1 first) written from column 1.
Picture pictureOf(const std::vector<std::string_view>& rows);

// Where the cursor stands before the first byte.
struct Start {
    enum class Kind { Free, Unknown, At } kind = Kind::Free;
    int row = 1, col = 1;
    static Start free() { return {}; }                      // wherever suits best
    static Start unknown() { return {Kind::Unknown, 1, 1}; }  // nowhere known: an absolute move first
    static Start at(int r, int c) { return {Kind::At, r, c}; }
};

// The bytes of the cheapest way to change `shown` into `next`: the changed
// cells' UTF-8 bytes, plus cursor addressing by the cheapest of absolute moves
// (CUP, CHA, VPA), relative ones (CUF, CUB, CUD, LF, BS, CR) and rewriting
// the cells of a gap; a row's tail may be erased (EL), or the whole screen
// (ED) and the picture painted on blanks. Cells are visited row by row, left
// to right.
std::size_t minimumDiff(const Picture& shown, const Picture& next, Start start = Start::free());

// A first frame: the picture on a screen of unknown content and cursor, so
// the erase of the screen and an absolute move count.
std::size_t minimumFirstFrame(const Picture& next);

}  // namespace bench
