// Building the bytes of one frame: from what the terminal shows to the next grid.
#include "console/frame.hpp"

#include <vector>

#include "console/cp437.hpp"

namespace qzv {
namespace {

constexpr std::string_view kCsi = "\x1b[";                 // control sequence introducer
constexpr std::string_view kHomeAndErase = "\x1b[H\x1b[2J";  // cursor to 1,1; erase the screen
constexpr std::string_view kEraseToEnd = "\x1b[K";          // erase from the cursor to the end of the row
// Attributes off, the default G0 character set designated and shifted in.
constexpr std::string_view kResetState = "\x1b[0m\x1b(B\x0f";

void appendNumber(std::string& out, int n) {
    char digits[12];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) out += digits[--len];
}

// A control sequence with one numeric parameter, the parameter left out when 1.
std::string csi(int n, char final) {
    std::string s(kCsi);
    if (n != 1) appendNumber(s, n);
    s += final;
    return s;
}

std::string_view cellBytes(std::uint8_t c, Glyphs glyphs) {
    if (glyphs == Glyphs::Utf8) return cp437::utf8(c);
    static const auto table = [] {
        std::array<char, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = cp437::ascii(static_cast<std::uint8_t>(i));
        return t;
    }();
    return {&table[c], 1};
}

void keepShorter(std::string& best, std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
}

std::string absoluteMove(CursorPos to) {
    std::string s(kCsi);
    if (to.row != 1 || to.column != 1) {
        appendNumber(s, to.row);
        if (to.column != 1) {
            s += ';';
            appendNumber(s, to.column);
        }
    }
    s += 'H';
    return s;
}

// The cheapest way along one row from column `from` to column `to`.
std::string horizontalMove(int row, int from, int to, const Grid& screen, const FrameOptions& options) {
    if (from == to) return {};
    std::string best = csi(to, 'G');  // cursor to column
    if (to > from) {
        keepShorter(best, csi(to - from, 'C'));  // cursor forward
        std::string rewrite;                     // write again what the gap shows
        for (int c = from; c < to && rewrite.size() < best.size(); ++c)
            rewrite += cellBytes(screen.at(row, c), options.glyphs);
        keepShorter(best, std::move(rewrite));
    } else {
        keepShorter(best, csi(from - to, 'D'));                             // cursor backward
        if (from - to < 4) keepShorter(best, std::string(from - to, '\b'));  // backspaces
    }
    if (from > 1 && (to < from || to - from > 1)) {
        std::string viaReturn = "\r";
        if (to > 1) viaReturn += horizontalMove(row, 1, to, screen, options);
        keepShorter(best, std::move(viaReturn));
    }
    return best;
}

}  // namespace

std::string cursorMove(const std::optional<CursorPos>& from, CursorPos to, const Grid& screen,
                       const FrameOptions& options) {
    if (from == to) return {};
    std::string best = absoluteMove(to);
    if (!from) return best;
    const int dy = to.row - from->row;
    const std::string across = horizontalMove(to.row, from->column, to.column, screen, options);
    if (dy == 0) {
        keepShorter(best, across);
        return best;
    }
    std::vector<std::string> vertical;
    vertical.push_back(csi(to.row, 'd'));  // cursor to row
    if (dy > 0) {
        vertical.push_back(csi(dy, 'B'));  // cursor down
        if (options.lineFeedMovesDown) vertical.emplace_back(static_cast<std::size_t>(dy), '\n');
    } else {
        vertical.push_back(csi(-dy, 'A'));  // cursor up
    }
    for (auto& v : vertical) keepShorter(best, v + across);
    return best;
}

namespace {

// Paints the cells of `next` that differ from `base`, row by row.
std::string paint(const Grid& base, const Grid& next, std::optional<CursorPos>& cursor, const FrameOptions& options) {
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        std::vector<int> changed;
        for (int c = 1; c <= kColumns; ++c)
            if (base.at(row, c) != next.at(row, c)) changed.push_back(c);
        if (changed.empty()) continue;

        // Writes the cells `cols` of this row that lie before column `stop`.
        auto write = [&](std::optional<CursorPos> cur, const std::vector<int>& cols, int stop, std::string& bytes) {
            for (int c : cols) {
                if (c >= stop) break;
                bytes += cursorMove(cur, {row, c}, next, options);
                bytes += cellBytes(next.at(row, c), options.glyphs);
                // After the last column the terminal's cursor waits to wrap: its
                // place is then not known.
                cur = c < kColumns ? std::optional<CursorPos>{CursorPos{row, c + 1}} : std::nullopt;
            }
            return cur;
        };

        std::string best;
        std::optional<CursorPos> bestCursor = write(cursor, changed, kColumns + 1, best);

        // Or: the row erased from a changed cell that turns blank (the first
        // of a run of them), and what stands beyond it written again.
        for (std::size_t i = 0; i < changed.size(); ++i) {
            const int from = changed[i];
            if (next.at(row, from) != ' ') continue;
            if (i > 0 && changed[i - 1] == from - 1 && next.at(row, from - 1) == ' ') continue;
            std::string erased;
            std::optional<CursorPos> cur = write(cursor, changed, from, erased);
            erased += cursorMove(cur, {row, from}, next, options);
            erased += kEraseToEnd;
            if (erased.size() >= best.size()) continue;
            std::vector<int> standing;
            for (int c = from + 1; c <= kColumns; ++c)
                if (next.at(row, c) != ' ') standing.push_back(c);
            cur = write(CursorPos{row, from}, standing, kColumns + 1, erased);
            if (erased.size() < best.size()) {
                best = std::move(erased);
                bestCursor = cur;
            }
        }
        out += best;
        cursor = bestCursor;
    }
    return out;
}

}  // namespace

std::string buildFrame(const std::optional<Grid>& shown, const Grid& next, std::optional<CursorPos>& cursor,
                       const FrameOptions& options) {
    static const Grid blank;
    std::optional<CursorPos> fromBlank = CursorPos{1, 1};
    std::string repaint(kHomeAndErase);
    repaint += paint(blank, next, fromBlank, options);
    if (!shown) {
        cursor = fromBlank;
        return std::string(kResetState) + repaint;
    }
    std::optional<CursorPos> afterDiff = cursor;
    std::string diff = paint(*shown, next, afterDiff, options);
    if (repaint.size() < diff.size()) {
        cursor = fromBlank;
        return repaint;
    }
    cursor = afterDiff;
    return diff;
}

}  // namespace qzv
