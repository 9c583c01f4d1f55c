// The logo pictures of the demo kit: the frames of a short title sequence
// for Kestra Fishing Products, as an EGA screen capture of 1990 holds them:
// 640x350 in the 16 EGA colours, written as 4-bit palette TIFFs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzv::logo {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 350;

struct Colour {
    std::uint8_t r, g, b;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// The 16 colours of the EGA's default palette, in its order.
inline constexpr Colour kEgaColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xaa}, {0x00, 0xaa, 0x00}, {0x00, 0xaa, 0xaa},
    {0xaa, 0x00, 0x00}, {0xaa, 0x00, 0xaa}, {0xaa, 0x55, 0x00}, {0xaa, 0xaa, 0xaa},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xff}, {0x55, 0xff, 0x55}, {0x55, 0xff, 0xff},
    {0xff, 0x55, 0x55}, {0xff, 0x55, 0xff}, {0xff, 0xff, 0x55}, {0xff, 0xff, 0xff},
};

// An RGB picture, rows top to bottom, 3 bytes a pixel.
class Image {
public:
    Image(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    // Colours pixel (x, y); pixels outside the picture are ignored.
    void set(int x, int y, Colour c);
    Colour at(int x, int y) const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// The maker's name, in three lines right of the emblem. Each font pixel is
// one whole 8x14 text cell of the 80x25 screen, aligned to the cells, so the
// name reads the same drawn in pixels, in block characters, or as spaces
// on coloured backgrounds where a terminal has no block characters.
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 14;
struct NameLine {
    std::string_view text;
    int column, row;  // of its first letter's top-left cell, from 0
};
inline constexpr NameLine kNameLines[] = {{"KESTRA", 32, 1}, {"FISHING", 32, 9}, {"PRODUCTS", 32, 17}};

// Draws `text` in the bitmap font with its top-left corner at (x, y), each
// font cell `sx` pixels wide and `sy` high, one blank cell between letters.
void drawText(Image& image, int x, int y, std::string_view text, int sx, int sy, Colour ink);

// The width in pixels of `text` drawn with cells `sx` pixels wide.
int textWidth(std::string_view text, int sx);

// The frames in show order: the emblem (a hook on its line, in a ring), the
// fish coming to the hook, the name's first line, the whole name.
std::vector<Image> titleSequence();

// Writes `image`, of at most 16 colours, as a palette TIFF of 4 bits a
// pixel, PackBits-compressed (TIFF 5.0); an empty string, or what went wrong.
std::string writeTiff(const std::string& path, const Image& image);

// The emblem of the whole-name frame (ring, hook and fish) scaled down to
// `size` x `size` pixels, each the mean of the pixels it covers, the EGA's
// tall pixels made square: the page's icon.
Image emblemIcon(int size);

// Writes `image` as a Windows icon file (.ico) of one 32-bit picture, the
// form every browser takes for /favicon.ico; an empty string, or what went
// wrong. The picture is at most 256 pixels a side.
std::string writeIcon(const std::string& path, const Image& image);

// Writes `image` as a binary PPM, to look at a frame without a TIFF viewer.
std::string writePpm(const std::string& path, const Image& image);

}  // namespace qzv::logo
