// One million moves through the flow with in-memory ports, the peak resident
// memory printed after the first thousand moves and at the end: a program
// that leaves nothing behind a move shows the same figure twice.
//
//   qzv_million_moves [MOVES]     (default 1000000)
//
// Output, one line each: "moves N", "vmhwm_kib_after_1000 K",
// "vmhwm_kib_at_end K", the same for the exact resident set ("rss_kib_...")
// and for the peak, the larger of the two ("peak_kib_..."), "ns_per_move T",
// and "flat yes" or "flat no" (the two peaks equal).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/console.hpp"
#include "memory_ports.hpp"
#include "screens/flow.hpp"

namespace {

using qzv::Key;

// Keys in a cycle that passes through every screen: the logo show and both
// opening menus, the how-to screen, all five pages there and back, READ,
// PRINT and COPY (both drives) with their releases and help, the general help
// from a page and from the main menu, ignored keys, and Q, after which the
// loop starts the program again (x: Esc, z: a key without a character).
constexpr std::string_view kCycle =
    "1"           // start screen: the logo show (three command lines)
    "I"           // main menu: how-to
    "x"           // any key: browse page 1
    "zT"          // an ignored key; page 2
    "RAHB"        // READ page 2, release A, its help, back
    "PaB"         // PRINT page 2, release A, back
    "C1AB"        // copy mode, drive B, release A; the drive screen again: back to page 1
    "TC2Db"       // page 2, copy mode, drive C, release D; back to page 1
    "TTTTH"       // pages 2 to 5, general help from page 5
    "BBBBB"       // back through the pages to the main menu
    "H"           // general help from the main menu
    "Q"           // quit
    "2q";         // start screen again, no graphics; quit from the main menu

// The figure `field` ("VmHWM:", "Rss:") of a /proc file, in KiB; read into a
// buffer on the stack so that measuring allocates nothing.
long procKib(const char* path, const char* field) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[4096];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    const char* at = std::strstr(text, field);
    return at ? std::strtol(at + std::strlen(field), nullptr, 10) : -1;
}

// The peak resident set as the kernel counts it. Its counters are kept per
// CPU and summed lazily, so VmHWM may lag behind by the counter's batch (32
// pages), even below the present resident set; Rss from smaps_rollup walks
// the page tables and is exact. The peak is at least both.
struct Memory {
    long vmHwmKib;
    long exactRssKib;
    long peakKib() const { return vmHwmKib > exactRssKib ? vmHwmKib : exactRssKib; }
};

Memory memoryNow() {
    return {procKib("/proc/self/status", "VmHWM:"), procKib("/proc/self/smaps_rollup", "Rss:")};
}

}  // namespace

int main(int argc, char** argv) {
    const long moves = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    if (moves < 1000) {
        std::fprintf(stderr, "qzv_million_moves: at least 1000 moves\n");
        return 2;
    }
    qzv::testing::MemoryDisplay display;
    qzv::testing::RecordingRunner runner;
    qzv::testing::CyclingKeyboard keyboard(kCycle);
    qzv::Console console(display, keyboard);
    qzv::ProgramState state;
    qzv::NextScreen screen{qzv::NextScreen::Id::StartScreen};

    Memory afterThousand{};
    const auto start = std::chrono::steady_clock::now();
    for (long move = 1; move <= moves; ++move) {
        screen = qzv::step(screen, console, runner, state);
        if (screen.id == qzv::NextScreen::Id::Quit) {
            console.clearScreen();
            qzv::resetState(state);
            screen = {qzv::NextScreen::Id::StartScreen};
        }
        // The recording ports keep what they saw; only the latest move's is wanted.
        display.frames.clear();
        display.handOvers.clear();
        display.handOverCursor.clear();
        runner.lines.clear();
        if (move == 1000) afterThousand = memoryNow();
    }
    const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const Memory atEnd = memoryNow();
    std::printf("moves %ld\n", moves);
    std::printf("vmhwm_kib_after_1000 %ld\n", afterThousand.vmHwmKib);
    std::printf("vmhwm_kib_at_end %ld\n", atEnd.vmHwmKib);
    std::printf("rss_kib_after_1000 %ld\n", afterThousand.exactRssKib);
    std::printf("rss_kib_at_end %ld\n", atEnd.exactRssKib);
    std::printf("ns_per_move %.0f\n", ns / static_cast<double>(moves));
    std::printf("peak_kib_after_1000 %ld\n", afterThousand.peakKib());
    std::printf("peak_kib_at_end %ld\n", atEnd.peakKib());
    const bool flat = atEnd.exactRssKib > 0 && afterThousand.peakKib() == atEnd.peakKib();
    std::printf("flat %s\n", flat ? "yes" : "no");
    return 0;
}
