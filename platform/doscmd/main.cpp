// doscmd: the command interpreter of the platform. `doscmd /C LINE` runs one line.
#include <csignal>
#include <cstdio>
#include <string_view>

#include "interpreter.hpp"
#include "qzvplatform.hpp"
#include "vocabulary/about.hpp"

namespace {

constexpr std::string_view kHelp =
    "usage: doscmd /C LINE\n"
    "Runs one DOS command line: COPY and DEL itself, other programs from\n"
    "beside it and along PATH; drive letters are the folders DOSDRIVE_A to\n"
    "DOSDRIVE_Z name. See doscmd(1).\n";

}  // namespace

int main(int argc, char** argv) {
    // "doscmd --help" and "doscmd --version": any other line with one word is a usage error.
    if (qzv::answerAbout(argc, argv, "doscmd", kHelp)) return 0;
    // A file-size limit makes a write fail with EFBIG (reported as a full
    // disk) rather than kill the interpreter in the middle of a copy.
    std::signal(SIGXFSZ, SIG_IGN);
    qzv::platform::installSignalHandling(qzv::doscmd::removePartialCopy);
    if (argc != 3 || !qzv::platform::equalsIgnoreCase(argv[1], "/C")) {
        std::fputs("usage: doscmd /C LINE\n", stderr);
        qzv::platform::pauseAfterFailure();
        return 2;
    }
    // A failure it reported itself waits for a key on a terminal, so that the
    // message is read before the caller's screen comes back.
    const qzv::doscmd::LineEnd end = qzv::doscmd::runLine(argv[2]);
    if (end.status != 0 && end.ownFailure) qzv::platform::pauseAfterFailure();
    return end.status;
}
