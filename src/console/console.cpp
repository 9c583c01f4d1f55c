// The Console: the grid the screens draw on and the four operations they use.
#include "console/console.hpp"

#include "console/commands.hpp"
#include "vocabulary/cp437.hpp"

namespace qzv {

std::string Grid::rowText(int row) const {
    const auto& line = cells[row - 1];
    int end = kColumns;
    while (end > 0 && line[end - 1] == ' ') --end;
    std::string text;
    for (int c = 0; c < end; ++c) text += cp437::utf8(line[c]);
    return text;
}

void Console::clearScreen() {
    grid_.clear();
    cursorRow_ = 1;
    cursorColumn_ = 1;
}

void Console::writeAt(int row, int column, std::string_view text) {
    // Every placement of the program lies inside the screen; clip anyway, so a
    // wrong one can never write outside the grid.
    if (row < 1 || row > kRows) return;
    int c = column;
    for (char ch : text) {
        if (c >= 1 && c <= kColumns) grid_.cells[row - 1][c - 1] = static_cast<std::uint8_t>(ch);
        ++c;
    }
    cursorRow_ = row;
    cursorColumn_ = c > kColumns ? kColumns : c;
}

std::optional<int> Console::readChoice(std::string_view choices) {
    display_.keyWait(grid_);
    while (const std::optional<Key> key = keyboard_.nextKey()) {
        if (!key->hasChar) continue;
        const std::size_t at = choices.find(static_cast<char>(key->ch));
        if (at != std::string_view::npos) return static_cast<int>(at) + 1;
    }
    return std::nullopt;
}

bool Console::waitAnyKey() {
    display_.keyWait(grid_);
    return keyboard_.nextKey().has_value();
}

void Console::handOver() {
    display_.handOver(grid_, cursorRow_, cursorColumn_);
    keyboard_.handOver();
}

void Console::takeBack() {
    keyboard_.takeBack();
    display_.takeBack();
}

void runSequence(Console& console, CommandRunner& runner, const CommandSequence& sequence) {
    // The terminal goes back to the program however the sequence ends.
    struct HandOver {
        Console& console;
        explicit HandOver(Console& c) : console(c) { console.handOver(); }
        ~HandOver() { console.takeBack(); }
        HandOver(const HandOver&) = delete;
        HandOver& operator=(const HandOver&) = delete;
    } handOver(console);
    for (std::size_t i = 0; i < sequence.lines.size(); ++i) {
        const CommandOutcome outcome = runner.runCommand(sequence.lines[i]);
        if (i == 0 && sequence.guarded && !outcome.succeeded()) break;
    }
}

}  // namespace qzv
