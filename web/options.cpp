// qzv-web's command line.
#include "options.hpp"

#include "vocabulary/process.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace qzvweb {
namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: qzv-web [--listen ADDRESS:PORT] [--kit DIR] [--sessions N] [--idle SECONDS] [--keep SECONDS]\n"
    "               [--heartbeat SECONDS] [--max-message BYTES] [--origin URL]\n"
    "               [--sandbox auto|namespaces|bwrap|none] [--user NAME] [--uid-base N]\n"
    "               [--memory MIB] [--file-size MIB] [--cpu SECONDS] [--processes N]\n"
    "               [--cups SOCKET] [--ppd FILE] [--print-device URI]\n"
    "               [--space MIB] [--print-jobs N] [--per-address N]\n"
    "               [--work DIR] [--qzv PROGRAM] [--page DIR]\n"
    "       qzv-web --help | --version\n";

template <typename T>
bool toNumber(std::string_view text, T& out, T least) {
    // The number is read into a local first, so `out` keeps its old value when the text is bad.
    T value{};
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12x" stops before its end and is refused, as are an
    // empty text and a value too large for T. from_chars takes no leading blank or "+" either.
    if (err != std::errc{} || end != text.data() + text.size() || value < least) return false;
    out = value;
    return true;
}

fs::path exeDir() {
    const std::string here = qzv::executableDirectory();
    // Without a known program folder, the default paths are built from the current directory.
    return here.empty() ? fs::current_path() : fs::path(here);
}

// The first of `candidates` that exists, else the first.
std::string firstThere(std::initializer_list<fs::path> candidates) {
    for (const auto& c : candidates)
        if (fs::exists(c)) return c.lexically_normal().string();
    // The list must not be empty, as its first entry is read here without a test. A path that does
    // not exist can be returned.
    return candidates.begin()->lexically_normal().string();
}

// Every option: its name and how its value is set (false: a bad value). The
// one list of names, so an unknown option is told before any value is taken.
struct OptionRule {
    std::string_view name;
    // A plain function pointer is enough because the lambdas in the table capture nothing, and it
    // lets the table be constexpr. `work` is passed separately, since parseOptions collects that
    // folder in a string of its own.
    bool (*set)(Options& o, std::string& work, const std::string& value);
};

bool setListen(Options& o, std::string&, const std::string& value) {
    // The last colon splits host from port, so an IPv6 address works in brackets: "[::1]:8080"
    // gives port 8080 and host "[::1]", whose brackets are then removed. A value with no colon or
    // no host is refused; port 0 is accepted.
    auto colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0 ||
        !toNumber<std::uint16_t>(std::string_view(value).substr(colon + 1), o.listenPort, 0))
        return false;
    o.listenHost = value.substr(0, colon);
    if (o.listenHost.size() > 2 && o.listenHost.front() == '[' && o.listenHost.back() == ']')
        o.listenHost = o.listenHost.substr(1, o.listenHost.size() - 2);
    return true;
}

bool setSandbox(Options& o, std::string&, const std::string& value) {
    if (value == "auto") o.sandbox = Sandbox::Auto;
    else if (value == "namespaces") o.sandbox = Sandbox::Namespaces;
    else if (value == "bwrap") o.sandbox = Sandbox::Bwrap;
    else if (value == "none") o.sandbox = Sandbox::None;
    else return false;
    return true;
}

using O = Options;
using S = std::string;
// The last argument of toNumber is the smallest value taken. A repeated option replaces its
// earlier value, except --origin, which adds to a list.
constexpr OptionRule kOptions[] = {
    {"--listen", setListen},
    {"--kit", [](O& o, S&, const S& v) { o.kit = v; return true; }},
    {"--qzv", [](O& o, S&, const S& v) { o.qzv = v; return true; }},
    {"--page", [](O& o, S&, const S& v) { o.page = v; return true; }},
    {"--work", [](O&, S& work, const S& v) { work = v; return true; }},
    {"--sessions", [](O& o, S&, const S& v) { return toNumber(v, o.sessions, 1); }},
    {"--idle", [](O& o, S&, const S& v) { return toNumber(v, o.idleSeconds, 1); }},
    {"--keep", [](O& o, S&, const S& v) { return toNumber(v, o.keepSeconds, 0); }},
    {"--heartbeat", [](O& o, S&, const S& v) { return toNumber(v, o.heartbeatSeconds, 1); }},
    {"--max-message", [](O& o, S&, const S& v) { return toNumber<std::size_t>(v, o.maxMessage, 16); }},
    {"--origin",
     [](O& o, S&, const S& v) {
         // A browser's Origin header ends without a slash, so slashes at the end of the value are
         // dropped.
         std::string origin = v;
         while (!origin.empty() && origin.back() == '/') origin.pop_back();
         o.origins.push_back(origin);
         return true;
     }},
    {"--sandbox", setSandbox},
    {"--user", [](O& o, S&, const S& v) { o.user = v; return true; }},
    {"--uid-base", [](O& o, S&, const S& v) { return toNumber<std::uint32_t>(v, o.uidBase, 0); }},
    {"--memory",
     [](O& o, S&, const S& v) {
         // Zero stands for no limit and passes; 1 to 15 are numbers but are refused, and 16 is the
         // smallest real limit.
         return toNumber<std::uint64_t>(v, o.memoryMiB, 0) && (o.memoryMiB == 0 || o.memoryMiB >= 16);
     }},
    {"--file-size", [](O& o, S&, const S& v) { return toNumber<std::uint64_t>(v, o.fileMiB, 1); }},
    {"--cpu", [](O& o, S&, const S& v) { return toNumber<std::uint64_t>(v, o.cpuSeconds, 1); }},
    {"--processes", [](O& o, S&, const S& v) { return toNumber<std::uint64_t>(v, o.processes, 4); }},
    {"--cups", [](O& o, S&, const S& v) { o.cups = v; return true; }},
    {"--ppd", [](O& o, S&, const S& v) { o.ppd = v; return true; }},
    {"--print-device", [](O& o, S&, const S& v) { o.printDevice = v; return true; }},
    {"--space", [](O& o, S&, const S& v) { return toNumber<std::uint64_t>(v, o.spaceMiB, 1); }},
    {"--per-address", [](O& o, S&, const S& v) { return toNumber(v, o.perAddress, 0); }},
    {"--print-jobs", [](O& o, S&, const S& v) { return toNumber<std::uint64_t>(v, o.printJobs, 1); }},
};

}  // namespace

// With --keep 600 and --idle 300 the files stay 300 seconds.
int keepSeconds(const Options& options) { return std::min(options.keepSeconds, options.idleSeconds); }

int defaultSessions() {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it can't tell, so at least one core is assumed.
    long byCores = std::max(1L, cores) * 16;
    // A session with its commands running stays well under 32 MiB.
    long byMemory = pages > 0 && pageSize > 0 ? static_cast<long>(static_cast<double>(pages) * static_cast<double>(pageSize) / (32.0 * 1024 * 1024)) : byCores;
    // The smaller bound wins: 8 cores allow 128 sessions, but 2 GiB of memory at 32 MiB each allow
    // 64, so the result is 64. When the memory size is unknown, the cores alone decide. The result
    // stays between 1 and 4096.
    return static_cast<int>(std::clamp(std::min(byCores, byMemory), 1L, 4096L));
}

Parsed parseOptions(int argc, char** argv) {
    Parsed p;
    Options& o = p.options;
    const fs::path here = exeDir();
    // The defaults are set before the arguments are read, so that any option given replaces them.
    o.kit = firstThere({here / "../share/qzv/kit", here / "../demo/kit"});
    o.qzv = (here / "qzv").string();
    o.page = (here / "../share/qzv/web").lexically_normal().string();
    o.ppd = (here / "../share/qzv/qzvpdf.ppd").lexically_normal().string();
    o.printService = (here / "../libexec/qzv/qzv-web-printing").lexically_normal().string();
    // CUPS_SERVER may also name a host; only a value starting with "/", a socket's path, is taken.
    // --cups still wins, as it is read later.
    if (const char* cups = std::getenv("CUPS_SERVER"); cups && *cups == '/') o.cups = cups;
    std::string work;

    // Returns a copy of `p` with status 2 set, so that a caller can leave with `return bad(...)`.
    auto bad = [&](const std::string& what) {
        std::fprintf(stderr, "qzv-web: %s\n%s", what.c_str(), kUsage);
        p.exitNow = 2;
        return p;
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            p.exitNow = 0;
            return p;
        }
        if (arg == "--version") {
            std::printf("qzv-web (qzv) %s\n", QZV_VERSION);
            p.exitNow = 0;
            return p;
        }
        if (arg.substr(0, 2) != "--") return bad("unknown argument " + std::string(arg));
        std::string name(arg), value;
        // The first "=" splits name from value, so the value may hold more of them, and "--user="
        // gives an empty value.
        const auto eq = arg.find('=');
        if (eq != std::string_view::npos) name = std::string(arg.substr(0, eq));
        const auto rule = std::find_if(std::begin(kOptions), std::end(kOptions),
                                       [&](const OptionRule& r) { return r.name == name; });
        if (rule == std::end(kOptions)) return bad("unknown option " + name);
        if (eq != std::string_view::npos) {
            value = std::string(arg.substr(eq + 1));
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like: after "--user", even "--idle" is
            // the value. The extra step keeps the loop from reading it again as an option.
            value = argv[++i];
        } else {
            return bad(name + " needs a value");
        }
        const bool ok = rule->set(o, work, value);
        if (!ok) return bad("bad value for " + name + ": " + value);
    }
    // --sessions refuses anything below 1, so 0 here means that it was not given.
    if (o.sessions == 0) o.sessions = defaultSessions();
    o.work = work;
    return p;
}

}  // namespace qzvweb
