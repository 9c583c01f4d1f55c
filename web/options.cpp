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
    "usage: qzv-web [--listen ADDRESS:PORT] [--kit DIR] [--sessions N] [--idle SECONDS]\n"
    "               [--heartbeat SECONDS] [--max-message BYTES] [--origin URL]\n"
    "               [--sandbox auto|namespaces|bwrap|none] [--user NAME] [--uid-base N]\n"
    "               [--memory MIB] [--file-size MIB] [--cpu SECONDS] [--processes N]\n"
    "               [--cups SOCKET] [--ppd FILE] [--print-device URI]\n"
    "               [--space MIB] [--print-jobs N] [--per-address N]\n"
    "               [--work DIR] [--qzv PROGRAM] [--page DIR]\n";

template <typename T>
bool toNumber(std::string_view text, T& out, T least) {
    T value{};
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (err != std::errc{} || end != text.data() + text.size() || value < least) return false;
    out = value;
    return true;
}

fs::path exeDir() {
    const std::string here = qzv::executableDirectory();
    return here.empty() ? fs::current_path() : fs::path(here);
}

// The first of `candidates` that exists, else the first.
std::string firstThere(std::initializer_list<fs::path> candidates) {
    for (const auto& c : candidates)
        if (fs::exists(c)) return c.lexically_normal().string();
    return candidates.begin()->lexically_normal().string();
}

}  // namespace

int defaultSessions() {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    long byCores = std::max(1L, cores) * 16;
    // A session with its commands running stays well under 32 MiB.
    long byMemory = pages > 0 && pageSize > 0 ? static_cast<long>(static_cast<double>(pages) * static_cast<double>(pageSize) / (32.0 * 1024 * 1024)) : byCores;
    return static_cast<int>(std::clamp(std::min(byCores, byMemory), 1L, 4096L));
}

Parsed parseOptions(int argc, char** argv) {
    Parsed p;
    Options& o = p.options;
    const fs::path here = exeDir();
    o.kit = firstThere({here / "../share/qzv/kit", here / "../demo/kit"});
    o.qzv = (here / "qzv").string();
    o.page = (here / "../share/qzv/web").lexically_normal().string();
    o.ppd = (here / "../share/qzv/qzvpdf.ppd").lexically_normal().string();
    if (const char* cups = std::getenv("CUPS_SERVER"); cups && *cups == '/') o.cups = cups;
    std::string work;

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
        if (arg.substr(0, 2) != "--") return bad("unknown argument " + std::string(arg));
        std::string name(arg), value;
        if (auto eq = arg.find('='); eq != std::string_view::npos) {
            name = std::string(arg.substr(0, eq));
            value = std::string(arg.substr(eq + 1));
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return bad(name + " needs a value");
        }
        bool ok = true;
        if (name == "--listen") {
            auto colon = value.rfind(':');
            ok = colon != std::string::npos && colon > 0 && toNumber<std::uint16_t>(std::string_view(value).substr(colon + 1), o.listenPort, 0);
            if (ok) {
                o.listenHost = value.substr(0, colon);
                if (o.listenHost.size() > 2 && o.listenHost.front() == '[' && o.listenHost.back() == ']')
                    o.listenHost = o.listenHost.substr(1, o.listenHost.size() - 2);
            }
        } else if (name == "--kit") o.kit = value;
        else if (name == "--qzv") o.qzv = value;
        else if (name == "--page") o.page = value;
        else if (name == "--work") work = value;
        else if (name == "--sessions") ok = toNumber(value, o.sessions, 1);
        else if (name == "--idle") ok = toNumber(value, o.idleSeconds, 1);
        else if (name == "--heartbeat") ok = toNumber(value, o.heartbeatSeconds, 1);
        else if (name == "--max-message") ok = toNumber<std::size_t>(value, o.maxMessage, 16);
        else if (name == "--origin") {
            while (!value.empty() && value.back() == '/') value.pop_back();
            o.origins.push_back(value);
        } else if (name == "--sandbox") {
            if (value == "auto") o.sandbox = Sandbox::Auto;
            else if (value == "namespaces") o.sandbox = Sandbox::Namespaces;
            else if (value == "bwrap") o.sandbox = Sandbox::Bwrap;
            else if (value == "none") o.sandbox = Sandbox::None;
            else ok = false;
        } else if (name == "--user") o.user = value;
        else if (name == "--uid-base") ok = toNumber<std::uint32_t>(value, o.uidBase, 0);
        else if (name == "--memory") ok = toNumber<std::uint64_t>(value, o.memoryMiB, 0) && (o.memoryMiB == 0 || o.memoryMiB >= 16);
        else if (name == "--file-size") ok = toNumber<std::uint64_t>(value, o.fileMiB, 1);
        else if (name == "--cpu") ok = toNumber<std::uint64_t>(value, o.cpuSeconds, 1);
        else if (name == "--processes") ok = toNumber<std::uint64_t>(value, o.processes, 4);
        else if (name == "--cups") o.cups = value;
        else if (name == "--ppd") o.ppd = value;
        else if (name == "--print-device") o.printDevice = value;
        else if (name == "--space") ok = toNumber<std::uint64_t>(value, o.spaceMiB, 1);
        else if (name == "--per-address") ok = toNumber(value, o.perAddress, 0);
        else if (name == "--print-jobs") ok = toNumber<std::uint64_t>(value, o.printJobs, 1);
        else return bad("unknown option " + name);
        if (!ok) return bad("bad value for " + name + ": " + value);
    }
    if (o.sessions == 0) o.sessions = defaultSessions();
    o.work = work;
    return p;
}

}  // namespace qzvweb
