// qzv-web's command line: every setting of the server, with its default.
#pragma once

#include "protocol.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qzvweb {

// Auto: namespaces as root, else bubblewrap where it runs, else none.
enum class Sandbox { Auto, Namespaces, Bwrap, None };

struct Options {
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = 8080;
    std::string kit;            // the kit every session gets a copy of
    std::string qzv;            // the browser program
    std::string page;           // the folder of the page's files
    std::string work;           // the sessions' folders are made here; empty: by the port
    int sessions = 0;           // the most at once; 0: from the machine's size
    int idleSeconds = 900;      // no key for this long ends a session
    int keepSeconds = 600;      // a session's files stay downloadable this long after it (at most idleSeconds)
    int heartbeatSeconds = 30;  // a ping when the socket is this quiet; no answer in as long again ends it
    std::size_t maxMessage = protocol::kDefaultMaxMessage;
    std::vector<std::string> origins;  // Origins taken besides the listening address's own (--origin, repeatable)
    Sandbox sandbox = Sandbox::Auto;
    std::string user = "qzv-web";  // run as, when started as root
    std::uint32_t uidBase = 2000000000;  // as root: each session, the first free ID from here on; 0: as `user`
    std::uint64_t memoryMiB = 512;   // RLIMIT_AS of every process of a session; 0: none
    std::uint64_t fileMiB = 16;      // RLIMIT_FSIZE
    std::uint64_t cpuSeconds = 120;  // RLIMIT_CPU, per process
    std::uint64_t processes = 48;    // RLIMIT_NPROC of the session's own user ID
    std::string cups;                // the scheduler's socket; empty: a print service of the server's own; "off": no printing
    std::string printService;        // the script that runs that print service
    std::string ppd;                 // the model of each session's queue
    std::string printDevice = "keep:";  // each session's queue prints to this URI followed by its folder
    std::uint64_t spaceMiB = 32;     // what a session's printed and copied files may take, in all
    int perAddress = 32;             // open connections from one client address; 0: no limit (behind a proxy)
    std::uint64_t printJobs = 4;     // a session's print jobs under way at once
};

// Reads argv into options; on a bad or unknown option, or --help, prints to
// stderr or stdout and gives the exit status to leave with.
struct Parsed {
    Options options;
    std::optional<int> exitNow;
};
Parsed parseOptions(int argc, char** argv);

// How long a session's files stay after it ends: --keep, at most --idle.
int keepSeconds(const Options& options);

// The default session cap for this machine: a few per core, bounded by memory.
int defaultSessions();

}  // namespace qzvweb
