// The terminal model: replays output bytes as a terminal shows them.
#include "term_model.hpp"

#include <algorithm>

namespace qzv::testing {

// Each cell holds one whole character as a string, and a blank is " ", never an empty string:
// rowText() finds the end of a row by comparing with " ".
TermModel::TermModel(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), " ") {}

// Both ends are included and count from 1; nothing happens when `from` is past `to`.
void TermModel::blank(int row, int from, int to) {
    for (int c = from; c <= to; ++c) cells_[index(row, c)] = " ";
}

// Only the row changes here. The column stays, so a caller that wants the start of the line sets
// it itself, as put() does.
void TermModel::lineFeed() {
    if (row_ < rows_) {
        ++row_;
        return;
    }
    // Rows 2 and up move one row towards the front. The strings moved from are left with
    // unspecified contents, so the bottom row must be blanked afterwards.
    std::move(cells_.begin() + cols_, cells_.end(), cells_.begin());
    blank(rows_, 1, cols_);
    ++scrolls_;
}

void TermModel::put(std::string ch) {
    // The wrap is put off until another character comes. On 80 columns the 80th character leaves
    // the cursor at column 80 with the flag set, and the 81st lands in column 1 of the next row. A
    // full bottom row therefore does not scroll by itself.
    if (pendingWrap_) {
        col_ = 1;
        lineFeed();
        pendingWrap_ = false;
    }
    if (row_ == rows_ && col_ == cols_) wroteLastCell_ = true;
    cells_[index(row_, col_)] = std::move(ch);
    if (col_ < cols_) ++col_;
    else pendingWrap_ = true;
}

bool TermModel::feed(std::string_view bytes) {
    run(bytes, false);
    return error_.empty();
}

std::size_t TermModel::feedWhole(std::string_view bytes) { return run(bytes, true); }

std::size_t TermModel::run(std::string_view bytes, bool wholeOnly) {
    // After an error the bytes count as taken, so a caller of feedWhole() has no remainder to keep
    // and feed again.
    if (!error_.empty()) return bytes.size();
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t start = i;
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1b) {
            const int r = escape(bytes, i);
            if (r == 1) continue;
            // escape() has already set the error for the cut sequence. Here it only means that
            // more bytes are needed, so it is cleared and the offset of the Esc returned; the
            // caller must pass the bytes from there again.
            if (r == 0 && wholeOnly) {
                error_.clear();
                return start;
            }
            return bytes.size();
        }
        ++i;
        switch (b) {
            case '\r': col_ = 1; pendingWrap_ = false; continue;
            case '\n': lineFeed(); pendingWrap_ = false; continue;
            case '\b': if (col_ > 1) --col_; pendingWrap_ = false; continue;
            // Stops are at columns 9, 17, 25 and so on: from column 1 or 8 the result is 9, from
            // column 73 it would be 81 and is held at 80.
            case '\t': col_ = std::min(cols_, (col_ - 1) / 8 * 8 + 9); continue;
            case 0x0f: case 0x18: continue;  // shift in (the G0 set), cancel
            default: break;
        }
        if (b < 0x20 || b == 0x7f) {
            error_ = "control byte " + std::to_string(b) + " at " + std::to_string(start);
            return bytes.size();
        }
        if (b >= 0x80 && b < 0xC0) {
            error_ = "stray UTF-8 byte at " + std::to_string(start);
            return bytes.size();
        }
        std::string ch(1, static_cast<char>(b));
        // The lead byte tells how many continuation bytes follow: 0xE2 asks for two, and all three
        // bytes go into one cell.
        const int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        for (int k = 0; k < more; ++k) {
            if (i >= bytes.size() && wholeOnly) return start;
            if (i >= bytes.size() || (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
                error_ = "cut UTF-8 character at " + std::to_string(start);
                return bytes.size();
            }
            ch += bytes[i++];
        }
        put(std::move(ch));
    }
    return i;
}

// `i` moves past the sequence before 1 is returned, which run() relies on to go on; `at` keeps the
// Esc's offset for the messages.
int TermModel::escape(std::string_view bytes, std::size_t& i) {
    const std::size_t at = i;
    auto fail = [&](const std::string& what) {
        error_ = what + " at " + std::to_string(at);
        return -1;
    };
    auto cut = [&](const std::string& what) {
        fail(what);
        return 0;
    };
    if (i + 1 >= bytes.size()) return cut("lone Esc");
    const char kind = bytes[i + 1];
    if (kind == '(') {
        if (i + 2 >= bytes.size()) return cut("character set");
        if (bytes[i + 2] != 'B') return fail("character set");
        i += 3;
        return 1;
    }
    if (kind != '[') return fail(std::string("Esc ") + kind);
    std::size_t j = i + 2;
    const bool privateMode = j < bytes.size() && bytes[j] == '?';
    if (privateMode) ++j;
    const std::size_t paramsFrom = j;
    std::vector<int> n;  // the parameters; an empty one is 0
    int value = 0;
    bool any = false;
    for (; j < bytes.size(); ++j) {
        const char c = bytes[j];
        if (c >= '0' && c <= '9') {
            // The cap keeps a long run of digits from overflowing int, also when the value is
            // later added to the row or column.
            value = std::min(value * 10 + (c - '0'), 100000);
            any = true;
        } else if (c == ';') {
            n.push_back(value);
            value = 0;
            any = true;
        } else {
            break;
        }
    }
    // `any` tells no parameters from an empty one: "H" gives an empty list, ";5H" gives 0 and 5.
    // arg() turns the 0 into its fallback, so the latter goes to row 1, column 5.
    if (any) n.push_back(value);
    if (j >= bytes.size()) return cut("cut control sequence");
    const std::string p(bytes.substr(paramsFrom, j - paramsFrom));
    const char f = bytes[j];
    i = j + 1;
    auto arg = [&](std::size_t k, int fallback) { return k < n.size() && n[k] != 0 ? n[k] : fallback; };
    auto clampRow = [&](int v) { return std::max(1, std::min(rows_, v)); };
    auto clampCol = [&](int v) { return std::max(1, std::min(cols_, v)); };
    const std::string shown = (privateMode ? "?" : "") + p + f;
    // After a cursor move the next character belongs at the new position, not on the next row.
    // Showing or hiding the cursor leaves a waiting wrap in place.
    if (f != 'h' && f != 'l') pendingWrap_ = false;
    if (privateMode) {
        if ((f == 'h' || f == 'l') && p == "25") {
            cursorVisible_ = f == 'h';
            return 1;
        }
        return fail("unknown sequence " + shown);
    }
    switch (f) {
        case 'H': case 'f': row_ = clampRow(arg(0, 1)); col_ = clampCol(arg(1, 1)); return 1;
        case 'A': row_ = clampRow(row_ - arg(0, 1)); return 1;
        case 'B': row_ = clampRow(row_ + arg(0, 1)); return 1;
        case 'C': col_ = clampCol(col_ + arg(0, 1)); return 1;
        case 'D': col_ = clampCol(col_ - arg(0, 1)); return 1;
        case 'G': col_ = clampCol(arg(0, 1)); return 1;
        case 'd': row_ = clampRow(arg(0, 1)); return 1;
        case 'K': {
            const int mode = n.empty() ? 0 : n[0];
            if (mode > 2) break;
            // The cursor's own cell is erased in all three modes: 0 runs from it to the end, 1
            // from the start to it, 2 over the whole row.
            blank(row_, mode == 0 ? col_ : 1, mode == 1 ? col_ : cols_);
            return 1;
        }
        case 'J': {
            const int mode = n.empty() ? 0 : n[0];
            if (mode == 2) {
                std::fill(cells_.begin(), cells_.end(), " ");
                return 1;
            }
            if (mode == 0) {
                blank(row_, col_, cols_);
                for (int r = row_ + 1; r <= rows_; ++r) blank(r, 1, cols_);
                return 1;
            }
            break;
        }
        // Colours and attributes are accepted but not kept, since cells hold characters only.
        case 'm': return 1;
        default: break;
    }
    return fail("unknown sequence " + shown);
}

std::string TermModel::rowText(int row) const {
    int end = cols_;
    while (end > 0 && cell(row, end) == " ") --end;
    std::string s;
    for (int c = 1; c <= end; ++c) s += cell(row, c);
    return s;
}

std::string TermModel::text(int count) const {
    std::string s;
    for (int r = 1; r <= std::min(count, rows_); ++r) s += rowText(r) + "\n";
    return s;
}

}  // namespace qzv::testing
