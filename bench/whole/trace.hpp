// Reading an strace log: the writes to a terminal and the programs started.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct TraceEvent {
    enum class Kind { Write, Exec } kind;
    double wallMs;     // when the call began
    std::string path;  // the program an exec started
};

// The write calls on a terminal (descriptors strace shows as /dev/pts/N) and
// the successful execs of a log made with strace -f -ttt -y -o FILE.
std::vector<TraceEvent> readTrace(const std::string& file);

}  // namespace bench
