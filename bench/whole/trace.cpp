// Reading an strace log: the writes to a terminal and the programs started.
#include "trace.hpp"

#include <fstream>
#include <map>
#include <sstream>

namespace bench {

// Walks the log line by line and turns each matching call into an event. A write counts as soon as
// its line starts, whatever its result; an exec must return 0, so a split one waits in pendingExec
// until the same process resumes it. Events follow log order, except that a split exec is added at
// its resumption with its earlier start time, so wallMs may step back.
std::vector<TraceEvent> readTrace(const std::string& file) {
    std::vector<TraceEvent> events;
    std::map<long, TraceEvent> pendingExec;  // by process: an exec not yet returned
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // "PID SECONDS.MICROS call(arguments) = result", or split in two:
        // "... call(arguments <unfinished ...>" and "... <... call resumed>) = result".
        std::istringstream fields(line);
        long pid = 0;
        double seconds = 0;
        if (!(fields >> pid >> seconds)) continue;
        std::string rest;
        std::getline(fields, rest);
        const std::size_t call = rest.find_first_not_of(' ');
        if (call == std::string::npos) continue;
        rest.erase(0, call);
        const double ms = seconds * 1e3;
        // A failed exec ends like " = -1 ENOENT (...)" and does not match.
        const bool returnsZero = rest.size() >= 4 && rest.compare(rest.size() - 4, 4, " = 0") == 0;
        if (rest.rfind("write(", 0) == 0 || rest.rfind("writev(", 0) == 0) {
            const std::size_t close = rest.find('>');
            // The path must open before the first '>', as in "write(1</dev/pts/3>, ...", so the
            // same text inside the written data does not count.
            if (rest.find("</dev/pts/") != std::string::npos && close != std::string::npos &&
                rest.find("</dev/pts/") < close)
                events.push_back({TraceEvent::Kind::Write, ms, {}});
        } else if (rest.rfind("execve(\"", 0) == 0) {
            const std::size_t end = rest.find('"', 8);
            // 8 is the length of "execve(\""; without a closing quote the path stays empty.
            TraceEvent exec{TraceEvent::Kind::Exec, ms, rest.substr(8, end == std::string::npos ? 0 : end - 8)};
            if (returnsZero) events.push_back(exec);
            else if (rest.find("<unfinished ...>") != std::string::npos) pendingExec[pid] = exec;
        } else if (rest.rfind("<... execve resumed>", 0) == 0) {
            auto it = pendingExec.find(pid);
            if (it != pendingExec.end() && returnsZero) events.push_back(it->second);
            // Erased on failure too, so no stale start is left for this process.
            if (it != pendingExec.end()) pendingExec.erase(it);
        }
    }
    return events;
}

}  // namespace bench
