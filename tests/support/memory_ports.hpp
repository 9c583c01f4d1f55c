// In-memory ports for driving the real screens: scripted keys, recorded frames
// and recorded command lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/commands.hpp"
#include "console/ports.hpp"

namespace qzv::testing {

// Keys from a list; the input ends after the last one.
class ScriptKeyboard final : public Keyboard {
public:
    ScriptKeyboard() = default;
    explicit ScriptKeyboard(std::string_view chars) { type(chars); }
    void type(std::string_view chars) {
        for (char c : chars) keys.push_back(Key::character(static_cast<std::uint8_t>(c)));
    }
    void press(Key key) { keys.push_back(key); }
    std::optional<Key> nextKey() override {
        if (next >= keys.size()) return std::nullopt;
        return keys[next++];
    }
    std::vector<Key> keys;
    std::size_t next = 0;
};

// The same keys over and over, for runs of any length: in `cycle`, 'x' stands
// for Esc and 'z' for a key without a character.
class CyclingKeyboard final : public Keyboard {
public:
    explicit CyclingKeyboard(std::string_view cycle) : cycle_(cycle) {}
    std::optional<Key> nextKey() override {
        const char c = cycle_[next_];
        next_ = (next_ + 1) % cycle_.size();
        if (c == 'x') return Key::character(kEsc);
        if (c == 'z') return Key::noCharacter();
        return Key::character(static_cast<std::uint8_t>(c));
    }

private:
    std::string_view cycle_;
    std::size_t next_ = 0;
};

// Keeps every grid shown at a key wait; notes hand-overs and the end.
class MemoryDisplay final : public Display {
public:
    void keyWait(const Grid& grid) override { frames.push_back(grid); }
    void handOver(const Grid& grid, int row, int column) override {
        handOvers.push_back(grid);
        handOverCursor.push_back({row, column});
        ++events;
    }
    void takeBack() override { ++takeBacks; }
    void quit(const Grid& grid) override {
        quitGrid = grid;
        quitted = true;
    }
    void endOfInput() override { ended = true; }

    std::vector<Grid> frames;
    std::vector<Grid> handOvers;
    std::vector<std::pair<int, int>> handOverCursor;
    Grid quitGrid;
    int events = 0;
    int takeBacks = 0;
    bool quitted = false;
    bool ended = false;
};

// Records each line; optionally fails to start the interpreter, or gives a
// line an outcome other than success.
class RecordingRunner final : public CommandRunner {
public:
    CommandOutcome runCommand(std::string_view line) override {
        if (failWhen && failWhen(line)) throw CommandStartFailure("cannot start the interpreter");
        lines.emplace_back(line);
        return outcomeOf ? outcomeOf(line) : CommandOutcome{};
    }
    std::vector<std::string> lines;
    std::function<bool(std::string_view)> failWhen;
    std::function<CommandOutcome(std::string_view)> outcomeOf;
};

}  // namespace qzv::testing
