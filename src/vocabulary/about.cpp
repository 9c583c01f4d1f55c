// --help and --version, answered alike by every program of the kit.
#include "vocabulary/about.hpp"

#include <unistd.h>

#include <string>

#include "vocabulary/descriptors.hpp"

namespace qzv {

std::string_view kitVersion() { return QZV_VERSION; }

bool answerAbout(int argc, char** argv, std::string_view program, std::string_view help) {
    if (argc != 2) return false;
    const std::string_view arg = argv[1];
    std::string text;
    if (arg == "--help") {
        text = help;
    } else if (arg == "--version") {
        text = std::string(program) + " (qzv) " + std::string(kitVersion()) + "\n";
    } else {
        return false;
    }
    writeAll(STDOUT_FILENO, text);
    return true;
}

}  // namespace qzv
