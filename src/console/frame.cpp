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
    out.reserve(2048);
    std::string erased;
    for (int row = 1; row <= kRows; ++row) {
        std::array<int, kColumns> changed;
        int count = 0;
        for (int c = 1; c <= kColumns; ++c)
            if (base.at(row, c) != next.at(row, c)) changed[count++] = c;
        if (count == 0) continue;

        // Writes cell c, the cursor first moved there.
        auto put = [&](std::optional<CursorPos>& cur, int c, std::string& bytes) {
            bytes += cursorMove(cur, {row, c}, next, options);
            bytes += cellBytes(next.at(row, c), options.glyphs);
            // After the last column the terminal's cursor waits to wrap: its
            // place is then not known.
            cur = c < kColumns ? std::optional<CursorPos>{CursorPos{row, c + 1}} : std::nullopt;
        };

        // The plain way: every changed cell written in turn. before[i]: the
        // bytes so far and the cursor's place before changed cell i.
        const std::size_t start = out.size();
        std::array<std::pair<std::size_t, std::optional<CursorPos>>, kColumns> before;
        std::optional<CursorPos> cur = cursor;
        for (int i = 0; i < count; ++i) {
            before[i] = {out.size() - start, cur};
            put(cur, changed[i], out);
        }
        std::size_t best = out.size() - start;
        std::optional<CursorPos> bestCursor = cur;

        // Or: the row erased from a changed cell that turns blank (the first
        // of a run of them), and what stands beyond it written again. The
        // bytes of what stands beyond are the least such a way costs.
        std::array<std::size_t, kColumns + 2> standing{};
        for (int c = kColumns; c >= 1; --c)
            standing[c] = standing[c + 1] + (next.at(row, c) != ' ' ? cellBytes(next.at(row, c), options.glyphs).size() : 0);
        bool erasedBest = false;
        for (int i = 0; i < count; ++i) {
            const int from = changed[i];
            if (next.at(row, from) != ' ') continue;
            if (i > 0 && changed[i - 1] == from - 1 && next.at(row, from - 1) == ' ') continue;
            if (before[i].first + kEraseToEnd.size() + standing[from + 1] >= best) continue;
            std::string candidate(out, start, before[i].first);
            candidate += cursorMove(before[i].second, {row, from}, next, options);
            candidate += kEraseToEnd;
            std::optional<CursorPos> at = CursorPos{row, from};
            for (int c = from + 1; c <= kColumns && candidate.size() < best; ++c)
                if (next.at(row, c) != ' ') put(at, c, candidate);
            if (candidate.size() < best) {
                best = candidate.size();
                bestCursor = at;
                erased = std::move(candidate);
                erasedBest = true;
            }
        }
        if (erasedBest) {
            out.resize(start);
            out += erased;
        }
        cursor = bestCursor;
    }
    return out;
}

// The least bytes a repaint of `next` can take: its erase and the glyphs of
// every cell that is not blank.
std::size_t repaintFloor(const Grid& next, const FrameOptions& options) {
    std::size_t n = kHomeAndErase.size();
    for (int row = 1; row <= kRows; ++row)
        for (int c = 1; c <= kColumns; ++c)
            if (next.at(row, c) != ' ') n += cellBytes(next.at(row, c), options.glyphs).size();
    return n;
}

}  // namespace

std::string buildFrame(const std::optional<Grid>& shown, const Grid& next, std::optional<CursorPos>& cursor,
                       const FrameOptions& options) {
    static const Grid blank;
    auto repaint = [&](std::optional<CursorPos>& after) {
        after = CursorPos{1, 1};
        return std::string(kHomeAndErase) + paint(blank, next, after, options);
    };
    if (!shown) return std::string(kResetState) + repaint(cursor);
    std::optional<CursorPos> afterDiff = cursor;
    std::string diff = paint(*shown, next, afterDiff, options);
    // A repaint is built only when it might be the shorter.
    if (diff.size() > repaintFloor(next, options)) {
        std::optional<CursorPos> afterRepaint;
        std::string whole = repaint(afterRepaint);
        if (whole.size() < diff.size()) {
            cursor = afterRepaint;
            return whole;
        }
    }
    cursor = afterDiff;
    return diff;
}

}  // namespace qzv
