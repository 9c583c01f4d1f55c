// --help and --version, answered alike by every program of the kit.
#pragma once

#include <string_view>

namespace qzv {

// The kit's version, as its packages and manual pages carry it.
std::string_view kitVersion();

// When the command line is exactly `PROGRAM --help` or `PROGRAM --version`:
// writes `help`, or "PROGRAM (qzv) VERSION", on standard output and gives
// true. Any other command line is left to the program.
bool answerAbout(int argc, char** argv, std::string_view program, std::string_view help);

}  // namespace qzv
