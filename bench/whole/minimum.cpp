// The least bytes from one picture to the next, by dynamic programming over
// the rows: for each row and each place its tail may be erased from, the
// cost of its cells and moves, and where the cursor ends.
#include "minimum.hpp"

#include <algorithm>
#include <climits>

namespace bench {
namespace {

constexpr int kPending = kCols + 1;  // after the last column: the cursor waits to wrap
constexpr int kEraseLine = 3;        // ESC [ K
constexpr int kEraseScreen = 4;      // ESC [ 2 J (the cursor stays)
constexpr int kNever = INT_MAX / 4;

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// ESC [ n X, the parameter left out when it is 1.
int csi1(int n) { return 3 + (n == 1 ? 0 : digits(n)); }

// ESC [ r ; c H, either parameter left out when it is 1.
int cup(int r, int c) { return c == 1 ? csi1(r) : 4 + (r == 1 ? 0 : digits(r)) + digits(c); }

// One row of the next picture: its cells' byte counts and their running sums.
struct Row {
    std::array<int, kCols + 2> len{};     // 1-based
    std::array<int, kCols + 2> before{};  // before[c]: bytes of cells 1 .. c-1

    // Writing cells a .. b-1 again, as the next picture has them.
    int rewrite(int a, int b) const { return before[b] - before[a]; }

    // Along the row from column `a` (kPending: after the last) to `b`.
    int across(int a, int b) const {
        if (a == b) return 0;
        const int from = std::min(a, kCols);
        int best = csi1(b);  // CHA
        if (b > from) {
            best = std::min(best, csi1(b - from));                 // CUF
            if (a <= kCols) best = std::min(best, rewrite(a, b));  // the gap's cells again
        }
        if (b < from) {
            best = std::min(best, csi1(from - b));                 // CUB
            if (a <= kCols) best = std::min(best, from - b);       // BS each
        }
        if (b != from) {
            int fromFirst = b == 1 ? 0 : std::min({csi1(b - 1), rewrite(1, b), csi1(b)});
            best = std::min(best, 1 + fromFirst);  // CR, then on
        }
        return best;
    }
};

// From (r0, a) to (r, b), the target row being `row`.
int move(int r0, int a, int r, int b, const Row& row) {
    if (r0 == r) return row.across(a, b);
    int best = cup(r, b);
    const int dy = r - r0;
    std::array<int, 3> vertical{csi1(r), csi1(dy < 0 ? -dy : dy), kNever};  // VPA; CUD or CUU
    if (dy > 0 && a <= kCols) vertical[2] = dy;                               // LF each
    for (int v : vertical)
        if (v < kNever) best = std::min(best, v + row.across(a, b));  // the column stays
    return best;
}

// What one row costs when its tail is erased from column `erase` (0: not at
// all), from its first stop on, and where that leaves the cursor.
struct RowPlan {
    bool any = false;
    int firstStop = 0;
    int cost = 0;
    int exit = 0;
};

RowPlan planRow(const std::array<std::string, kCols>& was, const std::array<std::string, kCols>& now, const Row& row,
                int erase) {
    RowPlan plan;
    int pos = 0;
    auto stopAt = [&](int col) {
        if (!plan.any) {
            plan.any = true;
            plan.firstStop = col;
            pos = col;
        }
        plan.cost += row.across(pos, col);
        pos = col;
    };
    for (int c = 1; c <= kCols; ++c) {
        if (c == erase) {
            stopAt(c);
            plan.cost += kEraseLine;
        }
        const bool erased = erase != 0 && c >= erase;
        const bool target = erased ? now[c - 1] != " " : now[c - 1] != was[c - 1];
        if (!target) continue;
        stopAt(c);
        plan.cost += row.len[c];
        pos = c + 1;
    }
    plan.exit = pos;
    return plan;
}

// Paints the changes from `shown` to `next`, top to bottom.
int paint(const Picture& shown, const Picture& next, Start start) {
    // cost[c]: the least bytes so far with the cursor at column c of row `cursorRow`.
    std::array<int, kCols + 2> cost;
    cost.fill(kNever);
    int cursorRow = 0;  // 0: the start, before any row
    for (int r = 1; r <= kRows; ++r) {
        const auto& was = shown[r - 1];
        const auto& now = next[r - 1];
        int lastChanged = 0;
        for (int c = 1; c <= kCols; ++c)
            if (was[c - 1] != now[c - 1]) lastChanged = c;
        if (lastChanged == 0) continue;

        Row row;
        for (int c = 1; c <= kCols; ++c) {
            row.len[c] = static_cast<int>(now[c - 1].size());
            row.before[c + 1] = row.before[c] + row.len[c];
        }
        std::array<int, kCols + 2> after;
        after.fill(kNever);
        for (int erase = 0; erase <= lastChanged; ++erase) {
            const RowPlan plan = planRow(was, now, row, erase);
            if (!plan.any) continue;
            int enter = kNever;
            if (cursorRow == 0) {
                switch (start.kind) {
                    case Start::Kind::Free: enter = 0; break;
                    case Start::Kind::Unknown: enter = cup(r, plan.firstStop); break;
                    case Start::Kind::At: enter = move(start.row, start.col, r, plan.firstStop, row); break;
                }
            } else {
                for (int c = 1; c <= kPending; ++c)
                    if (cost[c] < kNever) enter = std::min(enter, cost[c] + move(cursorRow, c, r, plan.firstStop, row));
            }
            after[plan.exit] = std::min(after[plan.exit], enter + plan.cost);
        }
        cost = after;
        cursorRow = r;
    }
    if (cursorRow == 0) return 0;
    return *std::min_element(cost.begin(), cost.end());
}

Picture blankPicture() {
    Picture p;
    for (auto& row : p) row.fill(" ");
    return p;
}

}  // namespace

Picture pictureOf(const std::vector<std::string_view>& rows) {
    Picture p = blankPicture();
    for (std::size_t r = 0; r < rows.size() && r < kRows; ++r) {
        std::string_view text = rows[r];
        int c = 0;
        for (std::size_t i = 0; i < text.size() && c < kCols;) {
            const auto b = static_cast<unsigned char>(text[i]);
            const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            p[r][c++] = std::string(text.substr(i, n));
            i += n;
        }
    }
    return p;
}

std::size_t minimumDiff(const Picture& shown, const Picture& next, Start start) {
    static const Picture blank = blankPicture();
    const int diff = paint(shown, next, start);
    const int repaint = kEraseScreen + paint(blank, next, start);
    return static_cast<std::size_t>(std::min(diff, repaint));
}

std::size_t minimumFirstFrame(const Picture& next) {
    static const Picture blank = blankPicture();
    return static_cast<std::size_t>(kEraseScreen + paint(blank, next, Start::unknown()));
}

}  // namespace bench
