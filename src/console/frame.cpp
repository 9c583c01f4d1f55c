// Building the bytes of one frame: from what the terminal shows to the next grid.
#include "console/frame.hpp"

#include <array>
#include <cstring>
#include <memory>


namespace qzv {
namespace {

constexpr std::string_view kCsi = "\x1b[";         // control sequence introducer
constexpr std::string_view kErase = "\x1b[2J";      // erase the screen; the cursor stays
constexpr std::string_view kEraseToEnd = "\x1b[K";  // erase from the cursor to the end of the row
// Attributes off, the default G0 character set designated and shifted in.
constexpr std::string_view kResetState = "\x1b[0m\x1b(B\x0f";

// Bytes go into a buffer large enough for any frame, a few at a time.
struct Bytes {
    char* data;
    std::size_t size = 0;
    void append(std::string_view s) {
        for (char ch : s) data[size++] = ch;
    }
    void append(std::size_t n, char c) {
        while (n-- > 0) data[size++] = c;
    }
};

// The most bytes a frame can take: every cell moved to (at most 9 bytes) and
// written (at most 3), every row erased, and the reset before a repaint.
constexpr std::size_t kMaxFrame = kRows * (kColumns * 12 + 16) + 32;
static_assert(kFrameRoom == 2 * kMaxFrame, "room for a diff and a repaint beside it");

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

template <class Out>
void appendNumber(Out& out, int n) {
    char d[3];
    int len = 0;
    do {
        d[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    char s[3] = {};
    for (int i = 0; i < len; ++i) s[i] = d[len - 1 - i];
    out.append(std::string_view(s, static_cast<std::size_t>(len)));
}

// A control sequence with one numeric parameter, left out when it is 1.
int csiCost(int n) { return 3 + (n != 1 ? digits(n) : 0); }
template <class Out>
void csi(Out& out, int n, char final) {
    out.append(kCsi);
    if (n != 1) appendNumber(out, n);
    out.append(std::string_view(&final, 1));
}

// The bytes that show code `c`.
std::string_view cellBytes(std::uint8_t c, const Glyphs& glyphs) { return glyphs[c]; }

// A way along one row: an optional carriage return, then one of these.
enum class Along : std::uint8_t { Stay, Column, Forward, Backward, Backspaces, Rewrite };
struct Horizontal {
    bool carriageReturn = false;
    Along along = Along::Stay;
    int cost = 0;
};

// The cheapest way from column `from` to `to` on row `row`, no carriage return.
Horizontal alongRow(int row, int from, int to, const Grid& screen, const Glyphs& glyphs) {
    if (from == to) return {};
    Horizontal best{false, Along::Column, csiCost(to)};  // cursor to column
    auto consider = [&](Along along, int cost) {
        if (cost < best.cost) best = {false, along, cost};
    };
    if (to > from) {
        consider(Along::Forward, csiCost(to - from));  // cursor forward
        int rewrite = 0;                                // write again what the gap shows
        for (int c = from; c < to && rewrite < best.cost; ++c)
            rewrite += static_cast<int>(cellBytes(screen.at(row, c), glyphs).size());
        consider(Along::Rewrite, rewrite);
    } else {
        consider(Along::Backward, csiCost(from - to));            // cursor backward
        if (from - to < 4) consider(Along::Backspaces, from - to);  // backspaces
    }
    return best;
}

Horizontal horizontal(int row, int from, int to, const Grid& screen, const Glyphs& glyphs) {
    Horizontal best = alongRow(row, from, to, screen, glyphs);
    if (from > 1 && (to < from || to - from > 1)) {
        Horizontal viaReturn = alongRow(row, 1, to, screen, glyphs);
        viaReturn.carriageReturn = true;
        viaReturn.cost += 1;
        if (viaReturn.cost < best.cost) best = viaReturn;
    }
    return best;
}

template <class Out>
void emitHorizontal(Out& out, const Horizontal& h, int row, int from, int to, const Grid& screen, const Glyphs& glyphs) {
    if (h.carriageReturn) {
        out.append(1, '\r');
        from = 1;
    }
    switch (h.along) {
        case Along::Stay: break;
        case Along::Column: csi(out, to, 'G'); break;
        case Along::Forward: csi(out, to - from, 'C'); break;
        case Along::Backward: csi(out, from - to, 'D'); break;
        case Along::Backspaces: out.append(static_cast<std::size_t>(from - to), '\b'); break;
        case Along::Rewrite:
            for (int c = from; c < to; ++c) out.append(cellBytes(screen.at(row, c), glyphs));
            break;
    }
}

// A whole move: absolute, or a vertical part and then a horizontal one.
enum class Down : std::uint8_t { Absolute, Stay, Row, Lines, Feeds };
struct Move {
    Down down = Down::Absolute;
    Horizontal across;
    int cost = 0;
};

// Where the cursor stands, packed in one int for the loops over cells (an
// optional pair would pass through memory in pieces and stall them): row *
// 128 + column, or 0 when not known.
using Where = int;
constexpr Where kUnknown = 0;
constexpr Where whereOf(int row, int column) { return row * 128 + column; }
constexpr int rowOf(Where w) { return w / 128; }
constexpr int columnOf(Where w) { return w % 128; }
Where whereOf(const std::optional<CursorPos>& p) { return p ? whereOf(p->row, p->column) : kUnknown; }
std::optional<CursorPos> positionOf(Where w) {
    if (w == kUnknown) return std::nullopt;
    return CursorPos{rowOf(w), columnOf(w)};
}

int absoluteCost(CursorPos to) {
    if (to.row == 1 && to.column == 1) return 3;
    return 3 + digits(to.row) + (to.column != 1 ? 1 + digits(to.column) : 0);
}

Move planMove(Where from, CursorPos to, const Grid& screen, const FrameOptions& options) {
    if (from == whereOf(to.row, to.column)) return {Down::Stay, {}, 0};
    Move best{Down::Absolute, {}, absoluteCost(to)};
    if (from == kUnknown) return best;
    const int dy = to.row - rowOf(from);
    const Horizontal across = horizontal(to.row, columnOf(from), to.column, screen, options.glyphs);
    auto consider = [&](Down down, int cost) {
        if (cost + across.cost < best.cost) best = {down, across, cost + across.cost};
    };
    if (dy == 0) {
        consider(Down::Stay, 0);
        return best;
    }
    consider(Down::Row, csiCost(to.row));                                   // cursor to row
    consider(Down::Lines, csiCost(dy > 0 ? dy : -dy));                      // cursor down or up
    if (dy > 0 && options.lineFeedMovesDown) consider(Down::Feeds, dy);     // line feeds
    return best;
}

template <class Out>
void emitMove(Out& out, const Move& m, Where from, CursorPos to, const Grid& screen, const Glyphs& glyphs) {
    const int dy = from != kUnknown ? to.row - rowOf(from) : 0;
    switch (m.down) {
        case Down::Absolute:
            out.append(kCsi);
            if (to.row != 1 || to.column != 1) {
                appendNumber(out, to.row);
                if (to.column != 1) {
                    out.append(";");
                    appendNumber(out, to.column);
                }
            }
            out.append("H");
            return;
        case Down::Stay: break;
        case Down::Row: csi(out, to.row, 'd'); break;
        case Down::Lines: csi(out, dy > 0 ? dy : -dy, dy > 0 ? 'B' : 'A'); break;
        case Down::Feeds: out.append(static_cast<std::size_t>(dy), '\n'); break;
    }
    emitHorizontal(out, m.across, to.row, columnOf(from), to.column, screen, glyphs);
}

// Moves to (row, c) and writes that cell of `next`; gives where the cursor
// then stands: after the cell, or nowhere known after the last column (it
// waits to wrap there).
template <class Out>
Where put(Out& out, Where cursor, int row, int c, const Grid& next, const FrameOptions& options) {
    if (cursor != whereOf(row, c)) {  // most cells follow the one before
        const Move m = planMove(cursor, {row, c}, next, options);
        emitMove(out, m, cursor, {row, c}, next, options.glyphs);
    }
    out.append(cellBytes(next.at(row, c), options.glyphs));
    return c < kColumns ? whereOf(row, c + 1) : kUnknown;
}

// The row erased from (row, from), and what stands beyond written again.
template <class Out>
void eraseRow(Out& out, Where& cursor, int row, int from, const Grid& next,
              const FrameOptions& options) {
    emitMove(out, planMove(cursor, {row, from}, next, options), cursor, {row, from}, next, options.glyphs);
    out.append(kEraseToEnd);
    cursor = whereOf(row, from);
    for (int c = from + 1; c <= kColumns; ++c)
        if (next.at(row, c) != ' ') cursor = put(out, cursor, row, c, next, options);
}

// The columns of `row` in which `next` differs from `base`; gives their number.
int changedColumns(const Grid& base, const Grid& next, int row, std::array<int, kColumns>& changed) {
    int count = 0;
    for (int c = 1; c <= kColumns; ++c)
        if (base.at(row, c) != next.at(row, c)) changed[count++] = c;
    return count;
}

// The bytes a row has taken so far, and the cursor's place, before one of its changed cells.
struct Before {
    std::size_t bytes;
    Where cursor;
};

// The plain way: each changed cell written in turn, before[i] noted before
// cell i. Gives where the cursor stands after the last.
Where writeChanged(Bytes& bytes, Where cursor, int row, const std::array<int, kColumns>& changed, int count,
                   const Grid& next, const FrameOptions& options, Before* before) {
    const std::size_t start = bytes.size;
    for (int i = 0; i < count; ++i) {
        before[i] = {bytes.size - start, cursor};
        cursor = put(bytes, cursor, row, changed[i], next, options);
    }
    return cursor;
}

// The cost of writing again what stands right of a column of a row after an
// erase there, known after one pass from the right: textAfter[c] is the
// first column right of c that is not blank (0: none), written[d] the cost
// of writing what stands right of column d, the cursor just after d.
class RowTail {
public:
    RowTail(int row, const Grid& next, const FrameOptions& options) : row_(row), next_(next), options_(options) {}

    // What stands right of column c written, the cursor at `at`.
    int cost(int c, Where at) {
        if (!known_) workOut();
        return from(c, at);
    }

private:
    int from(int c, Where at) const {
        const int e = textAfter_[c];
        if (e == 0) return 0;
        return planMove(at, {row_, e}, next_, options_).cost +
               static_cast<int>(cellBytes(next_.at(row_, e), options_.glyphs).size()) + written_[e];
    }
    void workOut() {
        textAfter_[kColumns] = 0;
        for (int c = kColumns - 1; c >= 1; --c)
            textAfter_[c] = next_.at(row_, c + 1) != ' ' ? c + 1 : textAfter_[c + 1];
        for (int d = kColumns; d >= 1; --d)
            if (next_.at(row_, d) != ' ') written_[d] = d < kColumns ? from(d, whereOf(row_, d + 1)) : 0;
        known_ = true;
    }

    int row_;
    const Grid& next_;
    const FrameOptions& options_;
    bool known_ = false;
    std::array<int, kColumns + 2> textAfter_;
    std::array<int, kColumns + 2> written_;
};

// The changed cell from which an erase of the rest of the row costs least,
// if that is less than `plain`, the bytes of the plain way; else -1. The
// erase can start at a changed cell that turns blank, the first of a run of
// them. Its cost: the plain bytes before it, the move there, the erase, and
// what stands beyond written again.
int cheapestErase(int row, const std::array<int, kColumns>& changed, int count, const Before* before,
                  std::size_t plain, const Grid& next, const FrameOptions& options) {
    RowTail tail(row, next, options);
    std::size_t best = plain;
    int bestErase = -1;
    for (int i = 0; i < count; ++i) {
        const int from = changed[i];
        if (next.at(row, from) != ' ') continue;
        if (i > 0 && changed[i - 1] == from - 1 && next.at(row, from - 1) == ' ') continue;
        const std::size_t cost = before[i].bytes + kEraseToEnd.size() +
                                 static_cast<std::size_t>(planMove(before[i].cursor, {row, from}, next, options).cost) +
                                 static_cast<std::size_t>(tail.cost(from, whereOf(row, from)));
        if (cost < best) {
            best = cost;
            bestErase = i;
        }
    }
    return bestErase;
}

// Paints the changed cells of one row the cheaper of two ways: every changed
// cell written in turn, or the cells before some point so, then the row
// erased from there and what stands beyond written again. The plain way is
// written at once and cut back when the erase wins.
void paintRow(Bytes& bytes, const Grid& base, const Grid& next, int row, Where& cursor, const FrameOptions& options) {
    std::array<int, kColumns> changed;
    const int count = changedColumns(base, next, row, changed);
    if (count == 0) return;
    const std::size_t start = bytes.size;
    Before before[kColumns];  // only the first `count` are used
    const Where after = writeChanged(bytes, cursor, row, changed, count, next, options, before);
    const int erase = cheapestErase(row, changed, count, before, bytes.size - start, next, options);
    if (erase < 0) {
        cursor = after;
        return;
    }
    bytes.size = start + before[erase].bytes;
    cursor = before[erase].cursor;
    eraseRow(bytes, cursor, row, changed[erase], next, options);
}

// Paints the cells of `next` that differ from `base`, row by row.
void paint(Bytes& bytes, const Grid& base, const Grid& next, Where& cursor, const FrameOptions& options) {
    for (int row = 1; row <= kRows; ++row)
        if (base.cells[row - 1] != next.cells[row - 1]) paintRow(bytes, base, next, row, cursor, options);
}

std::size_t nonBlankCells(const Grid& next) {
    std::size_t n = 0;
    for (const auto& row : next.cells)
        for (std::uint8_t c : row) n += c != ' ';
    return n;
}

// The least bytes a repaint of `next` can take: its erase and the glyphs of
// every cell that is not blank.
std::size_t repaintFloor(const Grid& next, const FrameOptions& options) {
    std::size_t n = kErase.size();
    for (int row = 1; row <= kRows; ++row)
        for (int c = 1; c <= kColumns; ++c)
            if (next.at(row, c) != ' ') n += cellBytes(next.at(row, c), options.glyphs).size();
    return n;
}

}  // namespace

std::size_t cursorMoveInto(char* out, const std::optional<CursorPos>& from, CursorPos to, const Grid& screen,
                           const FrameOptions& options) {
    Bytes bytes{out};
    const Where w = whereOf(from);
    emitMove(bytes, planMove(w, to, screen, options), w, to, screen, options.glyphs);
    return bytes.size;
}

std::string cursorMove(const std::optional<CursorPos>& from, CursorPos to, const Grid& screen,
                       const FrameOptions& options) {
    char buffer[kCursorMoveRoom];
    return {buffer, cursorMoveInto(buffer, from, to, screen, options)};
}

std::size_t buildFrameInto(char* out, const std::optional<Grid>& shown, const Grid& next,
                           std::optional<CursorPos>& cursor, const FrameOptions& options) {
    static const Grid blank;
    // A repaint: the screen erased (the cursor stays where it is), then every
    // cell that is not blank.
    auto repaint = [&](Bytes& bytes, Where& at) {
        bytes.append(kErase);
        paint(bytes, blank, next, at, options);
    };
    Bytes frame{out};
    if (!shown) {
        // What the terminal shows is not known, nor where its cursor stands.
        Where at = kUnknown;
        frame.append(kResetState);
        repaint(frame, at);
        cursor = positionOf(at);
        return frame.size;
    }
    Where afterDiff = whereOf(cursor);
    paint(frame, *shown, next, afterDiff, options);
    // A repaint is built only when it might be the shorter: a diff no longer
    // than the erase and one byte per cell that is not blank always wins.
    // It is built beside the diff and moved into its place if it wins.
    if (frame.size > kErase.size() + nonBlankCells(next) && frame.size > repaintFloor(next, options)) {
        Bytes whole{out + kMaxFrame};
        Where afterRepaint = whereOf(cursor);
        repaint(whole, afterRepaint);
        if (whole.size < frame.size) {
            cursor = positionOf(afterRepaint);
            std::memmove(out, whole.data, whole.size);
            return whole.size;
        }
    }
    cursor = positionOf(afterDiff);
    return frame.size;
}

std::string buildFrame(const std::optional<Grid>& shown, const Grid& next, std::optional<CursorPos>& cursor,
                       const FrameOptions& options) {
    // On the heap at first use: a static array would be zeroed, and so made
    // resident, in every program that links the frame builder.
    static thread_local std::unique_ptr<char[]> buffer(new char[kFrameRoom]);
    return {buffer.get(), buildFrameInto(buffer.get(), shown, next, cursor, options)};
}

}  // namespace qzv
