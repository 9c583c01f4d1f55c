// slide_readname: reads the logo's name off a terminal screen as a person
// would. Standard input is the screen as `tmux capture-pane -e -p` gives it
// (text with colour sequences); each letter of the name is a 5x7 block of
// cells, light on dark, where the logo pictures put it. Writes the letters
// it recognises, a line of the name per line, '?' for a block that is no
// letter of the font.
#include <array>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "font.hpp"
#include "logo.hpp"

namespace {

using namespace qzv::logo;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The colour of a 256-colour index as xterm shows it.
Rgb indexed(int n) {
    static const Rgb basic[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                  {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                  {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    if (n < 16) return basic[n];
    if (n < 232) {
        auto level = [](int v) { return v == 0 ? 0 : 55 + 40 * v; };
        n -= 16;
        return {level(n / 36), level(n / 6 % 6), level(n % 6)};
    }
    const int grey = 8 + 10 * (n - 232);
    return {grey, grey, grey};
}

bool light(const Rgb& c) { return 299 * c.r + 587 * c.g + 114 * c.b > 128 * 1000; }

// One cell as shown: 1 light, 0 dark, -1 neither (a partial block, a letter).
using Screen = std::vector<std::array<int, 80>>;

Screen replay(const std::string& text) {
    Screen screen;
    std::array<int, 80> row{};
    row.fill(0);
    int column = 0;
    Rgb fg{229, 229, 229}, bg{0, 0, 0};
    bool inverse = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            screen.push_back(row);
            row.fill(0);
            column = 0;
            ++i;
            continue;
        }
        if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t end = text.find_first_of("ABCDEFGHJKmsu", i + 2);
            if (end == std::string::npos) break;
            if (text[end] == 'm') {
                std::vector<int> ps;
                int v = 0;
                for (std::size_t k = i + 2; k <= end; ++k) {
                    if (text[k] == ';' || text[k] == ':' || k == end) {
                        ps.push_back(v);
                        v = 0;
                    } else {
                        v = v * 10 + (text[k] - '0');
                    }
                }
                for (std::size_t k = 0; k < ps.size(); ++k) {
                    const int p = ps[k];
                    auto colour = [&]() -> Rgb {
                        if (k + 2 < ps.size() && ps[k + 1] == 5) {
                            k += 2;
                            return indexed(ps[k]);
                        }
                        if (k + 4 < ps.size() && ps[k + 1] == 2) {
                            k += 4;
                            return {ps[k - 2], ps[k - 1], ps[k]};
                        }
                        return {};
                    };
                    if (p == 0) fg = {229, 229, 229}, bg = {}, inverse = false;
                    else if (p == 7) inverse = true;
                    else if (p == 27) inverse = false;
                    else if (p >= 30 && p <= 37) fg = indexed(p - 30);
                    else if (p >= 40 && p <= 47) bg = indexed(p - 40);
                    else if (p >= 90 && p <= 97) fg = indexed(p - 90 + 8);
                    else if (p >= 100 && p <= 107) bg = indexed(p - 100 + 8);
                    else if (p == 38) fg = colour();
                    else if (p == 48) bg = colour();
                    else if (p == 39) fg = {229, 229, 229};
                    else if (p == 49) bg = {};
                }
            }
            i = end + 1;
            continue;
        }
        // One character: a space shows its background, a full block (UTF-8
        // E2 96 88) its foreground; anything else is neither.
        int shown = -1;
        std::size_t length = 1;
        if (c == ' ') {
            shown = light(inverse ? fg : bg);
        } else if (text.compare(i, 3, "\xe2\x96\x88") == 0) {
            shown = light(inverse ? bg : fg);
            length = 3;
        } else {
            while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xc0) == 0x80) ++length;
        }
        if (column < 80) row[column++] = shown;
        i += length;
    }
    if (column > 0) screen.push_back(row);
    return screen;
}

// The letter of the font whose ink is exactly the light cells at (column, row).
char letterAt(const Screen& screen, int column, int row) {
    for (const Glyph& glyph : kFont) {
        bool same = true;
        for (int y = 0; y < kGlyphHeight && same; ++y) {
            for (int x = 0; x < kGlyphWidth && same; ++x) {
                const int r = row + y, c = column + x;
                const int shown = r < static_cast<int>(screen.size()) && c < 80 ? screen[r][c] : 0;
                same = shown == (glyph.rows[y][x] == '#' ? 1 : 0);
            }
        }
        if (same) return glyph.ch;
    }
    return '?';
}

}  // namespace

int main() {
    const std::string text{std::istreambuf_iterator<char>(std::cin), {}};
    const Screen screen = replay(text);
    for (const NameLine& line : kNameLines) {
        std::string read;
        for (std::size_t i = 0; i < line.text.size(); ++i)
            read += letterAt(screen, line.column + static_cast<int>(i) * (kGlyphWidth + 1), line.row);
        std::printf("%s\n", read.c_str());
    }
    return 0;
}
