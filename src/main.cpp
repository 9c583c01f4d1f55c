// qzv: the press-kit browser. Runs the program on this process's terminal or
// streams; it takes no arguments of its own, and any given are ignored.
#include "console/posix/interpreter.hpp"
#include "console/posix/session.hpp"
#include "screens/flow.hpp"

int main() {
    if (!qzv::reserveStandardDescriptors()) return 1;
    qzv::Session session;
    qzv::InterpreterRunner commands(qzv::interpreterPath());
    return session.run([&](qzv::Console& console) { qzv::runProgram(console, commands); });
}
