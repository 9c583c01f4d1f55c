// Drawing a picture as text for the terminal, with libchafa.
#pragma once

#include <string>
#include <vector>

#include "pictures.hpp"
#include "query.hpp"

namespace qzv::slide {

// The most a picture is drawn on, however large the terminal: libchafa
// holds the whole canvas in memory several times over (and a kitty or
// iTerm2 picture is sent as raw pixels), so these keep a show within the
// web sessions' 512 MiB of address space. In pixels, the 4:3 picture of a
// 1920-row screen; in characters, more cells than a small font gives on a
// 4K screen.
inline constexpr int kMostPictureWidth = 2560;
inline constexpr int kMostPictureHeight = 1920;
inline constexpr int kMostColumns = 640;
inline constexpr int kMostRows = 240;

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

// Where a picture goes in pixel mode: the cells it covers, from 0.
struct Placement {
    int column = 0, row = 0;
    int columns = 0, rows = 0;
};

// The largest area of whole cells that holds a picture of `width` x
// `height` at the PC's proportions (its pixels 1.37 times as tall as wide:
// 640x350 shown at 4:3), centred on a terminal of `columns` x `rows` cells
// of `cell` pixels. The last row stays free, and a sixel picture (drawn in
// bands of 6 pixels) never reaches it, so the cursor left below the
// picture never scrolls the screen. The area never passes
// kMostPictureWidth x kMostPictureHeight pixels; `cell` must be a
// realCell.
Placement fitPicture(std::uint32_t width, std::uint32_t height, int columns, int rows, PixelSize cell,
                     Mode mode);

// `picture` as one pixel-mode image (sixel, kitty or iTerm2 sequences)
// covering `place`'s cells of `cell` pixels, to be written with the
// cursor at the area's top-left cell.
std::string renderPixels(const Picture& picture, Mode mode, const Placement& place, PixelSize cell);

}  // namespace qzv::slide
