// qzv_slidebench SLIDE PICTURE [RUNS]: the time from slide's start to its
// first picture on the screen (the picture's last byte read by the
// terminal), in characters and in pixels, with the terminal answering its
// questions at once, not at all, or not asked. Medians and least of RUNS
// runs (default 25), interleaved case by case.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scripted_terminal.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Case {
    const char* name;
    std::vector<std::string> env;  // besides the common ones
    std::string first, rest;       // the answers to the first and second batch
    bool pixelSize;                // the terminal's size holds its pixels
    std::string begins, ends;      // the first picture: where it starts, how it ends
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qzv_slidebench SLIDE PICTURE [RUNS]\n");
        return 2;
    }
    const std::string slide = fs::absolute(argv[1]).string();
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 25;
    std::string tmpl = (fs::temp_directory_path() / "slidebench-XXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    fs::copy_file(argv[2], dir / "pic1.tif");

    const std::string sixel = "\x1b[?63;1;2;4;6;9;15;22c";
    const std::string plain = "\x1b[?62;22c";
    const std::string chars = "\x1b[25;1H";  // the last row of a character picture
    const std::string image = "\x1b\\\x1b[0m";  // a sixel or kitty picture's end, then the colours reset
    const std::vector<Case> cases = {
        {"characters, inside tmux (nothing asked)", {"TMUX=/tmp/x,1,0"}, "", "", true, chars, "\x1b[0m"},
        {"characters, terminal answers: no pixels", {}, plain, plain, true, chars, "\x1b[0m"},
        {"characters, silent terminal (100 ms)", {}, "", "", true, chars, "\x1b[0m"},
        {"sixel, terminal answers, cell size asked", {}, sixel, "\x1b[6;14;8t" + sixel, false, "\x1bP", image},
        {"sixel forced, size known (nothing asked)", {"SLIDE_GRAPHICS=sixel"}, "", "", true, "\x1bP", image},
        {"kitty, terminal answers", {}, plain, "\x1b_Gi=31;OK\x1b\\" + plain, true, "\x1b_G", image},
    };
    std::vector<std::vector<double>> times(cases.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LC_ALL=C.UTF-8",
                                            "SLIDE_SECONDS=60"};
            env.insert(env.end(), c.env.begin(), c.env.end());
            const auto start = Clock::now();
            slidetest::ScriptedTerminal term({slide, "pic"}, dir, env, 25, 80, c.pixelSize ? 8 : 0,
                                             c.pixelSize ? 14 : 0);
            // Answers each question batch once, as it comes.
            std::size_t asked = 0;
            term.answer = [&](const std::string& out) {
                std::string reply;
                std::size_t n = 0;
                for (std::size_t at = out.find("\x1b[c"); at != std::string::npos; at = out.find("\x1b[c", at + 1)) ++n;
                for (; asked < n; ++asked) reply += asked == 0 ? c.first : c.rest;
                return reply;
            };
            const bool shown = term.runUntil([&](const std::string& out) {
                const std::size_t at = out.find(c.begins);
                return at != std::string::npos && out.find(c.ends, at) != std::string::npos;
            });
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (shown) times[k].push_back(ms);
            term.send("\x1b");
            term.exit();
        }
    }
    fs::remove_all(dir);

    std::printf("slide: start to the first picture on the screen (ms, %d runs, 640x350 picture, 80x25)\n", runs);
    std::printf("%-44s %8s %8s\n", "case", "median", "least");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& t = times[k];
        std::printf("%-44s %8.2f %8.2f%s\n", cases[k].name, median(t), t.empty() ? -1 : *std::min_element(t.begin(), t.end()),
                    static_cast<int>(t.size()) == runs ? "" : "  (some runs showed nothing)");
    }
    return 0;
}
