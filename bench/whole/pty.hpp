// Running a program on a pseudo-terminal of 80x25 and timing what it sends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// Monotonic and wall-clock time in milliseconds (the wall clock matches
// strace's time stamps).
double nowMs();
double wallMs();

// One key of a script: the bytes sent in one write, and whether the
// program is expected to answer it on the screen.
struct KeyStep {
    std::string label;
    std::string bytes;
    bool answers = true;
};

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=VALUE, the whole environment
    std::string cwd;
    std::vector<KeyStep> keys;
    KeyStep leave;  // the key that ends it
};

// What one run saw. Times in ms from the spawn (first frame) or from the
// key's write (keys, exit); -1 when it never came.
struct Run {
    bool ok = false;
    std::string error;
    double firstMs = -1;
    std::string first;  // the bytes of the first frame
    std::vector<double> keyMs;
    std::vector<std::string> keyBytes;
    std::vector<double> keySentWallMs;  // when each key was written
    double exitMs = -1;
    long peakKib = -1;  // the child's peak resident set, read before it exits
    std::vector<double> keySentMs;
};

// Runs `program` once on a fresh terminal: waits for its first frame, sends
// each key when the output has been quiet for `quietMs`, reads the peak
// memory of the process it started, sends the leaving key and waits for the
// end. With `wrap` (strace and its options), the program runs under it.
Run runOnPty(const Program& program, double quietMs, const std::vector<std::string>& wrap = {});

// The peak resident set of process `pid` in KiB: the larger of its VmHWM
// and its exact Rss (the kernel's per-CPU counters make VmHWM lag by up to
// 32 pages).
long peakKibOf(pid_t pid);

// Spawns argv (output to /dev/null) and gives the ms until it has ended.
double timeProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env);

}  // namespace bench
