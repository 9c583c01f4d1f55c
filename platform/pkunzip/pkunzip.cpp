// pkunzip: the extractor of the press kit's archives, over Info-ZIP unzip.
//
//   pkunzip ARCHIVE [OPTIONS] [MEMBER...]
//     (no option)  extract the members (or all) into the current directory
//     -c           write the members to the console
//     -cm          the same, a screenful at a time
//     -p           send the members to the printer (lp)
//
// ARCHIVE without an extension means ARCHIVE.ZIP, found without regard to
// case; members are matched without regard to case too, and literally (no
// wildcards); after "--" every argument is a name.
//
// unzip only ever streams one member's bytes to us: never onto the disk,
// never from the keyboard (its standard input is /dev/null, it never asks).
// We list the archive first and refuse, before anything is written, members
// that cannot safely become a plain file here: links, directories, names
// with a folder part (/ or \; they are refused, not flattened, so two
// members can never land on one file), encrypted members, names that occur
// twice, members over 16 MiB (also counted as they stream, whatever the
// archive claims). Files are written under temporary names and renamed into
// place, replacing a file or link of that name, only when every member named
// came out whole; on any failure, or a signal, the temporaries are removed.
//
// Exit status: 0 done, 1 failed (one line on standard error says why),
// 2 bad usage.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cleanup.hpp"
#include "listing.hpp"
#include "options.hpp"
#include "pagekey.hpp"
#include "qzvplatform.hpp"
#include "text.hpp"
#include "vocabulary/descriptors.hpp"

namespace qzv::pkunzip {
namespace {

constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;
constexpr int kArchiveFd = 3;               // where unzip finds the archive
constexpr int kSinkStopped = -1;            // we stopped unzip: enough bytes taken
constexpr int kDefaultRows = 25;            // a terminal we cannot measure, or none
constexpr int kDefaultColumns = 80;
constexpr auto kPrintTimeout = std::chrono::seconds(30);
constexpr const char* kMorePrompt = "-- More --  (Space: next page, Esc or Q: stop)";
constexpr const char* kEndPrompt = "-- End of document --  (press any key)";
constexpr const char* kWipeLine = "\r\x1b[K";  // back to column 1, erase the line

const std::vector<std::string> kUnzipEnv = {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"};

// How code page 437 reaches standard output (the document) and standard
// error (names in messages): the locale's character set on a terminal,
// UTF-8 into a pipe or a file.
const Glyphs* gOutGlyphs = &Glyphs::utf8();
const Glyphs* gErrGlyphs = &Glyphs::utf8();

// A failure of this run, already worded for the user.
struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string& subject, const std::string& what) {
    throw Failure{"pkunzip: " + subject + ": " + what};
}

std::string shown(std::string_view name) { return platform::displayName(name, *gErrGlyphs); }

// All of `data` to `fd`; an output that takes no more ends the run, with
// nothing useful to say there.
void writeOrFail(int fd, std::string_view data) {
    if (!writeAll(fd, data)) throw Failure{""};
}

std::pair<UniqueFd, UniqueFd> makePipe() {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    return {UniqueFd(p[0]), UniqueFd(p[1])};
}

// The exit status in a child's wait status. A child ended by a signal we did
// not send it (Ctrl-C reaches the whole group) ends us by the same signal.
int exitCode(int waitStatus) { return platform::exitStatusOf(waitStatus); }

// A running child, ended and reaped if we leave early. A SIGTERM or SIGHUP
// meanwhile is passed on to it, and we die by it once it is reaped.
struct Running {
    pid_t pid = -1;
    bool done = false;
    Running(const std::string& path, const std::vector<std::string>& argv, const platform::SpawnOptions& options)
        : pid(platform::spawnChild(path, argv, options)) {
        if (pid < 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(errno));
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    // Waits for the end; the wait status.
    int finish() {
        done = true;
        return platform::waitChild(pid);
    }
    void stop() const { ::kill(pid, SIGTERM); }
    ~Running() {
        if (!done) {
            stop();
            platform::waitChild(pid);
        }
    }
};

// ---- the archive -------------------------------------------------------

struct Archive {
    std::string shownName;  // for messages
    UniqueFd fd;
};

bool hasExtension(std::string_view base) { return base.find('.') != std::string_view::npos; }

// Finds ARCHIVE (or ARCHIVE.ZIP) in its folder without regard to case; an
// exact match wins.
Archive openArchive(const std::string& arg) {
    const auto slash = arg.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : arg.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? arg : arg.substr(slash + 1);
    if (!hasExtension(base)) base += ".zip";
    const std::string wantedShown = shown(slash == std::string::npos ? base : dir + base);
    if (base.empty() || base == ".zip") fail(wantedShown, "no archive name");

    // The regular files whose names equal it case-blind; the exact one wins.
    std::vector<std::string> files;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            struct stat st {};
            const std::string path = slash == std::string::npos ? e->d_name : dir + e->d_name;
            if (platform::equalsIgnoreCase(e->d_name, base) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                files.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    const auto name = platform::pickName(files, base);
    if (!name) fail(wantedShown, "archive not found");
    const std::string path = slash == std::string::npos ? *name : dir + *name;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) fail(shown(path), "cannot open the archive");
    // Kept clear of the numbers the child's descriptors take.
    UniqueFd high(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 10));
    if (high.get() < 0) fail(shown(path), "cannot open the archive");
    return Archive{shown(path), std::move(high)};
}

const std::string& unzipPath() {
    static const std::string path = [] {
        auto p = platform::findProgram("unzip");
        if (!p) throw Failure{"pkunzip: unzip is not installed (the Info-ZIP unzip program is needed)"};
        return *p;
    }();
    return path;
}

// Runs unzip on the archive, its standard input /dev/null and its messages
// dropped (they name members unfiltered); its output goes to `sink` until
// sink returns false. Gives unzip's status, or kSinkStopped.
template <typename Sink>
int runUnzip(const Archive& archive, std::vector<std::string> args, Sink sink) {
    UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    auto [out, in] = makePipe();
    args.insert(args.begin(), "unzip");
    Running run(unzipPath(), args,
                {{{0, null.get()}, {1, in.get()}, {2, null.get()}, {kArchiveFd, archive.fd.get()}}, kUnzipEnv});
    in.reset();
    char buf[65536];
    bool stopped = false;
    for (;;) {
        const ssize_t n = ::read(out.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!sink(std::string_view(buf, static_cast<std::size_t>(n)))) {
            stopped = true;
            run.stop();
            break;
        }
    }
    out.reset();
    const int waitStatus = run.finish();
    return stopped ? kSinkStopped : exitCode(waitStatus);
}

const std::string kArchiveArg = "/dev/fd/" + std::to_string(kArchiveFd);

std::vector<Entry> listMembers(const Archive& archive) {
    std::string text;
    const int status = runUnzip(archive, {"-Z", "-s", kArchiveArg}, [&](std::string_view chunk) {
        text += chunk;
        return text.size() < (64u << 20);
    });
    if (status == 9 || status == 51) fail(archive.shownName, "not a zip archive, or truncated or damaged");
    if (status != 0) fail(archive.shownName, "cannot read the archive's directory (unzip status " + std::to_string(status) + ")");
    auto entries = parseListing(text);
    if (!entries) fail(archive.shownName, "cannot read the archive's directory");
    return std::move(*entries);
}

// The members to act on: those named (each exactly once in the archive),
// or all; each must be safe to take.
std::vector<Entry> selectMembers(const Archive& archive, const std::vector<Entry>& entries,
                                 const std::vector<std::string>& wanted) {
    std::vector<Entry> chosen;
    auto pick = [&](const std::string& name, std::string_view shownAs) {
        auto same = [&](const Entry& e) { return platform::equalsIgnoreCase(e.name, name); };
        const auto count = std::count_if(entries.begin(), entries.end(), same);
        if (count == 0) fail(archive.shownName, "member " + shown(shownAs) + " not found");
        if (count > 1) fail(archive.shownName, "member " + shown(shownAs) + " is in the archive more than once");
        const Entry& e = *std::find_if(entries.begin(), entries.end(), same);
        if (auto why = refusal(e)) fail(archive.shownName, "member " + shown(e.name) + " " + *why + "; not taken");
        chosen.push_back(e);
    };
    if (wanted.empty()) {
        if (entries.empty()) fail(archive.shownName, "the archive holds no members");
        for (const auto& e : entries) pick(e.name, e.name);
    } else {
        for (const auto& w : wanted) pick(w, w);
    }
    return chosen;
}

// Streams one member's bytes to `sink`; fails, naming the member, unless
// they all came and unzip found them whole.
template <typename Sink>
void readMember(const Archive& archive, const Entry& e, Sink sink) {
    std::uint64_t taken = 0;
    const int status = runUnzip(archive, {"-p", "-P", "", kArchiveArg, unzipPattern(e.name)},
                                [&](std::string_view chunk) {
                                    taken += chunk.size();
                                    if (taken > kMaxMemberBytes) return false;
                                    sink(chunk);
                                    return true;
                                });
    const std::string member = "member " + shown(e.name);
    switch (status) {
        case 0: return;
        case kSinkStopped: fail(archive.shownName, member + " is larger than 16 MiB; not taken");
        case 5:
        case 82: fail(archive.shownName, member + " is encrypted; not taken");
        case 11: fail(archive.shownName, member + " not found");
        case 81: fail(archive.shownName, member + " uses the " + methodName(e.method) +
                                             " method, which cannot be unpacked here");
        case 9:
        case 51: fail(archive.shownName, "not a zip archive, or truncated or damaged");
        case 1:
        case 2:
        case 3: fail(archive.shownName, member + " is damaged (bad CRC or data); not taken");
        default: fail(archive.shownName, member + " could not be unpacked (unzip status " + std::to_string(status) + ")");
    }
}

std::string memberBytes(const Archive& archive, const Entry& e) {
    std::string data;
    readMember(archive, e, [&](std::string_view chunk) { data += chunk; });
    return data;
}

// ---- extraction ----------------------------------------------------------

// A file being written under a temporary name in the current directory;
// removed unless it was put in place (and by the signal hook, which knows
// the names by their number).
struct TempFile {
    std::string name;
    UniqueFd fd;
    bool placed = false;
    explicit TempFile(unsigned index) : name(tempName(index)) {
        setTempCount(index + 1);
        for (int attempt = 0; attempt < 2 && fd.get() < 0; ++attempt) {
            fd = UniqueFd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (fd.get() < 0 && errno == EEXIST) ::unlink(name.c_str());  // left by a dead process of our number
            else break;
        }
        if (fd.get() < 0) fail(".", std::string("cannot create a file here: ") + std::strerror(errno));
    }
    TempFile(TempFile&& o) noexcept
        : name(std::exchange(o.name, {})), fd(std::move(o.fd)), placed(std::exchange(o.placed, true)) {}
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        if (!placed && !name.empty()) ::unlink(name.c_str());
    }
};

int extract(const Archive& archive, const std::vector<Entry>& members) {
    std::vector<TempFile> files;
    files.reserve(members.size());
    for (const auto& e : members) {
        files.emplace_back(static_cast<unsigned>(files.size()));
        TempFile& file = files.back();
        readMember(archive, e, [&](std::string_view chunk) {
            try {
                writeOrFail(file.fd.get(), chunk);
            } catch (const Failure&) {
                fail(shown(e.name), std::string("cannot write: ") + std::strerror(errno));
            }
        });
        file.fd.reset();
    }
    // Every member came out whole: put them in place, replacing what was there.
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (::rename(files[i].name.c_str(), members[i].name.c_str()) != 0)
            fail(shown(members[i].name), std::string("cannot put the file in place: ") + std::strerror(errno));
        files[i].placed = true;
    }
    return 0;
}

// ---- the console and the pager -----------------------------------------

struct Screen {
    int rows = kDefaultRows;
    int columns = kDefaultColumns;
};

Screen measure() {
    for (int fd : {1, 0}) {
        winsize ws{};
        if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 1 && ws.ws_col > 0)
            return Screen{ws.ws_row, ws.ws_col};
    }
    return Screen{};
}

// Raw mode on standard input while one key is awaited, the user's own mode
// given back afterwards (TCSADRAIN: keys typed ahead are kept).
struct RawKeys {
    bool active = false;
    termios saved{};
    explicit RawKeys(bool terminal) {
        if (!terminal || ::tcgetattr(0, &saved) != 0) return;
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        setSavedTerminal(&saved);
        active = ::tcsetattr(0, TCSADRAIN, &raw) == 0;
        if (!active) setSavedTerminal(nullptr);
    }
    ~RawKeys() {
        if (!active) return;
        ::tcsetattr(0, TCSADRAIN, &saved);
        setSavedTerminal(nullptr);
    }
};

// Shows the prompt, takes one key, wipes the prompt.
PageKey stop(const char* prompt, bool outTerminal, bool inTerminal) {
    writeOrFail(1, prompt);
    PageKey key;
    {
        RawKeys raw(inTerminal);
        key = readPageKey(0, inTerminal);
    }
    writeOrFail(1, outTerminal ? kWipeLine : "\n");
    return key;
}

// Writes the rows a screenful at a time, a key after each page, the last
// included; at the end of the keys the rest goes on without stops.
void page(const std::vector<std::string>& rows, int perPage, bool outTerminal, bool inTerminal) {
    const char* eol = outTerminal ? "\r\n" : "\n";
    bool stops = true;
    std::string out;
    int filled = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out += rows[i];
        out += eol;
        if (stops && ++filled == perPage && i + 1 < rows.size()) {
            writeOrFail(1, out);
            out.clear();
            filled = 0;
            const PageKey key = stop(kMorePrompt, outTerminal, inTerminal);
            if (key == PageKey::Stop) return;
            if (key == PageKey::End) stops = false;
        }
    }
    writeOrFail(1, out);
    if (stops) stop(kEndPrompt, outTerminal, inTerminal);
}

int toConsole(const Archive& archive, const std::vector<Entry>& members, bool paged) {
    const bool outTerminal = ::isatty(1) != 0;
    const bool inTerminal = ::isatty(0) != 0;
    const Screen screen = measure();
    // Unpaged text is not wrapped: the terminal wraps it, a pipe gets the lines whole.
    const int width = paged ? screen.columns : 0;
    std::vector<std::string> rows;
    for (const auto& e : members) {
        auto more = documentRows(memberBytes(archive, e), *gOutGlyphs, width);
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    if (!paged) {
        std::string out;
        for (const auto& r : rows) out += r + (outTerminal ? "\r\n" : "\n");
        writeOrFail(1, out);
        return 0;
    }
    const int perPage = outTerminal || inTerminal ? std::max(1, screen.rows - 1) : kDefaultRows - 1;
    page(rows, perPage, outTerminal, inTerminal);
    return 0;
}

// ---- the printer -------------------------------------------------------

// Hands `text` to lp as one job titled `title`; fails with our own words
// (lp's never say that the print service is down).
void printJob(const std::string& subject, const std::string& title, const std::string& text) {
    const auto lp = platform::findProgram("lp");
    if (!lp) fail(subject, "not printed: the printing system is not installed (no lp)");
    UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    auto [jobRead, jobWrite] = makePipe();
    auto [msgRead, msgWrite] = makePipe();
    Running run(*lp, {"lp", "-s", "-t", title, "-o", "document-format=text/plain"},
                {{{0, jobRead.get()}, {1, msgWrite.get()}, {2, msgWrite.get()}}, {}});
    jobRead.reset();
    msgWrite.reset();
    ::fcntl(jobWrite.get(), F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + kPrintTimeout;
    std::string_view rest = text;
    std::string messages;
    bool timedOut = false;
    if (rest.empty()) jobWrite.reset();
    while (msgRead.get() >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[2] = {{msgRead.get(), POLLIN, 0}, {jobWrite.get(), POLLOUT, 0}};
        ::poll(fds, 2, static_cast<int>(left.count()));
        if (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) {
            const ssize_t n = ::write(jobWrite.get(), rest.data(), rest.size());
            if (n > 0) rest.remove_prefix(static_cast<std::size_t>(n));
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || rest.empty()) jobWrite.reset();
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            const ssize_t n = ::read(msgRead.get(), buf, sizeof buf);
            if (n > 0 && messages.size() < 4096) messages.append(buf, static_cast<std::size_t>(n));
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) msgRead.reset();
        }
    }
    jobWrite.reset();
    if (timedOut) {
        run.stop();
        run.finish();  // our own SIGTERM: its status says nothing
        fail(subject, "not printed: the print service did not answer");
    }
    const int status = exitCode(run.finish());
    if (status != 0 || !rest.empty())
        fail(subject, "not printed: no printer is ready or the print service is not running");
}

int toPrinter(const Archive& archive, const std::vector<Entry>& members) {
    for (const auto& e : members)
        printJob(archive.shownName + ": member " + shown(e.name), platform::displayName(e.name, Glyphs::utf8()),
                 printText(memberBytes(archive, e)));
    return 0;
}

// ---- the command line --------------------------------------------------

int run(const Command& cmd) {
    const Archive archive = openArchive(cmd.archive);
    const auto members = selectMembers(archive, listMembers(archive), cmd.members);
    switch (cmd.mode) {
        case Mode::Extract: return extract(archive, members);
        case Mode::Console: return toConsole(archive, members, false);
        case Mode::Paged: return toConsole(archive, members, true);
        case Mode::Print: return toPrinter(archive, members);
    }
    return kStatusFailed;
}

void say(const std::string& line) {
    if (line.empty()) return;
    const std::string out = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(2, out.data(), out.size());
}

}  // namespace
}  // namespace qzv::pkunzip

int main(int argc, char** argv) {
    using namespace qzv::pkunzip;
    // Descriptors 0 to 2 closed by the caller would be taken by our pipes.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // A file-size limit makes a write fail with EFBIG, reported, with the
    // temporary removed, rather than kill us with a half-written file.
    ::signal(SIGXFSZ, SIG_IGN);
    gOutGlyphs = &qzv::platform::consoleGlyphs(STDOUT_FILENO);
    gErrGlyphs = &qzv::platform::consoleGlyphs(STDERR_FILENO);
    installCleanup();
    std::string error;
    const auto cmd = parseCommand(argc, argv, error);
    if (!cmd) {
        say(error);
        say(kUsage);
        qzv::platform::pauseAfterFailure();
        return kStatusUsage;
    }
    try {
        return run(*cmd);
    } catch (const Failure& f) {
        say(f.message);
    } catch (const std::exception& e) {
        say(std::string("pkunzip: ") + e.what());
    }
    qzv::platform::pauseAfterFailure();
    return kStatusFailed;
}
