// Box strings and frames of the menu screens: the outer frame, key boxes, notice box.
#include "furniture/boxes.hpp"

#include "console/console.hpp"

namespace qzv {
namespace {

// A column of `cells` key boxes sharing their edges, top row `top`, left column `left`.
void drawKeyBoxes(Console& console, int top, int left, int cells) {
    console.writeAt(top, left, Boxes.keyBoxTop);
    for (int i = 0; i < cells; ++i) {
        console.writeAt(top + 2 * i + 1, left, Boxes.keyBoxCell);
        console.writeAt(top + 2 * i + 2, left, i + 1 < cells ? Boxes.keyBoxDivider : Boxes.keyBoxBottom);
    }
}

}  // namespace

void drawFrame(Console& console) {
    console.writeAt(1, 10, Boxes.frameTop);
    for (int row = 2; row <= 22; ++row) {
        console.writeAt(row, 10, Boxes.frameSide);
        console.writeAt(row, 71, Boxes.frameSide);
    }
    console.writeAt(23, 10, Boxes.frameBottom);
}

void drawTwoOptionBox(Console& console) { drawKeyBoxes(console, 4, 12, 2); }

void drawThreeOptionBox(Console& console) { drawKeyBoxes(console, 16, 16, 3); }

void drawNoticeBox(Console& console) {
    using namespace detail;
    console.writeAt(9, 12, {kNoticeTop.data(), kNoticeTop.size()});
    for (int row = 10; row <= 12; ++row) {
        console.writeAt(row, 12, {kNoticeSide, 1});
        console.writeAt(row, 69, {kNoticeSide, 1});
    }
    console.writeAt(13, 12, {kNoticeBottom.data(), kNoticeBottom.size()});
}

}  // namespace qzv
