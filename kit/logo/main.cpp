// kstlogo DIR COUNT [--ppm]: writes the logo pictures kstlogo1.tif to
// kstlogoCOUNT.tif into DIR (with --ppm, each also as a .ppm to look at).
// kstlogo --icon FILE: writes the emblem as a 32 x 32 icon (.ico).
// COUNT is the number of frames the build expects; another number is an
// error, so the build's list of pictures cannot drift from the sequence.
#include <cstdio>
#include <string>

#include "logo.hpp"

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--icon") {
        const std::string error = qzv::logo::writeIcon(argv[2], qzv::logo::emblemIcon(32));
        if (!error.empty()) std::fprintf(stderr, "kstlogo: %s\n", error.c_str());
        return error.empty() ? 0 : 1;
    }
    const bool ppm = argc == 4 && std::string(argv[3]) == "--ppm";
    if (argc != 3 && !ppm) {
        std::fprintf(stderr, "usage: kstlogo DIR COUNT [--ppm] | kstlogo --icon FILE\n");
        return 2;
    }
    const std::string dir = argv[1];
    const auto frames = qzv::logo::titleSequence();
    if (std::to_string(frames.size()) != argv[2]) {
        std::fprintf(stderr, "kstlogo: the sequence has %zu frames, not %s\n", frames.size(), argv[2]);
        return 2;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string base = dir + "/kstlogo" + std::to_string(i + 1);
        std::string error = qzv::logo::writeTiff(base + ".tif", frames[i]);
        if (error.empty() && ppm) error = qzv::logo::writePpm(base + ".ppm", frames[i]);
        if (!error.empty()) {
            std::fprintf(stderr, "kstlogo: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
