// Drawing the title sequence: shapes and text into RGB frames, and writing
// them as TIFF (and PPM) files.
#include "logo.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "font.hpp"

namespace qzv::logo {
namespace {

static_assert(fontCovers("KESTRA FISHING PRODUCTS"), "the font draws the maker's name");
static_assert(fontCovers(kTagline), "the font draws the tagline");

// An EGA pixel is 1.37 times as tall as it is wide (640x350 shown at 4:3):
// a shape meant round is this much flatter in picture rows.
constexpr double kAspect = 350.0 / 480.0;

constexpr Colour kWaterTop{0, 0, 96};
constexpr Colour kWaterBottom{0, 48, 136};
constexpr Colour kGold{255, 204, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kLine{220, 220, 220};
constexpr Colour kSteel{176, 184, 200};
constexpr Colour kFish{64, 200, 144};
constexpr Colour kFishBelly{200, 240, 208};
constexpr Colour kBlack{0, 0, 0};

// The emblem: a ring with a hook on its line and a fish below it.
constexpr int kRingX = 128, kRingY = 170, kRingRadius = 112;
constexpr int kLineX = 168;
constexpr int kHookTop = 150, kHookRadius = 16;

double sq(double v) { return v * v; }

void fillWater(Image& img) {
    for (int y = 0; y < img.height(); ++y) {
        const double t = static_cast<double>(y) / (img.height() - 1);
        auto mix = [t](std::uint8_t a, std::uint8_t b) {
            return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
        };
        const Colour c{mix(kWaterTop.r, kWaterBottom.r), mix(kWaterTop.g, kWaterBottom.g),
                       mix(kWaterTop.b, kWaterBottom.b)};
        for (int x = 0; x < img.width(); ++x) img.set(x, y, c);
    }
}

// Paints every pixel for which keep(d, dx, dy) holds: (dx, dy) is its centre
// less (cx, cy), d its distance in units of the radii rx, ry (1 on the ellipse).
template <typename Keep>
void paintRound(Image& img, double cx, double cy, double rx, double ry, Colour c, Keep keep) {
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const double d = std::sqrt(sq((x + 0.5 - cx) / rx) + sq((y + 0.5 - cy) / ry));
            if (keep(d, x + 0.5 - cx, y + 0.5 - cy)) img.set(x, y, c);
        }
    }
}

void fillEllipse(Image& img, double cx, double cy, double rx, double ry, Colour c) {
    paintRound(img, cx, cy, rx, ry, c, [](double d, double, double) { return d <= 1.0; });
}

void ring(Image& img, double cx, double cy, double r, double thickness, Colour c) {
    const double inner = 1.0 - thickness / r;
    paintRound(img, cx, cy, r, r * kAspect, c,
               [inner](double d, double, double) { return d <= 1.0 && d >= inner; });
}

void fillRect(Image& img, int x0, int y0, int x1, int y1, Colour c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) img.set(x, y, c);
}

// A filled triangle, by the signs of the three edge functions.
void fillTriangle(Image& img, double ax, double ay, double bx, double by, double cx, double cy, Colour c) {
    auto edge = [](double px, double py, double qx, double qy, double x, double y) {
        return (qx - px) * (y - py) - (qy - py) * (x - px);
    };
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double e1 = edge(ax, ay, bx, by, px, py);
            const double e2 = edge(bx, by, cx, cy, px, py);
            const double e3 = edge(cx, cy, ax, ay, px, py);
            if ((e1 >= 0 && e2 >= 0 && e3 >= 0) || (e1 <= 0 && e2 <= 0 && e3 <= 0)) img.set(x, y, c);
        }
    }
}

// The line from the top edge down to the hook, and the hook: its shank, the
// bend (the lower half of a ring) and the point with its barb.
void drawHookAndLine(Image& img) {
    fillRect(img, kLineX - 2, 0, kLineX + 2, kHookTop, kLine);
    fillEllipse(img, kLineX, kHookTop, 5, 5 * kAspect, kSteel);  // the eye of the hook
    const int bendY = kHookTop + 48;
    fillRect(img, kLineX - 3, kHookTop, kLineX + 3, bendY, kSteel);
    const double cx = kLineX - kHookRadius + 3;
    const double thickness = 6;
    paintRound(img, cx, bendY, kHookRadius + 3, (kHookRadius + 3) * kAspect, kSteel,
               [&](double d, double, double dy) {
                   return dy >= 0 && d <= 1.0 && d >= 1.0 - thickness / (kHookRadius + 3);
               });
    const int pointX = static_cast<int>(cx) - kHookRadius;
    fillRect(img, pointX - 3, bendY - 22, pointX + 3, bendY, kSteel);
    fillTriangle(img, pointX - 3, bendY - 22, pointX + 9, bendY - 14, pointX + 3, bendY - 8, kSteel);
}

// A fish swimming right to the hook: body, belly, tail, fin and eye.
void drawFish(Image& img) {
    const double cx = 104, cy = 226, rx = 58, ry = 21;
    fillTriangle(img, cx - rx + 8, cy, cx - rx - 28, cy - 20, cx - rx - 28, cy + 20, kFish);
    fillEllipse(img, cx, cy, rx, ry, kFish);
    fillEllipse(img, cx + 6, cy + 8, rx - 18, ry - 13, kFishBelly);
    fillTriangle(img, cx - 20, cy - ry + 4, cx + 10, cy - ry + 4, cx - 16, cy - ry - 14, kFish);
    fillEllipse(img, cx + rx - 18, cy - 7, 7, 7 * kAspect * 1.4, kWhite);
    fillEllipse(img, cx + rx - 16, cy - 7, 3, 3 * kAspect * 1.4, kBlack);
}

Image emblemFrame(bool withFish) {
    Image img(kWidth, kHeight);
    fillWater(img);
    ring(img, kRingX, kRingY, kRingRadius, 8, kGold);
    drawHookAndLine(img);
    if (withFish) drawFish(img);
    return img;
}

// The maker's name in three lines right of the emblem. A font cell is one
// terminal cell wide and half a cell high (8x7 pixels of the 8x14 cells),
// aligned to the cells, so drawn as text each is exactly a half block.
void drawMaker(Image& img) {
    constexpr int sx = 8, sy = 7, left = 248, top = 70, step = 63;
    for (std::size_t i = 0; i < std::size(kMakerLines); ++i) {
        const int y = top + static_cast<int>(i) * step;
        drawText(img, left, y, kMakerLines[i], sx, sy, i == 0 ? kGold : kWhite);
    }
}

// The tagline, in font cells half a terminal cell each way, aligned likewise.
void drawTagline(Image& img) {
    constexpr int sx = 4, sy = 7;
    const int left = (kWidth - textWidth(kTagline, sx)) / 2 / sx * sx;
    drawText(img, left, 294, kTagline, sx, sy, kGold);
}

}  // namespace

Image::Image(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 3, 0) {}

void Image::set(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    pixels_[i] = c.r;
    pixels_[i + 1] = c.g;
    pixels_[i + 2] = c.b;
}

Colour Image::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

int textWidth(std::string_view text, int sx) {
    const int cells = static_cast<int>(text.size()) * (kGlyphWidth + 1) - 1;
    return text.empty() ? 0 : cells * sx;
}

void drawText(Image& image, int x, int y, std::string_view text, int sx, int sy, Colour ink) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = findGlyph(text[i]);
        if (glyph == nullptr) continue;
        const int gx = x + static_cast<int>(i) * (kGlyphWidth + 1) * sx;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int col = 0; col < kGlyphWidth; ++col) {
                if (glyph->rows[row][col] != '#') continue;
                fillRect(image, gx + col * sx, y + row * sy, gx + (col + 1) * sx, y + (row + 1) * sy, ink);
            }
        }
    }
}

std::vector<Image> titleSequence() {
    std::vector<Image> frames;
    frames.push_back(emblemFrame(false));
    frames.push_back(emblemFrame(true));
    Image named = emblemFrame(true);
    drawMaker(named);
    frames.push_back(named);
    Image full = named;
    drawTagline(full);
    frames.push_back(full);
    return frames;
}

std::string writeTiff(const std::string& path, const Image& image) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return "cannot create " + path;
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<std::uint8_t> row(width * 3);
    std::string error;
    for (std::uint32_t y = 0; y < height && error.empty(); ++y) {
        std::copy_n(image.pixels().begin() + static_cast<std::ptrdiff_t>(y * width * 3), row.size(), row.begin());
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) error = "cannot write " + path;
    }
    TIFFClose(tif);
    return error;
}

std::string writePpm(const std::string& path, const Image& image) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return "cannot create " + path;
    std::fprintf(f, "P6\n%d %d\n255\n", image.width(), image.height());
    const bool ok = std::fwrite(image.pixels().data(), 1, image.pixels().size(), f) == image.pixels().size();
    return (std::fclose(f) == 0 && ok) ? std::string() : "cannot write " + path;
}

}  // namespace qzv::logo
