// qzv: the press-kit browser. Runs the program on this process's terminal or
// streams; it takes no arguments of its own but --help and --version alone,
// and any others given are ignored.
#include "console/posix/interpreter.hpp"
#include "console/posix/session.hpp"
#include "screens/flow.hpp"
#include "vocabulary/about.hpp"

namespace {

constexpr std::string_view kHelp =
    "usage: qzv\n"
    "The QZV press kit: a full-screen 80x25 browser of 65 press releases,\n"
    "driven by single keys, run in a folder that holds the kit (prod.zip,\n"
    "show.zip). Keys may come from a pipe, one byte a key. See qzv(1).\n";

}  // namespace

int main(int argc, char** argv) {
    if (qzv::answerAbout(argc, argv, "qzv", kHelp)) return 0;
    if (!qzv::reserveStandardDescriptors()) return 1;
    qzv::Session session;
    qzv::InterpreterRunner commands(qzv::interpreterPath());
    return session.run([&](qzv::Console& console) { qzv::runProgram(console, commands); });
}
