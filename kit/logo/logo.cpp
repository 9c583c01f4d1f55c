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

constexpr bool nameFits() {
    for (const NameLine& line : kNameLines) {
        if (!fontCovers(line.text)) return false;
        const int cells = static_cast<int>(line.text.size()) * (kGlyphWidth + 1) - 1;
        if (line.column + cells > kWidth / kCellWidth || line.row + kGlyphHeight > kHeight / kCellHeight)
            return false;
    }
    return true;
}
static_assert(nameFits(), "the font draws the maker's name, and it fits the screen");

// An EGA pixel is 1.37 times as tall as it is wide (640x350 shown at 4:3):
// a shape meant round is this much flatter in picture rows.
constexpr double kAspect = 350.0 / 480.0;

constexpr Colour kWater = kEgaColours[1];      // blue
constexpr Colour kWave = kEgaColours[9];       // light blue
constexpr Colour kGold = kEgaColours[14];      // yellow
constexpr Colour kWhite = kEgaColours[15];
constexpr Colour kLine = kEgaColours[7];       // light grey
constexpr Colour kSteel = kEgaColours[15];
constexpr Colour kFish = kEgaColours[10];      // light green
constexpr Colour kFishBelly = kEgaColours[11]; // light cyan
constexpr Colour kBlack = kEgaColours[0];

// The emblem: a ring with a hook on its line and a fish below it.
constexpr int kRingX = 128, kRingY = 170, kRingRadius = 112;
constexpr int kLineX = 168;
constexpr int kHookTop = 150, kHookRadius = 16;

double sq(double v) { return v * v; }

// Blue water, with short light ripples inside the ring's lower half.
void fillWater(Image& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.set(x, y, kWater);
    for (int y = 196; y < 250; y += 18) {
        const int shift = (y / 18) % 2 * 14;
        for (int x = 40 + shift; x < 216; x += 28) {
            for (int k = 0; k < 12; ++k) img.set(x + k, y, kWave);
        }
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

// The lines of the name from `first` to before `last`.
void drawName(Image& img, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
        const NameLine& line = kNameLines[i];
        drawText(img, line.column * kCellWidth, line.row * kCellHeight, line.text, kCellWidth, kCellHeight,
                 i == 0 ? kGold : kWhite);
    }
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
    drawName(named, 0, 1);
    frames.push_back(named);
    drawName(named, 1, std::size(kNameLines));
    frames.push_back(named);
    return frames;
}

Image emblemIcon(int size) {
    const Image frame = titleSequence().back();
    // The ring's box with a small margin, as tall as it is wide on the screen.
    const double left = kRingX - kRingRadius - 8, side = 2.0 * (kRingRadius + 8);
    const double top = kRingY - (kRingRadius + 8) * kAspect, height = side * kAspect;
    Image icon(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int x0 = static_cast<int>(left + side * x / size), x1 = static_cast<int>(left + side * (x + 1) / size);
            const int y0 = static_cast<int>(top + height * y / size), y1 = static_cast<int>(top + height * (y + 1) / size);
            unsigned r = 0, g = 0, b = 0, n = 0;
            for (int py = std::max(0, y0); py < std::max(y0 + 1, y1) && py < frame.height(); ++py) {
                for (int px = std::max(0, x0); px < std::max(x0 + 1, x1) && px < frame.width(); ++px) {
                    const Colour c = frame.at(px, py);
                    r += c.r, g += c.g, b += c.b, ++n;
                }
            }
            if (n) icon.set(x, y, {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n), static_cast<std::uint8_t>(b / n)});
        }
    }
    return icon;
}

std::string writeIcon(const std::string& path, const Image& image) {
    const int w = image.width(), h = image.height();
    if (w < 1 || h < 1 || w > 256 || h > 256) return "an icon is 1 to 256 pixels a side";
    std::string out;
    auto u16 = [&](unsigned v) { out += static_cast<char>(v & 0xff), out += static_cast<char>(v >> 8 & 0xff); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    const std::uint32_t maskRow = (static_cast<std::uint32_t>(w) + 31) / 32 * 4;
    const std::uint32_t bitmap = 40 + static_cast<std::uint32_t>(w) * h * 4 + maskRow * h;
    // The directory: one picture, its size (0 is 256), 32 bits a pixel.
    u16(0), u16(1), u16(1);
    out += static_cast<char>(w & 0xff), out += static_cast<char>(h & 0xff), out += '\0', out += '\0';
    u16(1), u16(32), u32(bitmap), u32(6 + 16);
    // The picture as a device-independent bitmap, twice as tall to count
    // the transparency mask below the colours; rows bottom to top, BGRA.
    u32(40), u32(static_cast<std::uint32_t>(w)), u32(static_cast<std::uint32_t>(2 * h)), u16(1), u16(32);
    u32(0), u32(static_cast<std::uint32_t>(w) * h * 4), u32(0), u32(0), u32(0), u32(0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const Colour c = image.at(x, y);
            out += static_cast<char>(c.b), out += static_cast<char>(c.g), out += static_cast<char>(c.r), out += '\xff';
        }
    }
    out.append(static_cast<std::size_t>(maskRow) * h, '\0');  // every pixel shown
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return "cannot write " + path;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return (std::fclose(f) == 0 && ok) ? std::string() : "cannot write " + path;
}

std::string writeTiff(const std::string& path, const Image& image) {
    // The palette: the image's colours in the order first met.
    std::vector<Colour> palette;
    std::vector<std::uint8_t> index(image.pixels().size() / 3);
    for (std::size_t p = 0; p < index.size(); ++p) {
        const Colour c{image.pixels()[p * 3], image.pixels()[p * 3 + 1], image.pixels()[p * 3 + 2]};
        const auto found = std::find(palette.begin(), palette.end(), c);
        if (found == palette.end()) {
            if (palette.size() == 16) return path + ": more than 16 colours";
            palette.push_back(c);
        }
        index[p] = static_cast<std::uint8_t>(std::find(palette.begin(), palette.end(), c) - palette.begin());
    }
    std::uint16_t map[3][16] = {};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        map[0][i] = static_cast<std::uint16_t>(palette[i].r * 257);
        map[1][i] = static_cast<std::uint16_t>(palette[i].g * 257);
        map[2][i] = static_cast<std::uint16_t>(palette[i].b * 257);
    }

    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return "cannot create " + path;
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    // Two pixels a byte, the first in the high half.
    std::vector<std::uint8_t> row((width + 1) / 2);
    std::string error;
    for (std::uint32_t y = 0; y < height && error.empty(); ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t v = index[std::size_t{y} * width + x];
            row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | (x % 2 == 0 ? v << 4 : v));
        }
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
