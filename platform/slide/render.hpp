// Drawing a picture as text for the terminal, with libchafa.
#pragma once

#include <string>
#include <vector>

#include "pictures.hpp"

namespace qzv::slide {

struct RenderOptions {
    int columns = 80;
    int rows = 25;
    bool utf8 = true;  // block and space symbols; spaces on colours otherwise
};

// `picture` stretched to the whole `columns` x `rows` grid (not aspect-kept:
// 640x350 is the 80x25 screen of 8x14 cells): one string per row, each the
// row's symbols with the colour sequences of the terminal found in the
// environment (TERM, COLORTERM, ...), no line ends.
std::vector<std::string> renderRows(const Picture& picture, const RenderOptions& options);

}  // namespace qzv::slide
