// The real command runner: the interpreter gets /C and the line as one argument.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/posix/interpreter.hpp"

namespace qzv {
namespace {

namespace fs = std::filesystem;

class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/qzv-runner-XXXXXX";
        dir = mkdtemp(name);
        log = dir / "log";
    }
    void TearDown() override { fs::remove_all(dir); }

    // A script interpreter that records its arguments, one per line, and the
    // standard signals (1 to 31; the C library keeps 32 and 33 for itself) it starts with ignored and blocked.
    fs::path recorder() {
        const fs::path p = dir / "interp";
        std::ofstream(p) << "#!/bin/sh\n"
                            "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"[$a]\"; done;\n"
                            "  for f in SigBlk SigIgn; do v=$(sed -n \"s/^$f:\\t//p\" /proc/$$/status);\n"
                            "    printf '%08x\\n' $((0x$v & 0x7fffffff)); done; } >> '" << log.string() << "'\n";
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    std::string logged() {
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir, log;
};

TEST_F(Runner, TheLineIsOneArgumentAfterSlashC) {
    InterpreterRunner runner(recorder());
    runner.runCommand("pkunzip prod -cm spring1");
    runner.runCommand("del *.tif");
    EXPECT_EQ(logged(),
              "argc=2\n[/C]\n[pkunzip prod -cm spring1]\n00000000\n00000000\n"
              "argc=2\n[/C]\n[del *.tif]\n00000000\n00000000\n");
}

// How the line ended comes back as it is: an exit status, or the signal that
// ended it; neither is a failure to start.
TEST_F(Runner, GivesTheOutcome) {
    struct Case {
        const char* script;
        int exitStatus;
        int signal;
    } cases[] = {
        {"exit 0", 0, 0},
        {"exit 7", 7, 0},
        {"kill -TERM $$", 0, SIGTERM},
        {"kill -KILL $$", 0, SIGKILL},
    };
    for (const Case& c : cases) {
        const fs::path p = dir / "ends";
        std::ofstream(p) << "#!/bin/sh\n" << c.script << "\n";
        fs::permissions(p, fs::perms::owner_all);
        InterpreterRunner runner(p);
        CommandOutcome outcome;
        ASSERT_NO_THROW(outcome = runner.runCommand("COPY spring1 B:")) << c.script;
        EXPECT_EQ(outcome.exitStatus, c.exitStatus) << c.script;
        EXPECT_EQ(outcome.signal, c.signal) << c.script;
        EXPECT_EQ(outcome.succeeded(), c.exitStatus == 0 && c.signal == 0) << c.script;
    }
}

TEST_F(Runner, AnInterpreterThatCannotStartIsAFailure) {
    const fs::path notExecutable = dir / "plain";
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    for (const fs::path& p : {dir / "missing", notExecutable, dir}) {
        InterpreterRunner runner(p);
        EXPECT_THROW(runner.runCommand("pkunzip show"), CommandStartFailure) << p;
    }
}

TEST(InterpreterPath, ComspecExactlyAsGivenElseBesideTheExecutable) {
    setenv("COMSPEC", "relative/dos cmd", 1);
    EXPECT_EQ(interpreterPath(), "relative/dos cmd");
    setenv("COMSPEC", "", 1);
    const std::string fallback = interpreterPath();
    unsetenv("COMSPEC");
    EXPECT_EQ(interpreterPath(), fallback);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(fallback, self.parent_path().string() + "/../libexec/qzv/doscmd");
}

}  // namespace
}  // namespace qzv
