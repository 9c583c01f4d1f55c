// Writes the start screen as the floor programs paint it: the browser's first
// frame as a constant byte string, and its rows as UTF-8 text.
//
//   qzv_start_screen_tool OUTPUT.inc
#include <cstdio>
#include <string>

#include "console/console.hpp"
#include "console/frame.hpp"
#include "memory_ports.hpp"
#include "screens/flow.hpp"

namespace {

// `bytes` as a C string literal, every byte escaped.
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    char hex[8];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02x", b);
        out += hex;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qzv_start_screen_tool OUTPUT.inc\n");
        return 2;
    }
    // The start screen is the first grid shown; the keys then run out.
    qzv::testing::MemoryDisplay display;
    qzv::testing::ScriptKeyboard keyboard;
    qzv::testing::RecordingRunner runner;
    qzv::Console console(display, keyboard);
    qzv::runProgram(console, runner);
    if (display.frames.empty()) return 1;
    const qzv::Grid& start = display.frames.front();

    std::optional<qzv::CursorPos> cursor;
    std::string frame = "\x1b[?25l";  // cursor invisible
    frame += qzv::buildFrame(std::nullopt, start, cursor, {qzv::Glyphs::utf8(), true});

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    std::fprintf(out, "// Made by qzv_start_screen_tool: the start screen, painted in one frame.\n");
    std::fprintf(out, "static const char kStartFrame[] = %s;\n", literal(frame).c_str());
    std::fprintf(out, "static const char* const kStartRows[25] = {\n");
    for (int row = 1; row <= qzv::kRows; ++row) std::fprintf(out, "    %s,\n", literal(start.rowText(row)).c_str());
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
