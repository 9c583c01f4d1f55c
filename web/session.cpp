// One visitor's session.
#include "session.hpp"

#include "child.hpp"
#include "printing.hpp"

#include <linux/openat2.h>
#include <sys/syscall.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qzvweb {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr unsigned short kCols = 80, kRows = 25;
// Output waiting for a slow socket beyond this stops the reading of the
// terminal (and so, soon, qzv itself) until half of it has gone.
constexpr std::size_t kMaxQueued = 256 * 1024;
// Keys waiting for qzv beyond this stop the reading of the socket.
constexpr std::size_t kMaxKeys = 64 * 1024;
// After the hang-up, programs that stay get SIGKILL this much later.
constexpr auto kKillAfter = 3s;
// A socket that has not closed this long after the end is cut.
constexpr auto kCloseWithin = 5s;

// A name from a file or a print title as a download name: letters, digits,
// dot, dash and underscore, lower case, never empty or hidden.
std::string downloadName(const std::string& raw, const std::string& fallback) {
    std::string out;
    for (char c : raw) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (out.size() >= 64) break;
    }
    while (!out.empty() && out.front() == '.') out.erase(out.begin());
    return out.empty() ? fallback : out;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

// Copies the file `from` to the new file `to`. A signal that comes meanwhile
// (the server's SIGCHLD) cuts a read or write short, never the copy.
void copyFile(const std::string& from, const std::string& to) {
    auto fail = [&](const char* what) { throw std::runtime_error(std::string(what) + " " + from + ": " + std::strerror(errno)); };
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fail("cannot read");
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        fail("cannot copy");
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(in);
            if (::close(out) != 0 || n < 0) fail("cannot copy");
            return;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t m = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (m < 0 && errno == EINTR) continue;
            if (m < 0) {
                ::close(in);
                ::close(out);
                fail("cannot copy");
            }
            done += m;
        }
    }
}

// Opens `path` beneath the folder `dir` for reading: never through a link,
// never out of that folder.
int openBeneath(int dir, const std::string& path) {
    open_how how{};
    how.flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    return static_cast<int>(::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how));
}

// Removes `dir` and all below it, making folders writable first where a
// session's programs took that away.
void removeTree(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ec) return;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(dir.c_str(), 0700);
    fs::remove_all(dir, ec);
    if (ec) logLine("could not remove " + dir + ": " + ec.message());
}

// Why a socket's read or write failed, as the log says it.
std::string socketTrouble(const beast::error_code& ec) {
    if (ec == websocket::error::closed || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::not_connected || ec == asio::error::broken_pipe)
        return "the visitor left";
    if (ec == websocket::error::message_too_big) return "the visitor sent a message over the limit";
    if (ec == beast::error::timeout) return "the visitor's connection stopped answering";
    return "its socket failed (" + ec.message() + ")";
}

}  // namespace

Session::Session(Server& server, beast::tcp_stream&& stream, std::string token, int slot,
                 unsigned short xpixel, unsigned short ypixel)
    : server_(server),
      ws_(std::move(stream)),
      token_(std::move(token)),
      id_(randomToken().substr(0, 12)),
      slot_(slot),
      xpixel_(xpixel),
      ypixel_(ypixel),
      pty_(server.io()),
      ticker_(server.io()),
      killTimer_(server.io()) {}

Session::~Session() {
    if (dirFd_ >= 0) ::close(dirFd_);
    if (printFd_ >= 0) ::close(printFd_);
}

int Session::openOffered(const std::string& kind, const std::string& file) const {
    if (kind == "print") return printFd_ < 0 ? -1 : openBeneath(printFd_, file);
    if (dirFd_ < 0) return -1;
    return openBeneath(dirFd_, (kind == "B:" ? "drive-b/" : "drive-c/") + file);
}

std::uint64_t Session::usedSpace() const {
    std::uint64_t used = 0;
    for (const auto& [name, size] : sizes_) used += size;
    return used;
}

void Session::start(http::request<http::empty_body>&& request) {
    auto self = shared_from_this();
    beast::get_lowest_layer(ws_).expires_never();
    const auto heartbeat = std::chrono::seconds(server_.options().heartbeatSeconds);
    // A ping after a heartbeat of silence; no answer in as long again ends it.
    ws_.set_option(websocket::stream_base::timeout{10s, 2 * heartbeat, true});
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& r) { r.set(http::field::server, "qzv-web"); }));
    ws_.read_message_max(server_.options().maxMessage);
    // A fixed send buffer: what a visitor who stops reading holds up stays
    // small, and the stall shows soon.
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().set_option(asio::socket_base::send_buffer_size(128 * 1024), ignored);
    ws_.binary(true);
    auto req = std::make_shared<http::request<http::empty_body>>(std::move(request));
    ws_.async_accept(*req, [self, req](beast::error_code ec) {
        if (ec) {
            self->socketDone_ = true;
            self->end("its socket's handshake failed");
            return;
        }
        self->started_ = self->lastKey_ = std::chrono::steady_clock::now();
        try {
            self->prepareFolder();
        } catch (const std::exception& e) {
            logLine("session " + self->id_ + ": no folder: " + e.what());
            self->end("the server could not make its folder");
            return;
        }
        self->send("{\"t\":\"start\"}", true);
        self->readSocket();
        self->tick();
        self->addQueue();
    });
}

void Session::prepareFolder() {
    const auto& o = server_.options();
    dir_ = (fs::path(o.work) / ("s-" + id_)).string();
    fs::create_directory(dir_);
    ::chmod(dir_.c_str(), 0700);
    // Taken now, before any of the session's programs runs: what the server
    // reads of the session's later is opened beneath it.
    dirFd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd_ < 0) throw std::runtime_error("cannot open " + dir_);
    // Prints come back to a folder of the server's beside it, which the
    // session cannot reach.
    printDir_ = (fs::path(o.work) / ("p-" + id_)).string();
    if (::mkdir(printDir_.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + printDir_);
    printFd_ = ::open(printDir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (printFd_ < 0) throw std::runtime_error("cannot open " + printDir_);
    for (const char* sub : {"kit", "drive-b", "drive-c", "home", "tmp"})
        fs::create_directory(fs::path(dir_) / sub);
    for (const auto& entry : fs::directory_iterator(o.kit)) {
        if (entry.is_regular_file())
            copyFile(entry.path().string(), (fs::path(dir_) / "kit" / entry.path().filename()).string());
    }
    if (auto who = server_.credentialsFor(slot_)) {
        // The session's user owns all of it.
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            if (::lchown(entry.path().c_str(), who->first, who->second) != 0) throw std::runtime_error("chown");
        if (::chown(dir_.c_str(), who->first, who->second) != 0) throw std::runtime_error("chown");
    }
    auto self = shared_from_this();
    const std::pair<std::string, const char*> offeredFolders[] = {
        {printDir_, "print"}, {dir_ + "/drive-b", "B:"}, {dir_ + "/drive-c", "C:"}};
    for (const auto& [folder, kind] : offeredFolders) {
        std::weak_ptr<Session> weak = self;
        std::string k = kind;
        int wd = server_.watch(folder, [weak, folder, k](const std::string& name) {
            if (auto s = weak.lock()) s->offerFile(folder, k, name);
        });
        if (wd >= 0) watches_.push_back(wd);
    }
}

// A print queue of the session's own in the server's scheduler, whose
// device files each job in the session's print folder, and the socket on
// which the session's lp hands its jobs to the server. qzv starts at the
// same time: a visitor takes some keys to reach PRINT, and the scheduler
// makes queues one at a time, so waiting for it would delay every first
// frame when many visitors come at once.
void Session::addQueue() {
    const auto& o = server_.options();
    if (!o.cups.empty() && !server_.lpadmin().empty()) {
        queue_ = "qzvweb-" + id_;
        std::weak_ptr<Session> weak = shared_from_this();
        print_ = std::make_shared<PrintChannel>(
            server_, id_, queue_,
            PrintChannel::Limits{static_cast<std::size_t>(o.printJobs), o.spaceMiB * 1024 * 1024, 1024 * 1024},
            [weak] {
                auto s = weak.lock();
                return s ? s->usedSpace() : 0;
            });
        const auto asked = std::chrono::steady_clock::now();
        pid_t pid = print_->open(dir_ + "/print.sock", server_.credentialsFor(slot_))
                        ? spawnPlain({server_.lpadmin(), "-p", queue_, "-E", "-v", o.printDevice + printDir_, "-P", o.ppd},
                                     {"CUPS_SERVER=" + o.cups, "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + printDir_})
                        : -1;
        if (pid < 0) {
            queue_.clear();
            print_->close();
            print_.reset();
        } else {
            queueBusy_ = true;
            auto self = shared_from_this();
            server_.onChildExit(pid, [self, asked](int status) {
                self->queueBusy_ = false;
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
                if (status != 0) {
                    logLine("session " + self->id_ + ": its print queue could not be made (lpadmin status " + std::to_string(status) + ")");
                } else {
                    self->queueMade_ = true;
                    self->queueMs_ = ms.count();
                }
                self->finishIfDone();
            });
        }
    }
    startProgram();
}

std::vector<std::string> Session::programArgv() const {
    const auto& o = server_.options();
    if (!server_.sandboxed()) return {o.qzv};
    // Only the session's folder writable; the system and the program's own
    // tree read-only (no print service: its prints go through the server);
    // no network; its own
    // process space, which ends whole when its first process does.
    std::vector<std::string> a = {server_.bwrap(), "--unshare-all", "--die-with-parent", "--dev", "/dev", "--proc", "/proc",
                                  "--tmpfs", "/tmp", "--ro-bind", "/usr", "/usr", "--ro-bind", "/etc", "/etc"};
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        std::error_code ec;
        if (fs::is_symlink(top, ec)) {
            a.insert(a.end(), {"--symlink", fs::read_symlink(top, ec).string(), top});
        } else if (fs::is_directory(top, ec)) {
            a.insert(a.end(), {"--ro-bind", top, top});
        }
    }
    // The tree that holds bin/qzv and libexec/qzv/.
    std::string tree = fs::path(o.qzv).parent_path().parent_path().string();
    if (tree != "/usr") a.insert(a.end(), {"--ro-bind", tree, tree});
    a.insert(a.end(), {"--bind", dir_, dir_, "--chdir", dir_ + "/kit", "--", o.qzv});
    return a;
}

std::vector<std::string> Session::programEnv() const {
    std::vector<std::string> env = {
        "TERM=xterm-256color",
        "LANG=C.UTF-8",
        // The session's lp, first, hands jobs to the server; no lp of the
        // system's is reached.
        "PATH=" + (server_.sessionLpFolder().empty() ? "" : server_.sessionLpFolder() + ":") + "/usr/local/bin:/usr/bin:/bin",
        "HOME=" + dir_ + "/home",
        "TMPDIR=" + dir_ + "/tmp",
        "DOSDRIVE_B=" + dir_ + "/drive-b",
        "DOSDRIVE_C=" + dir_ + "/drive-c",
        // The page's terminal shows sixel pictures; it is not asked over the network.
        "SLIDE_GRAPHICS=sixel",
    };
    if (print_) env.push_back("QZV_PRINT_SOCKET=" + dir_ + "/print.sock");
    // No scheduler for any lp of the system's: it finds none and says so.
    env.push_back("CUPS_SERVER=" + dir_ + "/tmp/no-print-service");
    return env;
}

void Session::startProgram() {
    const auto& o = server_.options();
    auto pty = openPty(kCols, kRows, xpixel_, ypixel_);
    if (!pty) {
        end("the server has no pseudo-terminal free");
        return;
    }
    ChildPlan plan;
    plan.argv = programArgv();
    plan.env = programEnv();
    plan.cwd = dir_ + "/kit";
    plan.credentials = server_.credentialsFor(slot_);
    const rlim_t mib = 1024 * 1024;
    if (o.memoryMiB) plan.limits.push_back({RLIMIT_AS, o.memoryMiB * mib});
    plan.limits.push_back({RLIMIT_FSIZE, o.fileMiB * mib});
    plan.limits.push_back({RLIMIT_CPU, o.cpuSeconds});
    plan.limits.push_back({RLIMIT_CORE, 0});
    // The count of processes is per user ID, so it holds per session only
    // when the session has a user ID of its own.
    if (server_.ownUserPerSession()) plan.limits.push_back({RLIMIT_NPROC, o.processes});
    if (plan.credentials) ::fchown(pty->slave, plan.credentials->first, plan.credentials->second);
    child_ = spawnOnPty(plan, pty->slave);
    ::close(pty->slave);
    if (child_ < 0) {
        ::close(pty->master);
        end("the server could not start the program");
        return;
    }
    childDone_ = false;
    pty_.assign(pty->master);
    auto self = shared_from_this();
    server_.onChildExit(child_, [self](int) {
        self->childDone_ = true;
        // Its terminal reports the end once the rest of its output is read.
        if (!self->ended_) {
            self->killTimer_.expires_after(1s);
            self->killTimer_.async_wait([self](beast::error_code ec) {
                if (!ec) self->end("the program ended");
            });
        }
        self->finishIfDone();
    });
    logLine("session " + id_ + " start");
    readPty();
    writeKeys();
}

void Session::readPty() {
    auto self = shared_from_this();
    pty_.async_read_some(asio::buffer(ptyBuffer_), [self](beast::error_code ec, std::size_t n) {
        if (self->ended_) return;
        if (ec) {
            self->end("the program ended");
            return;
        }
        self->send(std::string(self->ptyBuffer_.data(), n), false);
        if (self->outgoingBytes_ > kMaxQueued) {
            self->ptyPaused_ = true;
            return;
        }
        self->readPty();
    });
}

void Session::readSocket() {
    auto self = shared_from_this();
    ws_.async_read(incoming_, [self](beast::error_code ec, std::size_t n) {
        if (ec) {
            if (!self->ws_.is_open() || ec != websocket::error::message_too_big) self->socketDone_ = true;
            self->socketDone_ = self->socketDone_ || ec != websocket::error::message_too_big;
            self->end(socketTrouble(ec));
            self->finishIfDone();
            return;
        }
        std::string data = beast::buffers_to_string(self->incoming_.data());
        self->incoming_.consume(n);
        if (self->ended_) return;
        if (self->ws_.got_text()) {
            // "px W H": the terminal's size in pixels, for pictures.
            std::istringstream in(data);
            std::string word;
            unsigned w = 0, h = 0;
            if (in >> word >> w >> h && word == "px" && w > 0 && h > 0 && w < 65536 && h < 65536) {
                self->xpixel_ = static_cast<unsigned short>(w);
                self->ypixel_ = static_cast<unsigned short>(h);
                if (self->pty_.is_open()) setPixelSize(self->pty_.native_handle(), kCols, kRows, self->xpixel_, self->ypixel_);
            }
        } else {
            self->keys_ += data;
            self->lastKey_ = std::chrono::steady_clock::now();
        }
        self->writeKeys();
        if (self->keys_.size() < kMaxKeys) self->readSocket();
        else self->socketPaused_ = true;
    });
}

void Session::writeKeys() {
    if (keysWriting_ || keys_.empty() || !pty_.is_open() || ended_) return;
    keysWriting_ = true;
    inFlightKeys_ = std::move(keys_);
    keys_.clear();
    auto self = shared_from_this();
    asio::async_write(pty_, asio::buffer(inFlightKeys_), [self](beast::error_code ec, std::size_t) {
        self->keysWriting_ = false;
        self->inFlightKeys_.clear();
        if (ec || self->ended_) return;  // the reading side reports the end
        self->writeKeys();
        if (self->socketPaused_ && self->keys_.size() < kMaxKeys) {
            self->socketPaused_ = false;
            self->readSocket();
        }
    });
}

void Session::send(std::string message, bool text) {
    if (socketDone_) return;
    outgoingBytes_ += message.size();
    if (!text && !outgoing_.empty() && !outgoing_.back().text && outgoing_.back().data.size() < kMaxQueued)
        outgoing_.back().data += message;
    else
        outgoing_.push_back({std::move(message), text});
    flush();
}

void Session::flush() {
    if (writing_ || socketDone_) return;
    if (outgoing_.empty()) {
        if (closing_) {
            closing_ = false;
            auto self = shared_from_this();
            ws_.async_close(websocket::close_code::normal, [self](beast::error_code) {
                self->socketDone_ = true;
                self->finishIfDone();
            });
        }
        return;
    }
    current_ = std::move(outgoing_.front());
    outgoing_.pop_front();
    writing_ = true;
    writeSince_ = std::chrono::steady_clock::now();
    ws_.text(current_.text);
    auto self = shared_from_this();
    ws_.async_write(asio::buffer(current_.data), [self](beast::error_code ec, std::size_t) {
        self->writing_ = false;
        self->outgoingBytes_ -= self->current_.data.size();
        self->current_.data.clear();
        if (ec) {
            self->socketDone_ = true;
            self->end(socketTrouble(ec));
            self->finishIfDone();
            return;
        }
        if (self->ptyPaused_ && !self->ended_ && self->outgoingBytes_ < kMaxQueued / 2) {
            self->ptyPaused_ = false;
            self->readPty();
        }
        self->flush();
    });
}

void Session::tick() {
    if (ended_) return;
    const auto now = std::chrono::steady_clock::now();
    const auto& o = server_.options();
    if (now - lastKey_ > std::chrono::seconds(o.idleSeconds)) {
        end("no key came for " + std::to_string(o.idleSeconds) + " s");
        return;
    }
    if (writing_ && now - writeSince_ > std::chrono::seconds(2 * o.heartbeatSeconds)) {
        // The visitor's side takes nothing: no closing handshake can pass either.
        end("the visitor stopped reading");
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        return;
    }
    auto self = shared_from_this();
    ticker_.expires_after(1s);
    ticker_.async_wait([self](beast::error_code ec) {
        if (!ec) self->tick();
    });
}

void Session::offerFile(const std::string& folder, const std::string& kind, const std::string& name) {
    if (ended_ || name.empty() || name.front() == '.') return;
    if (kind == "print") {
        // The print service's device writes job-ID and job-ID.title, in
        // either order: the job is offered once both are there.
        const bool isTitle = name.size() > 6 && name.compare(name.size() - 6, 6, ".title") == 0;
        const std::string job = isTitle ? name.substr(0, name.size() - 6) : name;
        const fs::path jobPath = fs::path(folder) / job, titlePath = fs::path(folder) / (job + ".title");
        if (!fs::exists(jobPath) || !fs::exists(titlePath)) return;
        std::ifstream in(titlePath);
        std::string title((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!jobsBack_.insert(job).second) return;
        if (print_) print_->landed();
        offered(job, downloadName(title, job) + ".pdf", "application/pdf", kind);
        return;
    }
    offered(name, downloadName(name, "file"), "application/octet-stream", kind);
}

void Session::offered(const std::string& file, const std::string& shown, const std::string& type, const std::string& kind) {
    // A link or a folder is offered too, and never served (only a regular
    // file reached through no link is).
    int fd = openOffered(kind, file);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) st.st_size = 0;
    if (fd >= 0) ::close(fd);
    // What the session's files take counts against its space; a copy over it
    // is not offered (prints over it are refused before they are made).
    const std::string key = kind + "/" + shown;
    const auto before = sizes_.count(key) ? sizes_[key] : 0;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const auto space = server_.options().spaceMiB * 1024 * 1024;
    if (kind != "print" && usedSpace() - before + size > space) {
        send("{\"t\":\"full\",\"why\":" + jsonString("the session's space is full: " + shown + " is not offered") + "}", true);
        return;
    }
    sizes_[key] = size;
    if (kind == "print") {
        // The print of the same name before goes: its file too, which is the
        // server's and would otherwise take space the session no longer sees.
        auto [earlier, fresh] = printFiles_.try_emplace(shown, file);
        if (!fresh && earlier->second != file) {
            ::unlinkat(printFd_, earlier->second.c_str(), 0);
            ::unlinkat(printFd_, (earlier->second + ".title").c_str(), 0);
            earlier->second = file;
        }
    }
    std::string url = server_.offer(token_, Offered{weak_from_this(), kind, file, shown, type});
    send("{\"t\":\"file\",\"kind\":" + jsonString(kind) + ",\"name\":" + jsonString(shown) + ",\"url\":" + jsonString(url) + "}", true);
}

void Session::end(const std::string& why) {
    if (ended_) return;
    ended_ = true;
    why_ = why;
    endedAt_ = std::chrono::steady_clock::now();
    auto self = shared_from_this();
    ticker_.cancel();
    for (int wd : watches_) server_.unwatch(wd);
    watches_.clear();
    // The terminal hangs up: its controlling process gets SIGHUP from the
    // kernel, the whole process group from us; SIGKILL for any that stay.
    if (pty_.is_open()) {
        beast::error_code ignored;
        pty_.close(ignored);
    }
    if (child_ > 0 && !childDone_) {
        ::kill(-child_, SIGHUP);
        killTimer_.expires_after(kKillAfter);
        killTimer_.async_wait([self](beast::error_code ec) {
            if (!ec && !self->childDone_) ::kill(-self->child_, SIGKILL);
        });
    } else {
        killTimer_.cancel();
    }
    if (!socketDone_) {
        send("{\"t\":\"end\",\"why\":" + jsonString(why) + "}", true);
        closing_ = true;
        flush();
        ticker_.expires_after(kCloseWithin);
        ticker_.async_wait([self](beast::error_code ec) {
            if (ec || self->socketDone_) return;
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws_).socket().close(ignored);
            self->socketDone_ = true;
            self->finishIfDone();
        });
    }
    finishIfDone();
}

void Session::finishIfDone() {
    if (finished_ || !ended_ || !socketDone_ || !childDone_ || queueBusy_) return;
    finished_ = true;
    ticker_.cancel();
    killTimer_.cancel();
    server_.withdraw(token_);
    if (print_) print_->close();
    if (queueMade_) {
        const auto& o = server_.options();
        pid_t pid = spawnPlain({server_.lpadmin(), "-x", queue_}, {"CUPS_SERVER=" + o.cups, "PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
        if (pid > 0) server_.onChildExit(pid, [](int) {});
    }
    if (!dir_.empty()) removeTree(dir_);
    if (!printDir_.empty()) removeTree(printDir_);
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(endedAt_ - started_);
    std::string line = "session " + id_ + " end: " + why_ + " after " + std::to_string(started_.time_since_epoch().count() ? secs.count() : 0) + " s";
    if (queueMade_) line += " (its print queue took " + std::to_string(queueMs_) + " ms to make)";
    logLine(line);
    server_.sessionDone(token_, slot_);
}

}  // namespace qzvweb
