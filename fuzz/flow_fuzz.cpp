// Fuzzes the whole flow of screens: any key stream through the real screens,
// with a display that checks every frame and a runner that checks every
// command sequence. Each frame is also turned into terminal bytes the way the
// terminal display does it, and replayed on a terminal model, which must then
// show exactly the grid.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "cell_text.hpp"
#include "console/commands.hpp"
#include "console/console.hpp"
#include "console/frame.hpp"
#include "memory_ports.hpp"
#include "screens/flow.hpp"
#include "term_model.hpp"
#include "vocabulary/cp437.hpp"

namespace {

using namespace qzv;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "flow: %s\n", what.c_str());
    std::abort();
}

// The codes a screen may hold: printable ASCII and the box and square glyphs.
bool allowedCode(std::uint8_t c) {
    if (c >= 32 && c <= 126) return true;
    switch (c) {
        case 179: case 180: case 186: case 187: case 188: case 191: case 192: case 195:
        case 196: case 200: case 201: case 205: case 217: case 218: case 254:
            return true;
        default:
            return false;
    }
}

// Only rows 1 to 23 and columns 1 to 76 are ever written on.
void checkGrid(const Grid& grid, const char* when) {
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) {
            const std::uint8_t code = grid.at(r, c);
            if (!allowedCode(code))
                fault(std::string(when) + ": code " + std::to_string(code) + " at " + std::to_string(r) + "," +
                      std::to_string(c));
            if ((r > 23 || c > 76) && code != ' ')
                fault(std::string(when) + ": written outside the area at " + std::to_string(r) + "," +
                      std::to_string(c));
        }
}

// Every command sequence the program may run, whole.
std::set<std::vector<std::string>> programSequences() {
    std::set<std::vector<std::string>> s = {
        {"pkunzip show", "slide kstlogo", "del *.tif"},
        {"pkunzip prod -cm helpfile"},
        {"pkunzip prod -cm prinhelp"},
        {"pkunzip prod -cm copyhelp"},
    };
    for (const CatalogueItem& item : Catalogue) {
        const std::string m(item.member);
        s.insert({"pkunzip prod -cm " + m});
        s.insert({"pkunzip prod -p " + m});
        s.insert({"pkunzip prod " + m, "COPY " + m + " B:", "DEL " + m});
        s.insert({"pkunzip prod " + m, "COPY " + m + " C:", "DEL " + m});
    }
    return s;
}

const std::set<std::vector<std::string>> kSequences = programSequences();

// Lines of the sequence under way; a line that fails to start ends it early,
// and a copy whose extraction fails ends after it.
struct CheckingRunner final : CommandRunner {
    std::uint8_t failMask = 0;
    bool extractionsFail = false;
    unsigned started = 0;
    std::vector<std::string> sequence;
    bool cut = false;
    CommandOutcome runCommand(std::string_view line) override {
        if (failMask & (1u << (started++ % 8))) {
            cut = true;
            throw CommandStartFailure("cannot start the interpreter");
        }
        sequence.emplace_back(line);
        if (extractionsFail && sequence.size() == 1) return {1, 0};
        return {};
    }
    // The sequence has ended: it must be one of the program's, or the start of
    // one if a line failed to start, or a copy's extraction alone if it failed.
    void check() {
        auto it = kSequences.lower_bound(sequence);
        const bool whole = it != kSequences.end() && *it == sequence;
        const bool prefix = it != kSequences.end() && it->size() > sequence.size() &&
                            std::equal(sequence.begin(), sequence.end(), it->begin());
        const bool copy = !sequence.empty() && sequence[0].starts_with("pkunzip prod ") &&
                          !sequence[0].starts_with("pkunzip prod -");
        const bool rightLength = !extractionsFail || !copy ? whole : sequence.size() == 1 && prefix;
        if (!(rightLength || (cut && prefix))) {
            std::string all;
            for (const auto& l : sequence) all += "[" + l + "] ";
            fault("not a sequence of the program: " + all);
        }
        sequence.clear();
        cut = false;
    }
};

// A display that checks each frame and replays it as the terminal display
// would send it.
struct CheckingDisplay final : qzv::Display {
    FrameOptions options;
    CheckingRunner* runner = nullptr;
    std::optional<Grid> shown;
    std::optional<CursorPos> cursor;
    testing::TermModel vt;
    int keyWaits = 0, handOvers = 0, takeBacks = 0;
    bool quitted = false, ended = false;

    void send(const std::string& bytes, const char* when) {
        if (!options.lineFeedMovesDown && bytes.find('\n') != std::string::npos)
            fault(std::string(when) + ": a line feed with output processing on");
        if (!vt.feed(bytes)) fault(std::string(when) + ": the terminal model refused the frame: " + vt.error());
        if (vt.wroteLastCell()) fault(std::string(when) + ": wrote row 25, column 80");
        if (vt.scrolls() != 0) fault(std::string(when) + ": scrolled the screen");
    }
    void expectShown(const Grid& grid, const char* when) {
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                if (vt.cell(r, c) != cellText(grid.at(r, c), options.glyphs))
                    fault(std::string(when) + ": the terminal shows another cell at " + std::to_string(r) + "," +
                          std::to_string(c));
        if (cursor && !vt.pendingWrap() && (vt.row() != cursor->row || vt.col() != cursor->column))
            fault(std::string(when) + ": the cursor is not where the frame says");
    }
    void keyWait(const Grid& grid) override {
        ++keyWaits;
        checkGrid(grid, "frame");
        send(buildFrame(shown, grid, cursor, options), "frame");
        expectShown(grid, "frame");
        shown = grid;
    }
    void handOver(const Grid& grid, int row, int column) override {
        ++handOvers;
        checkGrid(grid, "hand-over");
        if (row < 1 || row > kRows || column < 1 || column > kColumns) fault("hand-over: cursor off the screen");
        std::string bytes = buildFrame(shown, grid, cursor, options);
        bytes += cursorMove(cursor, {row, column}, grid, options);
        send(bytes, "hand-over");
        cursor = CursorPos{row, column};
        expectShown(grid, "hand-over");
        // The command lines write on the terminal: nothing of it is known now.
        shown.reset();
        cursor.reset();
        vt.feed("\x1b[2J\x1b[HC:\\>pkunzip prod -cm spring1");
    }
    void takeBack() override {
        ++takeBacks;
        if (takeBacks != handOvers) fault("take-back without a hand-over");
        runner->check();
    }
    void quit(const Grid& grid) override {
        quitted = true;
        if (!(grid == Grid{})) fault("the screen is not cleared at the end");
    }
    void endOfInput() override { ended = true; }
};

}  // namespace

// Input: one byte of options (bit 0: ASCII glyphs, bit 1: line feeds move
// down, bit 2: the first line of every sequence ends with status 1), one
// byte of which command starts fail (bit n: the starts n, n + 8,
// ...), then the keys: each byte a character key, except 0xFF, which is a key
// without a character (an arrow, a function key).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    CheckingRunner runner;
    runner.failMask = data[1];
    runner.extractionsFail = (data[0] & 4) != 0;
    CheckingDisplay display;
    display.runner = &runner;
    display.options.glyphs = (data[0] & 1) ? Glyphs::ascii() : Glyphs::utf8();
    display.options.lineFeedMovesDown = (data[0] & 2) != 0;
    testing::ScriptKeyboard keyboard;
    for (std::size_t i = 2; i < size; ++i)
        keyboard.press(data[i] == 0xFF ? Key::noCharacter() : Key::character(data[i]));

    Console console(display, keyboard);
    runProgram(console, runner);
    if (display.quitted == display.ended) fault("the program must end once: by Q or at the end of the keys");
    if (display.handOvers != display.takeBacks) fault("a hand-over was never taken back");
    // Every key wait takes at least one key, except the one at the end of the keys.
    if (display.keyWaits > static_cast<int>(size - 2) + 1) fault("a frame without a key");
    if (display.keyWaits == 0) fault("no frame at all");
    return 0;
}
