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
// wildcards); after "--" every argument is a name. Members are taken in the
// order of the archive, each once.
//
// We read the archive's central directory ourselves and refuse, before
// anything is written, members that cannot safely become a plain file here:
// links, directories, names with a folder part (/ or \; they are refused,
// not flattened, so two members can never land on one file), encrypted
// members, names that occur twice, members over 16 MiB, methods unzip
// cannot unpack, names unzip cuts short or that our temporary files have,
// local headers that disagree with the directory, names longer than the
// folder takes, more than 256 MiB in all for files or the printer, and a
// member that would replace the archive being read; an archive of more
// members than a kit can hold is not read at all.
// unzip then streams the bytes of every member taken, one after another, in
// one run: never onto the disk, never from the keyboard (its standard input
// is /dev/null, it never asks). We cut the stream by the sizes the
// directory gives and check each piece against the directory's CRC-32, so a
// member that is longer, shorter or other than the directory says is
// damaged (and one over 16 MiB is counted as it streams). Files are written
// under temporary names and renamed into place, replacing a file or link of
// that name, only when every member named came out whole and no folder
// stands where one of them goes; on any failure, or a signal, the
// temporaries are removed. Text for the console and the printer streams
// too: memory stays what a page needs, whatever a member holds.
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
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cleanup.hpp"
#include "listing.hpp"
#include "options.hpp"
#include "pagekey.hpp"
#include "qzvplatform.hpp"
#include "text.hpp"
#include "vocabulary/about.hpp"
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
constexpr const char* kClearScreen = "\x1b[H\x1b[2J";  // cursor home, screen erased
constexpr std::size_t kFlushBytes = 64u << 10;  // output held before it is written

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

// Names in messages are cut short past this many bytes: a line, not a page.
constexpr std::size_t kShownNameBytes = 64;

// "member NAME" for messages; "a member" when the name is empty.
std::string member(std::string_view name) {
    if (name.empty()) return "a member";
    if (name.size() > kShownNameBytes) return "member " + shown(name.substr(0, kShownNameBytes)) + "...";
    return "member " + shown(name);
}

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
    std::string fileName;   // its name in its folder
    bool inCurrentFolder = false;
    UniqueFd fd;
    struct stat st {};
};

bool hasExtension(std::string_view base) { return base.find('.') != std::string_view::npos; }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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
    Archive archive;
    archive.shownName = shown(path);
    archive.fileName = *name;
    if (fd.get() < 0 || ::fstat(fd.get(), &archive.st) != 0 || !S_ISREG(archive.st.st_mode))
        fail(shown(path), "cannot open the archive");
    // Kept clear of the numbers the child's descriptors take.
    archive.fd = UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 10));
    if (archive.fd.get() < 0) fail(shown(path), "cannot open the archive");
    struct stat folder {}, here {};
    archive.inCurrentFolder = ::stat(dir.c_str(), &folder) == 0 && ::stat(".", &here) == 0 && sameFile(folder, here);
    return archive;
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

// Reads the archive at an offset: fewer bytes at its end.
ReadAt archiveReader(const Archive& archive) {
    return [&archive](std::uint64_t offset, std::size_t length) {
        std::string data(length, '\0');
        std::size_t got = 0;
        while (got < length) {
            const ssize_t n = ::pread(archive.fd.get(), data.data() + got, length - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        data.resize(got);
        return data;
    };
}

std::vector<Entry> listMembers(const Archive& archive) {
    const Directory dir = readDirectory(static_cast<std::uint64_t>(archive.st.st_size), archiveReader(archive));
    switch (dir.status) {
        case Directory::Status::Ok: break;
        case Directory::Status::NotZip: fail(archive.shownName, "not a zip archive, or truncated or damaged");
        case Directory::Status::TooMany:
            fail(archive.shownName, "the archive holds " + std::to_string(dir.count) +
                                        " members, more than a kit can hold (" + std::to_string(kMaxMembers) +
                                        "); not read");
    }
    return dir.entries;
}

std::string lowerAscii(std::string_view name) {
    std::string k(name);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

// The members to act on, as indexes into `entries` in the archive's order:
// those named (each exactly once in the archive), or all; each must be safe
// to take, and, when they are to be written here, must not replace the
// archive itself.
std::vector<std::size_t> selectMembers(const Archive& archive, const std::vector<Entry>& entries,
                                       const std::vector<std::string>& wanted, bool writesFiles) {
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    for (std::size_t i = 0; i < entries.size(); ++i) byName[lowerAscii(entries[i].name)].push_back(i);
    std::vector<bool> chosen(entries.size(), false);
    auto pick = [&](const std::string& name) {
        const auto it = byName.find(lowerAscii(name));
        if (it == byName.end()) fail(archive.shownName, member(name) + " not found");
        if (it->second.size() > 1) fail(archive.shownName, member(name) + " is in the archive more than once");
        const Entry& e = entries[it->second.front()];
        if (auto why = refusal(e)) fail(archive.shownName, member(e.name) + " " + *why);
        struct stat st {};
        if (writesFiles && ((archive.inCurrentFolder && platform::equalsIgnoreCase(e.name, archive.fileName)) ||
                            (::lstat(e.name.c_str(), &st) == 0 && sameFile(st, archive.st))))
            fail(archive.shownName, member(e.name) + " has the name of the archive being read; not taken");
        chosen[it->second.front()] = true;
    };
    if (wanted.empty()) {
        if (entries.empty()) fail(archive.shownName, "the archive holds no members");
        for (const auto& e : entries) pick(e.name);
    } else {
        for (const auto& w : wanted) pick(w);
    }
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (chosen[i]) out.push_back(i);
    return out;
}

// What is done with the members' bytes as they stream: begin and end of
// each member taken, and its bytes between (false: stop, nothing wrong).
struct MemberSink {
    virtual void begin(const Entry&) {}
    virtual bool data(std::string_view bytes) = 0;
    virtual void end(const Entry&) {}
    virtual ~MemberSink() = default;
};

// Streams the chosen members (indexes into `entries`) to `sink` from one run
// of unzip; fails, naming the member, unless each came whole and as the
// directory describes it. With every member chosen unzip is given no names;
// else it is given their patterns, and the bytes of any other member a
// pattern takes (a name of a DOS archive whose bytes above 127 unzip
// converts) pass unseen. Gives false when the sink stopped.
bool streamMembers(const Archive& archive, const std::vector<Entry>& entries, const std::vector<std::size_t>& chosen,
                   MemberSink& sink) {
    struct Piece {
        const Entry* entry;
        bool wanted;
    };
    std::vector<Piece> pieces;
    std::vector<std::string> args = {"-p", "-P", "", kArchiveArg};
    if (chosen.size() == entries.size()) {
        for (const auto& e : entries) pieces.push_back({&e, true});
    } else {
        std::vector<std::string> patterns;
        for (const std::size_t i : chosen) patterns.push_back(unzipPattern(entries[i].name));
        std::size_t next = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const bool wanted = next < chosen.size() && chosen[next] == i;
            if (wanted) ++next;
            const bool taken = wanted || std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
                                   return matchesPattern(p, entries[i].name);
                               });
            if (taken) pieces.push_back({&entries[i], wanted});
        }
        args.insert(args.end(), patterns.begin(), patterns.end());
    }
    // Each piece as its directory entry describes it, or unzip would cut
    // other bytes than the pieces are cut by.
    const ReadAt read = archiveReader(archive);
    for (const Piece& piece : pieces)
        if (auto why = localHeaderFault(*piece.entry, read)) fail(archive.shownName, member(piece.entry->name) + " " + *why);

    enum class Verdict { Running, Stopped, Damaged, TooLarge, Surplus };
    Verdict verdict = Verdict::Running;
    std::size_t current = 0;   // the piece being received
    std::uint64_t got = 0;     // its bytes so far
    std::uint32_t crc = 0;
    bool begun = false;
    bool suspect = false;      // the last piece failed its check: counting what still comes
    auto receive = [&](std::string_view chunk) {
        for (;;) {
            if (suspect) {
                got += chunk.size();
                if (got > kMaxMemberBytes) verdict = Verdict::TooLarge;
                return verdict == Verdict::Running;
            }
            if (current == pieces.size()) {
                if (chunk.empty()) return true;
                verdict = Verdict::Surplus;
                return false;
            }
            const Piece& piece = pieces[current];
            if (!begun && piece.wanted) sink.begin(*piece.entry);
            begun = true;
            const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(piece.entry->size - got, chunk.size()));
            const std::string_view part = chunk.substr(0, take);
            chunk.remove_prefix(take);
            crc = crc32(crc, part);
            got += take;
            if (piece.wanted && take > 0 && !sink.data(part)) {
                verdict = Verdict::Stopped;
                return false;
            }
            if (got < piece.entry->size) return true;
            if (crc != piece.entry->crc) {
                // A member longer than it claims runs on into what follows:
                // when nothing follows, see how long it is.
                if (current + 1 < pieces.size()) {
                    verdict = Verdict::Damaged;
                    return false;
                }
                suspect = true;
                continue;
            }
            if (piece.wanted) sink.end(*piece.entry);
            ++current;
            got = 0;
            crc = 0;
            begun = false;
        }
    };
    int status = 0;
    if (!pieces.empty()) status = runUnzip(archive, args, receive);
    if (verdict == Verdict::Running) receive({});  // members of no bytes after the last that had some
    if (verdict == Verdict::Stopped) return false;
    if (verdict == Verdict::Running && status == 0 && current == pieces.size()) return true;

    const Entry& e = *pieces[std::min(current, pieces.size() - 1)].entry;
    const std::string who = member(e.name);
    if (verdict == Verdict::TooLarge) fail(archive.shownName, who + " is larger than 16 MiB; not taken");
    // Bytes after the last piece came out whole: the last member unpacks
    // to more than the directory says.
    if (verdict == Verdict::Surplus)
        fail(archive.shownName, who + " is damaged (it unpacks to more than the archive says); not taken");
    switch (status) {
        case 5:
        case 82: fail(archive.shownName, who + " is encrypted; not taken");
        case 11: fail(archive.shownName, who + " not found");
        case 81: fail(archive.shownName, who + " uses " + methodWords(e.method) + ", which cannot be unpacked here");
        case 9:
        case 51: fail(archive.shownName, "not a zip archive, or truncated or damaged");
        default: break;
    }
    // Every piece came out whole and checked, and still unzip complains:
    // no member can be named.
    if (verdict == Verdict::Running && current == pieces.size())
        fail(archive.shownName, "damaged: unzip found a fault (status " + std::to_string(status) + "); not taken");
    if (verdict == Verdict::Damaged || suspect || status == 0 || status == 1 || status == 2 || status == 3 ||
        status == kSinkStopped)
        fail(archive.shownName, who + " is damaged (bad CRC or data); not taken");
    fail(archive.shownName, who + " could not be unpacked (unzip status " + std::to_string(status) + ")");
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

// Fails unless every member can be put in place: a name longer than this
// folder takes, or a folder of a member's name, would stop its rename after
// others were already in place.
void checkDestinations(const Archive& archive, const std::vector<Entry>& entries,
                       const std::vector<std::size_t>& chosen) {
    const long most = ::pathconf(".", _PC_NAME_MAX);
    for (const std::size_t i : chosen) {
        const std::string& name = entries[i].name;
        if (most > 0 && name.size() > static_cast<std::size_t>(most))
            fail(archive.shownName, member(name) + " has a name of " + std::to_string(name.size()) +
                                        " bytes, longer than this folder takes (" + std::to_string(most) +
                                        "); not taken");
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            fail(shown(name), "cannot put the file in place: a folder of that name is in the way");
    }
}

// Fails when the members to be kept (in files or print jobs) hold more than
// kMaxTotalBytes in all, as the directory says; the pieces are cut by its
// sizes, so no more than that is ever taken.
void checkTotal(const Archive& archive, const std::vector<Entry>& entries, const std::vector<std::size_t>& chosen) {
    std::uint64_t total = 0;
    for (const std::size_t i : chosen) total += entries[i].size;
    if (total <= kMaxTotalBytes) return;
    // Rounded up: just over the cap never reads as the cap itself.
    const std::uint64_t mib = (total + (1u << 20) - 1) >> 20;
    fail(archive.shownName, "the members hold " + std::to_string(mib) + " MiB in all, more than the " +
                                std::to_string(kMaxTotalBytes >> 20) + " MiB taken at once; nothing taken");
}

int extract(const Archive& archive, const std::vector<Entry>& entries, const std::vector<std::size_t>& chosen) {
    checkTotal(archive, entries, chosen);
    checkDestinations(archive, entries, chosen);
    struct Files : MemberSink {
        std::vector<TempFile> files;
        const Entry* entry = nullptr;
        void begin(const Entry& e) override {
            entry = &e;
            files.emplace_back(static_cast<unsigned>(files.size()));
        }
        bool data(std::string_view bytes) override {
            try {
                writeOrFail(files.back().fd.get(), bytes);
            } catch (const Failure&) {
                fail(shown(entry->name), std::string("cannot write: ") + std::strerror(errno));
            }
            return true;
        }
        void end(const Entry&) override { files.back().fd.reset(); }
    } sink;
    sink.files.reserve(chosen.size());
    streamMembers(archive, entries, chosen, sink);
    // Every member came out whole: put them in place, replacing what was there.
    checkDestinations(archive, entries, chosen);
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::string& name = entries[chosen[k]].name;
        if (::rename(sink.files[k].name.c_str(), name.c_str()) != 0)
            fail(shown(name), std::string("cannot put the file in place: ") + std::strerror(errno));
        sink.files[k].placed = true;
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

// Shows the prompt, takes one key in the pager's raw mode, wipes the prompt.
// On a terminal the prompt is cut to its width, so that it never wraps and
// scrolls a row away. After a stop and a continue the prompt is shown again
// (the shell may have written over it) and still takes one key.
PageKey stop(std::string_view prompt, bool outTerminal, bool inTerminal) {
    if (outTerminal) prompt = prompt.substr(0, static_cast<std::size_t>(std::max(1, measure().columns - 1)));
    writeOrFail(1, prompt);
    PageKey key;
    {
        std::optional<platform::RawMode> raw;
        if (inTerminal) raw.emplace(0, guard::Profile::Pager);
        key = readPageKey(0, inTerminal, [&](const guard::Events& events) {
            if (!events.continued || !outTerminal) return;
            writeAll(1, kWipeLine);
            writeAll(1, prompt);
        });
    }
    writeOrFail(1, outTerminal ? kWipeLine : "\n");
    return key;
}

// The members' rows on the console. Paged: a screenful at a time, each on a
// cleared screen when the output is a terminal, a key after each page, the
// last included; at the end of the keys the rest goes on without stops. The
// terminal's size is asked at every page, so that a page fits the terminal
// as it is when the page begins and the prompt never scrolls a row away.
// Only the rows of the page at hand are held.
class ConsoleSink : public MemberSink {
public:
    ConsoleSink(bool paged, bool outTerminal, bool inTerminal)
        : paged_(paged), outTerminal_(outTerminal), inTerminal_(inTerminal), stops_(paged), rows_(builder()) {}
    bool data(std::string_view bytes) override {
        rows_.feed(bytes);
        return !stopped_;
    }
    void end(const Entry&) override {
        rows_.finish();
        rows_ = builder();
    }
    // After the last member: what is held goes out, and the end prompt.
    void finish() {
        flush();
        if (paged_ && stops_ && !stopped_) stop(kEndPrompt, outTerminal_, inTerminal_);
    }
    // A failure: what is held is never shown.
    void drop() { out_.clear(); }

private:
    // Unpaged text is not wrapped: the terminal wraps it, a pipe gets the lines whole.
    RowBuilder builder() {
        return RowBuilder(
            *gOutGlyphs, paged_ ? measure().columns : 0, [this](std::string_view t) { text(t); },
            [this] { rowEnd(); }, [this] { beginRow(); });
    }
    void flush() {
        writeOrFail(1, out_);
        out_.clear();
    }
    // A row begins: first the prompt the last full page waits for, then, on
    // a new page, the terminal's size as it is now.
    void beginRow() {
        if (stopped_) return;
        if (pageFull_) {
            pageFull_ = false;
            flush();
            const PageKey key = stop(kMorePrompt, outTerminal_, inTerminal_);
            if (key == PageKey::Stop) stopped_ = true;
            if (key == PageKey::End) stops_ = false;
            newPage_ = stops_;
            if (stopped_) return;
        }
        if (newPage_) {
            if (outTerminal_) out_ += kClearScreen;
            if (stops_) {
                const Screen screen = measure();
                perPage_ = outTerminal_ || inTerminal_ ? std::max(1, screen.rows - 1) : kDefaultRows - 1;
                rows_.setWidth(screen.columns);
            }
        }
        newPage_ = false;
    }
    // However long the line, no more than kFlushBytes are held.
    void text(std::string_view t) {
        if (stopped_) return;
        out_ += t;
        if (out_.size() >= kFlushBytes) flush();
    }
    void rowEnd() {
        if (stopped_) return;
        out_ += outTerminal_ ? "\r\n" : "\n";
        if (stops_ && ++filled_ >= perPage_) {
            filled_ = 0;
            pageFull_ = true;
        } else if (out_.size() >= kFlushBytes) {
            flush();
        }
    }

    bool paged_, outTerminal_, inTerminal_;
    bool stops_;
    int perPage_ = kDefaultRows - 1;
    RowBuilder rows_;
    std::string out_;
    int filled_ = 0;
    bool pageFull_ = false;
    bool newPage_ = true;
    bool stopped_ = false;
};

int toConsole(const Archive& archive, const std::vector<Entry>& entries, const std::vector<std::size_t>& chosen,
              bool paged) {
    ConsoleSink sink(paged, ::isatty(1) != 0, ::isatty(0) != 0);
    try {
        streamMembers(archive, entries, chosen, sink);
    } catch (const Failure&) {
        sink.drop();
        throw;
    }
    sink.finish();
    return 0;
}

// ---- the printer -------------------------------------------------------

// A file of its own in the temporary folder, gone when closed (or at once
// on a file system without unnamed files): what a print job takes, held
// off the memory.
UniqueFd spoolFile() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    UniqueFd fd(::open(dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        std::string name = dir + "/pkunzip-print-XXXXXX";
        fd = UniqueFd(::mkostemp(name.data(), O_CLOEXEC));
        if (fd.get() >= 0) ::unlink(name.c_str());
    }
    if (fd.get() < 0) fail(dir, std::string("cannot hold the text to print: ") + std::strerror(errno));
    return fd;
}

// Hands the text in `spool` to lp as one job titled `title`; fails with our
// own words (lp's never say that the print service is down).
void printJob(const std::string& subject, const std::string& title, const UniqueFd& spool) {
    const auto lp = platform::findProgram("lp");
    if (!lp) fail(subject, "not printed: the printing system is not installed (no lp)");
    if (::lseek(spool.get(), 0, SEEK_SET) != 0) fail(subject, std::string("not printed: ") + std::strerror(errno));
    UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    auto [jobRead, jobWrite] = makePipe();
    auto [msgRead, msgWrite] = makePipe();
    // An lp that ends before it has read the job must not end us with
    // SIGPIPE: the write fails instead, and lp's status says the rest.
    ::signal(SIGPIPE, SIG_IGN);
    Running run(*lp, {"lp", "-s", "-t", title, "-o", "document-format=text/plain"},
                {{{0, jobRead.get()}, {1, msgWrite.get()}, {2, msgWrite.get()}}, {}});
    jobRead.reset();
    msgWrite.reset();
    ::fcntl(jobWrite.get(), F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + kPrintTimeout;
    char chunk[65536];
    std::string_view rest;   // read from the spool, not yet taken by lp
    bool spoolDone = false;  // every byte of the spool read
    auto refill = [&] {
        while (rest.empty() && !spoolDone) {
            const ssize_t n = ::read(spool.get(), chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) spoolDone = true;
            else rest = std::string_view(chunk, static_cast<std::size_t>(n));
        }
    };
    std::string messages;
    bool timedOut = false;
    refill();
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
            refill();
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
    if (status != 0 || !rest.empty() || !spoolDone) {
        // The two refusals lp words well enough to say in our own words.
        if (messages.find("Quota limit reached") != std::string::npos)
            fail(subject, "not printed: the session's space is full (its print quota is reached)");
        if (messages.find("Too many active jobs") != std::string::npos)
            fail(subject, "not printed: too many prints are still under way; try again when they are done");
        fail(subject, "not printed: no printer is ready or the print service is not running");
    }
}

// How much of a printed text is looked at for its headline.
constexpr std::size_t kHeadlineBytes = 512;

// The first line of `text` that is not blank, trimmed; empty when the
// bytes looked at hold none whole.
std::string firstLine(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        if (end == std::string_view::npos) return {};
        std::string_view line = text.substr(at, end - at);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\f')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty()) return std::string(line);
        at = end + 1;
    }
    return {};
}

// Each member becomes one print job once it has come out whole.
int toPrinter(const Archive& archive, const std::vector<Entry>& entries, const std::vector<std::size_t>& chosen) {
    struct Jobs : MemberSink {
        const Archive* archive = nullptr;
        UniqueFd spool;
        PrintText text;
        std::string head;  // the text's first bytes, for its headline
        void begin(const Entry&) override {
            spool = spoolFile();
            text = PrintText();
            head.clear();
        }
        bool data(std::string_view bytes) override {
            try {
                const std::string out = text.feed(bytes);
                if (head.size() < kHeadlineBytes) head += out.substr(0, kHeadlineBytes - head.size());
                writeOrFail(spool.get(), out);
            } catch (const Failure&) {
                fail(archive->shownName, std::string("cannot hold the text to print: ") + std::strerror(errno));
            }
            return true;
        }
        // The job is titled "member - headline", the headline being the
        // text's first line that is not blank: the queue and the printed
        // file name the release.
        void end(const Entry& e) override {
            std::string title = platform::displayName(e.name, Glyphs::utf8());
            if (const std::string line = firstLine(head); !line.empty()) title += " - " + line;
            printJob(archive->shownName + ": " + member(e.name), title, spool);
            spool.reset();
        }
    } sink;
    sink.archive = &archive;
    checkTotal(archive, entries, chosen);
    streamMembers(archive, entries, chosen, sink);
    return 0;
}

// ---- the command line --------------------------------------------------

int run(const Command& cmd) {
    const Archive archive = openArchive(cmd.archive);
    const auto entries = listMembers(archive);
    const auto chosen = selectMembers(archive, entries, cmd.members, cmd.mode == Mode::Extract);
    switch (cmd.mode) {
        case Mode::Extract: return extract(archive, entries, chosen);
        case Mode::Console: return toConsole(archive, entries, chosen, false);
        case Mode::Paged: return toConsole(archive, entries, chosen, true);
        case Mode::Print: return toPrinter(archive, entries, chosen);
    }
    return kStatusFailed;
}

void say(const std::string& line) {
    if (line.empty()) return;
    const std::string out = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(2, out.data(), out.size());
}

// Every failure ends here: its one line said (and, on a terminal, a key
// awaited so that it is read), the failure status returned.
int failed(const std::string& message) {
    say(message);
    platform::pauseAfterFailure();
    return kStatusFailed;
}

}  // namespace
}  // namespace qzv::pkunzip

int main(int argc, char** argv) {
    using namespace qzv::pkunzip;
    // Alone, --help and --version answer; otherwise they are option letters
    // (an unknown one) as before.
    if (qzv::answerAbout(argc, argv, "pkunzip",
                         std::string(kUsage) +
                             "\nExtracts members of ARCHIVE (.zip) into the current directory; -c\n"
                             "writes them to the screen, -cm a screenful at a time, -p prints them.\n"
                             "See pkunzip(1).\n"))
        return 0;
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
        return failed(f.message);
    } catch (const std::exception& e) {
        return failed(std::string("pkunzip: ") + e.what());
    }
}
