// A model of a terminal, enough to replay the program's frames and check what
// they paint: a screen of `rows` x `cols` cells that knows the sequences qzv
// sends (UTF-8 text, CR, LF, BS, TAB, cursor moves CUP/HVP, CUU, CUD, CUF,
// CUB, CHA, VPA, erases of the line and the screen, SGR, cursor visibility,
// the G0 set, SI, CAN) and a scrolling terminal's autowrap. Any other
// sequence is an error, so a frame that relies on an unknown sequence, or
// arrives cut or mixed up, fails its replay.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qzv::testing {

class TermModel {
public:
    static constexpr int kRows = 25, kCols = 80;

    explicit TermModel(int rows = kRows, int cols = kCols);

    // Replays `bytes`; false, with error() set, at the first byte it cannot
    // take. After an error the model takes nothing more.
    bool feed(std::string_view bytes);
    // Replays what is whole of `bytes`, leaving a sequence or character cut
    // short at the end; the number of bytes taken (all of them after an error).
    std::size_t feedWhole(std::string_view bytes);

    // Cell (`row`, `col`), both from 1: the character shown there, " " if blank.
    const std::string& cell(int row, int col) const { return cells_[index(row, col)]; }
    std::string rowText(int row) const;  // trailing blanks removed
    // Rows 1 to `count` joined, each ending in a newline (a golden file's form).
    std::string text(int count = kRows) const;

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int row() const { return row_; }  // the cursor, from 1
    int col() const { return col_; }
    // The last column was written: the next character goes to the next row.
    bool pendingWrap() const { return pendingWrap_; }
    const std::string& error() const { return error_; }
    bool cursorVisible() const { return cursorVisible_; }
    int scrolls() const { return scrolls_; }               // rows scrolled off the top
    bool wroteLastCell() const { return wroteLastCell_; }  // bottom-right cell written

private:
    std::size_t index(int row, int col) const {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col - 1);
    }
    void blank(int row, int from, int to);
    void put(std::string ch);
    void lineFeed();
    // 1: taken; 0: cut short at the end of `bytes`; -1: an error.
    int escape(std::string_view bytes, std::size_t& i);
    std::size_t run(std::string_view bytes, bool wholeOnly);

    int rows_, cols_;
    std::vector<std::string> cells_;  // row by row
    int row_ = 1, col_ = 1;
    bool pendingWrap_ = false;
    bool cursorVisible_ = true;
    int scrolls_ = 0;
    bool wroteLastCell_ = false;
    std::string error_;
};

}  // namespace qzv::testing
