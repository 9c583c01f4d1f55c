// In-process costs: decoding keys, building a frame from two grids, one move
// through the flow with in-memory ports.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/frame.hpp"
#include "memory_ports.hpp"
#include "screens/flow.hpp"
#include "vocabulary/keys.hpp"

namespace {

using qzv::Grid;
using qzv::Key;

// A mixed stream: typed text, xterm CSI keys with and without parameters,
// SS3 arrows, the Linux console's function keys, rxvt's endings, Esc Esc.
const std::string& mixedStream() {
    static const std::string s = [] {
        const std::string esc(1, static_cast<char>(qzv::kEsc));
        std::string one = "RTBqx12 ";
        one += esc + "[A" + esc + "[B" + esc + "[1;5C" + esc + "[3~";       // xterm
        one += esc + "OA" + esc + "OD" + esc + "O2P";                       // SS3
        one += esc + "[[A" + esc + "[[E";                                   // Linux console
        one += esc + "[23$" + esc + "[2^" + esc + "[7@" + esc + "[a";       // rxvt
        one += esc + esc + "[C" + "Hello, world";
        std::string all;
        while (all.size() < 64 * 1024) all += one;
        return all;
    }();
    return s;
}

void keyDecoding(benchmark::State& state) {
    const std::string& bytes = mixedStream();
    std::vector<Key> keys;
    keys.reserve(bytes.size());
    for (auto _ : state) {
        qzv::KeyDecoder decoder;
        keys.clear();
        for (char c : bytes) decoder.feed(static_cast<std::uint8_t>(c), keys);
        decoder.timeout(keys);
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(keyDecoding);

// The grids the program shows after `keys`, one per key wait.
std::vector<Grid> framesAfter(std::string_view keys) {
    qzv::testing::MemoryDisplay display;
    qzv::testing::ScriptKeyboard keyboard(keys);
    qzv::testing::RecordingRunner runner;
    qzv::Console console(display, keyboard);
    qzv::runProgram(console, runner);
    return display.frames;
}

// Frames: start screen, main menu, how-to, page 1, page 2, READ page 2.
const std::vector<Grid>& journey() {
    static const std::vector<Grid> frames = framesAfter("2I TR");
    return frames;
}

void frameDiff(benchmark::State& state, int from, int to) {
    const auto& f = journey();
    const qzv::FrameOptions options{qzv::Glyphs::utf8(), true};
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::optional<qzv::CursorPos> cursor = qzv::CursorPos{1, 1};
        std::string out = qzv::buildFrame(f[from], f[to], cursor, options);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(frameDiff, page1_to_page2, 3, 4);
BENCHMARK_CAPTURE(frameDiff, page2_to_read2, 4, 5);
BENCHMARK_CAPTURE(frameDiff, howto_to_page1, 2, 3);

void firstFrame(benchmark::State& state) {
    const Grid& start = journey()[0];
    const qzv::FrameOptions options{qzv::Glyphs::utf8(), true};
    for (auto _ : state) {
        std::optional<qzv::CursorPos> cursor;
        std::string out = qzv::buildFrame(std::nullopt, start, cursor, options);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(firstFrame);

void flowMove(benchmark::State& state) {
    qzv::testing::MemoryDisplay display;
    qzv::testing::RecordingRunner runner;
    // Page keys forever: through the five pages and back.
    qzv::testing::CyclingKeyboard keyboard("TTTTBBBB");
    qzv::Console console(display, keyboard);
    qzv::ProgramState programState;
    qzv::NextScreen screen{qzv::NextScreen::Id::BrowsePage, 1};
    for (auto _ : state) {
        screen = qzv::step(screen, console, runner, programState);
        display.frames.clear();
    }
}
BENCHMARK(flowMove);

}  // namespace

BENCHMARK_MAIN();
