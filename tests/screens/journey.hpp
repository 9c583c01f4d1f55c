// Runs the real program on scripted keys with in-memory ports.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "memory_ports.hpp"
#include "screens/flow.hpp"

namespace qzv::testing {

struct Journey {
    MemoryDisplay display;
    ScriptKeyboard keys;
    RecordingRunner commands;

    explicit Journey(std::string_view script) : keys(script) {}
    Journey& run() {
        Console console(display, keys);
        runProgram(console, commands);
        return *this;
    }
    const Grid& last() const { return display.frames.back(); }
};

// The screen as 25 lines of text, as the golden files hold it.
inline std::string screenText(const Grid& grid) {
    std::string s;
    for (int r = 1; r <= kRows; ++r) s += grid.rowText(r) + "\n";
    return s;
}

inline std::string golden(const std::string& name) {
    std::ifstream in(std::string(QZV_GOLDEN_DIR) + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Keys from the start to browse page `page`.
inline std::string toBrowsePage(int page) { return "2i " + std::string(static_cast<std::size_t>(page - 1), 't'); }

}  // namespace qzv::testing
