// doscmd: the command interpreter of the platform. `doscmd /C LINE` runs one line.
#include <csignal>
#include <cstdio>
#include <string_view>

#include "interpreter.hpp"
#include "qzvplatform.hpp"

int main(int argc, char** argv) {
    // A file-size limit makes a write fail with EFBIG (reported as a full
    // disk) rather than kill the interpreter in the middle of a copy.
    std::signal(SIGXFSZ, SIG_IGN);
    qzv::platform::installSignalHandling(qzv::doscmd::removePartialCopy);
    if (argc != 3 || !qzv::platform::equalsIgnoreCase(argv[1], "/C")) {
        std::fputs("usage: doscmd /C LINE\n", stderr);
        return 2;
    }
    return qzv::doscmd::runLine(argv[2]);
}
