// A small model of a terminal, enough to replay the program's frames: UTF-8
// text, cursor moves (CUP, CUU, CUD, CUF, CUB, CHA, VPA, CR, LF, BS), erase of a
// line's end and of the screen. Anything else it does not know fails the replay,
// so a frame that relies on an unknown sequence is caught.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qzv::testing {

class VtModel {
public:
    static constexpr int kRows = 25, kCols = 80;

    VtModel() { erase(); }

    // Replays `bytes`; false (with `error` set) on a sequence the model does not know.
    bool feed(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b) {
                if (!escape(bytes, i)) return false;
                continue;
            }
            ++i;
            if (b == '\r') { col = 1; continue; }
            if (b == '\b') { if (col > 1) --col; pendingWrap = false; continue; }
            if (b == '\n') { if (row < kRows) ++row; else { error = "scrolled"; return false; } continue; }
            if (b == 0x0f || b == 0x18) continue;  // shift in, cancel
            if (b < 0x20) { error = "control byte " + std::to_string(b); return false; }
            // One UTF-8 character.
            std::string ch(1, static_cast<char>(b));
            int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            while (more-- > 0 && i < bytes.size()) ch += bytes[i++];
            put(ch);
        }
        return true;
    }

    // Row `r` as text, trailing blanks removed.
    std::string rowText(int r) const {
        std::string s;
        int end = kCols;
        while (end > 0 && cells[r - 1][end - 1] == " ") --end;
        for (int c = 0; c < end; ++c) s += cells[r - 1][c];
        return s;
    }

    std::array<std::array<std::string, kCols>, kRows> cells;
    int row = 1, col = 1;
    bool pendingWrap = false;
    bool cursorVisible = true;
    bool wroteLastCell = false;  // row 25, column 80 was written
    std::string error;

private:
    void erase() {
        for (auto& r : cells) r.fill(" ");
    }
    void put(const std::string& ch) {
        if (pendingWrap) {
            col = 1;
            if (row < kRows) ++row;
            pendingWrap = false;
        }
        if (row == kRows && col == kCols) wroteLastCell = true;
        cells[row - 1][col - 1] = ch;
        if (col < kCols) ++col;
        else pendingWrap = true;
    }
    static int param(const std::string& p, int index, int fallback) {
        int n = 0, k = 0;
        std::string cur;
        for (std::size_t i = 0; i <= p.size(); ++i) {
            if (i == p.size() || p[i] == ';') {
                if (k == index) return cur.empty() ? fallback : std::stoi(cur);
                ++k;
                cur.clear();
            } else {
                cur += p[i];
            }
        }
        (void)n;
        return fallback;
    }
    bool escape(std::string_view bytes, std::size_t& i) {
        if (i + 1 >= bytes.size()) { error = "lone Esc"; return false; }
        const char kind = bytes[i + 1];
        if (kind == '(') { i += 3; return true; }  // character set designation
        if (kind != '[') { error = std::string("Esc ") + kind; return false; }
        std::size_t j = i + 2;
        std::string p;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' || bytes[j] == '?')) p += bytes[j++];
        if (j >= bytes.size()) { error = "cut CSI"; return false; }
        const char f = bytes[j];
        i = j + 1;
        pendingWrap = false;
        auto clampRow = [](int v) { return v < 1 ? 1 : v > kRows ? kRows : v; };
        auto clampCol = [](int v) { return v < 1 ? 1 : v > kCols ? kCols : v; };
        switch (f) {
            case 'H': row = clampRow(param(p, 0, 1)); col = clampCol(param(p, 1, 1)); return true;
            case 'A': row = clampRow(row - param(p, 0, 1)); return true;
            case 'B': row = clampRow(row + param(p, 0, 1)); return true;
            case 'C': col = clampCol(col + param(p, 0, 1)); return true;
            case 'D': col = clampCol(col - param(p, 0, 1)); return true;
            case 'G': col = clampCol(param(p, 0, 1)); return true;
            case 'd': row = clampRow(param(p, 0, 1)); return true;
            case 'K':
                if (!p.empty()) break;
                for (int c = col; c <= kCols; ++c) cells[row - 1][c - 1] = " ";
                return true;
            case 'J':
                if (p != "2") break;
                erase();
                return true;
            case 'm': return true;
            case 'h': case 'l':
                if (p == "?25") { cursorVisible = f == 'h'; return true; }
                break;
            default: break;
        }
        error = "unknown CSI " + p + f;
        return false;
    }
};

}  // namespace qzv::testing
