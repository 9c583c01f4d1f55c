// Box strings and frames of the menu screens: the outer frame, key boxes, notice box.
#pragma once

#include <array>
#include <string_view>

namespace qzv {

class Console;

// Code page 437 codes of the line-drawing glyphs the program uses.
namespace glyph {
inline constexpr char kVertical = '\xB3';        // 179 │
inline constexpr char kTeeLeft = '\xB4';         // 180 ┤
inline constexpr char kDoubleVertical = '\xBA';  // 186 ║
inline constexpr char kDoubleTopRight = '\xBB';  // 187 ╗
inline constexpr char kDoubleBottomRight = '\xBC';  // 188 ╝
inline constexpr char kTopRight = '\xBF';        // 191 ┐
inline constexpr char kBottomLeft = '\xC0';      // 192 └
inline constexpr char kTeeRight = '\xC3';        // 195 ├
inline constexpr char kHorizontal = '\xC4';      // 196 ─
inline constexpr char kDoubleBottomLeft = '\xC8';  // 200 ╚
inline constexpr char kDoubleTopLeft = '\xC9';   // 201 ╔
inline constexpr char kDoubleHorizontal = '\xCD';  // 205 ═
inline constexpr char kBottomRight = '\xD9';     // 217 ┘
inline constexpr char kTopLeft = '\xDA';         // 218 ┌
inline constexpr char kSquare = '\xFE';          // 254 ■
}  // namespace glyph

// A corner, n copies of a run character, a corner.
template <std::size_t N>
constexpr std::array<char, N + 2> boxLine(char left, char run, char right) {
    std::array<char, N + 2> s{};
    s[0] = left;
    for (std::size_t i = 1; i <= N; ++i) s[i] = run;
    s[N + 1] = right;
    return s;
}

namespace detail {
inline constexpr auto kFrameTop = boxLine<60>(glyph::kTopLeft, glyph::kHorizontal, glyph::kTopRight);
inline constexpr auto kFrameBottom = boxLine<60>(glyph::kBottomLeft, glyph::kHorizontal, glyph::kBottomRight);
inline constexpr auto kNoticeTop = boxLine<56>(glyph::kDoubleTopLeft, glyph::kDoubleHorizontal, glyph::kDoubleTopRight);
inline constexpr auto kNoticeBottom =
    boxLine<56>(glyph::kDoubleBottomLeft, glyph::kDoubleHorizontal, glyph::kDoubleBottomRight);
inline constexpr char kFrameSide[] = {glyph::kVertical};
inline constexpr char kKeyBoxTop[] = {glyph::kTopLeft, glyph::kHorizontal, glyph::kTopRight};
inline constexpr char kKeyBoxCell[] = {glyph::kVertical, ' ', glyph::kVertical};
inline constexpr char kKeyBoxDivider[] = {glyph::kTeeRight, glyph::kHorizontal, glyph::kTeeLeft};
inline constexpr char kKeyBoxBottom[] = {glyph::kBottomLeft, glyph::kHorizontal, glyph::kBottomRight};
inline constexpr char kNoticeSide[] = {glyph::kDoubleVertical};
}  // namespace detail

// The constant strings the frame and the key boxes are drawn from, and the
// quotation mark that the titles show over their quote blanks.
struct BoxSet {
    std::string_view frameTop, frameSide, frameBottom;
    std::string_view keyBoxTop, keyBoxCell, keyBoxDivider, keyBoxBottom;
    std::string_view quoteMark;
};

inline constexpr BoxSet Boxes{
    {detail::kFrameTop.data(), detail::kFrameTop.size()},
    {detail::kFrameSide, 1},
    {detail::kFrameBottom.data(), detail::kFrameBottom.size()},
    {detail::kKeyBoxTop, 3},
    {detail::kKeyBoxCell, 3},
    {detail::kKeyBoxDivider, 3},
    {detail::kKeyBoxBottom, 3},
    "\"",
};

static_assert(Boxes.frameTop.size() == 62 && Boxes.frameBottom.size() == 62);
static_assert(Boxes.keyBoxTop.size() == 3 && Boxes.keyBoxBottom.size() == 3);

// The outer frame: rows 1 to 23, columns 10 to 71.
void drawFrame(Console& console);
// Two stacked key boxes: rows 4 to 8, columns 12 to 14; key cells (5, 13), (7, 13).
void drawTwoOptionBox(Console& console);
// Three stacked key boxes: rows 16 to 22, columns 16 to 18; key cells on rows 17, 19, 21.
void drawThreeOptionBox(Console& console);
// The double-line notice box: rows 9 to 13, columns 12 to 69.
void drawNoticeBox(Console& console);

}  // namespace qzv
