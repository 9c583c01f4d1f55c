// The soak run: many moves through the real qzv on an 80x25 pseudo-terminal,
// an action every few moves, with a trivial interpreter (/bin/echo) as
// COMSPEC. Prints qzv's open descriptors, child processes and resident memory
// after the first thousand moves and at the end, and fails if they differ.
//
// Usage: qzv_soak [MOVES]   (at least MOVES, in whole cycles; default 100000)
// Run by hand, never by the tests: build/bench/qzv_soak.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pty_session.hpp"

using namespace qzvfaults;

namespace {

struct Figures {
    long fds = 0, children = 0, rssKb = 0;
};

long countEntries(const std::string& dir) {
    long n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

Figures measure(pid_t pid) {
    Figures f;
    const std::string proc = "/proc/" + std::to_string(pid);
    f.fds = countEntries(proc + "/fd");
    // Children of every thread (qzv has one).
    if (DIR* d = opendir((proc + "/task").c_str())) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::istringstream kids(readText(proc + "/task/" + e->d_name + "/children"));
            for (long k; kids >> k;) ++f.children;
        }
        closedir(d);
    }
    std::istringstream status(readText(proc + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) f.rssKb = std::atol(line.c_str() + 6);
    return f;
}

void print(const char* when, long moves, const Figures& f) {
    std::printf("%-6s %7ld moves: %3ld open descriptors, %ld child processes, VmRSS %ld kB\n", when, moves, f.fds,
                f.children, f.rssKb);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const long total = argc > 1 ? std::atol(argv[1]) : 100000;
    if (total < 1000) {
        std::fprintf(stderr, "usage: qzv_soak [MOVES >= 1000]\n");
        return 2;
    }
    TempDir dir;
    PtyOptions o;
    o.env = baseEnv({"COMSPEC=/bin/echo"});
    o.cwd = dir.path.string();
    PtySession s(o);

    // From page 1: page 2, READ, a release, back; page 3, PRINT, a release,
    // back; page 4, COPY to B:, a release, back to page 1; the general help.
    // Fourteen moves, four of them actions, and page 1 again.
    const std::string cycle = "trabtpdbtc1fbh";
    const std::string opening = "2i ";  // main menu, how-to, page 1
    s.send(opening);
    long moves = static_cast<long>(opening.size());
    if (!s.waitForScreen("browse-page-1", 20000)) {
        std::fprintf(stderr, "qzv_soak: page 1 did not come\n");
        return 1;
    }

    // The interpreter, echo, writes "/C LINE" for each command line. A cycle
    // is over when its six lines have run and page 1 stands again: every key
    // sent so far has then been taken.
    long linesWanted = 0, linesSeen = 0;
    std::size_t scanned = 0;
    auto finishCycle = [&] {
        linesWanted += 6;
        const bool ok = s.waitFor(
            [&] {
                for (std::size_t at; (at = s.output().find("/C ", scanned)) != std::string::npos; scanned = at + 3)
                    ++linesSeen;
                scanned = std::max(scanned, s.output().size() > 2 ? s.output().size() - 2 : 0);
                return linesSeen >= linesWanted && s.screen().text() == golden("browse-page-1");
            },
            60000);
        scanned -= std::min(scanned, s.dropOutput());
        if (!ok || s.exitStatus()) {
            std::fprintf(stderr, "qzv_soak: lost at move %ld\n%s", moves, s.screen().text().c_str());
            return false;
        }
        return true;
    };

    Figures first;
    bool measured = false;
    while (moves < total) {
        s.send(cycle);
        moves += static_cast<long>(cycle.size());
        if (!finishCycle()) return 1;
        if (!measured && moves >= 1000) {
            s.pump(200);
            first = measure(s.pid());
            print("first", moves, first);
            measured = true;
        }
    }
    s.pump(200);
    const Figures last = measure(s.pid());
    print("end", moves, last);
    const bool same = last.fds == first.fds && last.children == first.children && last.rssKb == first.rssKb;
    std::printf("%s\n", same ? "the same at the end as after the first thousand moves"
                             : "DIFFERENT at the end from after the first thousand moves");
    s.send("q");
    s.waitExit(10000);
    return same ? 0 : 1;
}
