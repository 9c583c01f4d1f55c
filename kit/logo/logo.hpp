// The logo pictures of the demo kit: the frames of a short title sequence
// for Kestra Fishing Products, drawn at the EGA screen's 640x350.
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

// The texts of the sequence.
inline constexpr std::string_view kMakerLines[] = {"KESTRA", "FISHING", "PRODUCTS"};
inline constexpr std::string_view kTagline = "1990 DISKETTE PRESS KIT";

// Draws `text` in the bitmap font with its top-left corner at (x, y), each
// font cell `sx` pixels wide and `sy` high, one blank cell between letters.
void drawText(Image& image, int x, int y, std::string_view text, int sx, int sy, Colour ink);

// The width in pixels of `text` drawn with cells `sx` pixels wide.
int textWidth(std::string_view text, int sx);

// The frames in show order: the emblem (a hook on its line, in a ring)
// drawing in, the fish coming to the hook, the maker's name, the tagline.
std::vector<Image> titleSequence();

// Writes `image` as an RGB TIFF; an empty string, or what went wrong.
std::string writeTiff(const std::string& path, const Image& image);

// Writes `image` as a binary PPM, to look at a frame without a TIFF viewer.
std::string writePpm(const std::string& path, const Image& image);

}  // namespace qzv::logo
