// qzv-web's server: the listener, the page, the session sockets, downloads,
// signals and the children of every session.
#include "server.hpp"

#include "child.hpp"
#include "session.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qzvweb {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

void logLine(const std::string& text) {
    std::string line = "qzv-web: " + text + "\n";
    // One write, so that lines of concurrent events never mix.
    [[maybe_unused]] auto n = ::write(2, line.data(), line.size());
}

std::string randomToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
        else if (errno != EINTR) std::abort();  // no randomness: no safe names
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

namespace {

bool isToken(std::string_view s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The value of `key` in a query string "a=1&b=2", or empty.
std::string queryValue(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        auto amp = query.find('&');
        auto part = query.substr(0, amp);
        if (part.size() > key.size() && part.substr(0, key.size()) == key && part[key.size()] == '=')
            return std::string(part.substr(key.size() + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string busyPage(int sessions) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>The press kit is busy</title></head>\n"
           "<body><h1>The press kit is busy</h1>\n<p>All of its " + std::to_string(sessions) +
           " places are taken just now. Please try again in a few minutes.</p></body></html>\n";
}

// The first of `paths` that may be run, or empty.
std::string firstProgram(std::initializer_list<const char*> paths) {
    for (const char* p : paths)
        if (::access(p, X_OK) == 0) return p;
    return {};
}

using Response = http::response<http::string_body>;

std::shared_ptr<Response> makeResponse(http::status status, unsigned version, bool keepAlive,
                                       std::string contentType, std::string body) {
    auto r = std::make_shared<Response>(status, version);
    r->set(http::field::server, "qzv-web");
    r->set(http::field::content_type, contentType);
    r->set(http::field::cache_control, "no-store");
    r->set("X-Content-Type-Options", "nosniff");
    r->set("Referrer-Policy", "no-referrer");
    r->keep_alive(keepAlive);
    r->body() = std::move(body);
    r->prepare_payload();
    return r;
}

std::shared_ptr<Response> notFound(unsigned version, bool keepAlive) {
    return makeResponse(http::status::not_found, version, keepAlive, "text/plain; charset=utf-8", "not found\n");
}

// One HTTP connection: requests answered in turn until it closes or asks
// for the session's WebSocket.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Server& server, tcp::socket&& socket, int& count)
        : server_(server), stream_(std::move(socket)), count_(count) {
        ++count_;
    }
    ~Connection() { --count_; }

    void read() {
        parser_.emplace();
        parser_->header_limit(8 * 1024);
        stream_.expires_after(20s);
        auto self = shared_from_this();
        http::async_read(stream_, buffer_, *parser_, [self](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            auto request = self->parser_->release();
            self->server_.handle(std::move(self->stream_), std::move(request),
                                 [self](std::shared_ptr<Response> response) { self->write(std::move(response)); });
        });
    }

private:
    void write(std::shared_ptr<Response> response) {
        response_ = std::move(response);
        auto self = shared_from_this();
        stream_.expires_after(20s);
        http::async_write(stream_, *response_, [self](beast::error_code ec, std::size_t) {
            bool again = !ec && self->response_->keep_alive();
            self->response_.reset();
            if (again) self->read();
            else self->close();
        });
    }
    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    Server& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::shared_ptr<Response> response_;
    int& count_;
};

int connections = 0;

}  // namespace

// The bytes of an offered file: a regular file (never a link a session
// made, nor reached through one) no larger than a session may write.
std::optional<std::string> Server::readOffered(const Offered& file) const {
    auto session = file.session.lock();
    if (!session) return std::nullopt;
    int fd = session->openOffered(file.kind, file.file);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    std::optional<std::string> body;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) <= options_.fileMiB * 1024 * 1024) {
        std::string data(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < data.size()) {
            ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        data.resize(got);
        body = std::move(data);
    }
    ::close(fd);
    return body;
}

Server::Server(asio::io_context& io, Options options)
    : io_(io),
      options_(std::move(options)),
      acceptor_(io),
      stopSignals_(io, SIGTERM, SIGINT, SIGHUP),
      childSignal_(io, SIGCHLD) {}

// The IDs still held go back, their lock files with them.
Server::~Server() {
    while (!leases_.empty()) releaseUid(leases_.begin()->first);
    if (leaseDir_ >= 0) ::close(leaseDir_);
}

std::optional<std::pair<uid_t, gid_t>> Server::credentialsFor(int slot) const {
    if (!runAs_) return std::nullopt;
    auto lease = leases_.find(slot);
    if (!ownUser_ || lease == leases_.end()) return runAs_;
    return std::make_pair(lease->second.uid, runAs_->second);
}

namespace {

// Every user ID (real, effective, saved, file system) a process of this
// machine runs as now.
std::set<uid_t> uidsInUse() {
    std::set<uid_t> used;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(it->path() / "status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("Uid:", 0) != 0) continue;
            std::istringstream ids(line.substr(4));
            unsigned long id = 0;
            while (ids >> id) used.insert(static_cast<uid_t>(id));
            break;
        }
    }
    return used;
}

// Servers on one machine share this folder, so that no two take one ID.
constexpr const char* leaseFolder = "/run/qzv-web";
// How many IDs from --uid-base on are tried.
constexpr std::uint64_t leaseRange = 65536;

}  // namespace

bool Server::leaseUid(int slot) {
    if (leaseDir_ < 0) {
        if (::mkdir(leaseFolder, 0755) != 0 && errno != EEXIST) {
            logLine(std::string("cannot make ") + leaseFolder + ": " + std::strerror(errno));
            return false;
        }
        leaseDir_ = ::open(leaseFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st{};
        // Only root may make or remove lock files there.
        if (leaseDir_ < 0 || ::fstat(leaseDir_, &st) != 0 || st.st_uid != 0 || (st.st_mode & 022) != 0) {
            if (leaseDir_ >= 0) ::close(leaseDir_);
            leaseDir_ = -1;
            logLine(std::string(leaseFolder) + " is not a folder only root may write");
            return false;
        }
    }
    const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{options_.uidBase} + leaseRange, 0xfffffffeULL);
    for (std::uint64_t id = options_.uidBase; id < last; ++id) {
        const uid_t uid = static_cast<uid_t>(id);
        if (uid == 0 || uid == runAs_->first) continue;
        const std::string name = "uid-" + std::to_string(id) + ".lock";
        int fd = ::openat(leaseDir_, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // The holder before may have removed the file between the open and
        // the lock: that lock is on a file no other server sees.
        struct stat held{}, named{};
        if (::fstat(fd, &held) != 0 || ::fstatat(leaseDir_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        // Looked at with the lock held: no server can start a process as
        // this ID now, and one left by anything else shows.
        if (uidsInUse().count(uid)) {
            ::unlinkat(leaseDir_, name.c_str(), 0);
            ::close(fd);
            continue;
        }
        leases_[slot] = {uid, fd};
        return true;
    }
    return false;
}

void Server::releaseUid(int slot) {
    auto lease = leases_.find(slot);
    if (lease == leases_.end()) return;
    // Removed while still locked, so that a server waiting on it sees a
    // different file and tries again.
    ::unlinkat(leaseDir_, ("uid-" + std::to_string(lease->second.uid) + ".lock").c_str(), 0);
    ::close(lease->second.fd);
    leases_.erase(lease);
}

bool Server::prepare() {
    ::signal(SIGPIPE, SIG_IGN);
    beast::error_code ec;
    auto address = asio::ip::make_address(options_.listenHost, ec);
    tcp::endpoint endpoint;
    if (ec) {
        tcp::resolver resolver(io_);
        auto found = resolver.resolve(options_.listenHost, std::to_string(options_.listenPort), ec);
        if (ec || found.empty()) {
            logLine("cannot resolve " + options_.listenHost + ": " + ec.message());
            return false;
        }
        endpoint = *found.begin();
    } else {
        endpoint = tcp::endpoint(address, options_.listenPort);
    }
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        logLine("cannot listen on " + options_.listenHost + ":" + std::to_string(options_.listenPort) + ": " + ec.message());
        return false;
    }
    const auto bound = acceptor_.local_endpoint();
    if (options_.work.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        fs::path base = tmp && *tmp == '/' ? tmp : "/tmp";
        options_.work = (base / ("qzv-web-" + std::to_string(bound.port()))).string();
    }

    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam(options_.user.c_str());
        if (!pw) {
            logLine("started as root, and there is no user \"" + options_.user + "\" to run the sessions as (--user NAME)");
            return false;
        }
        if (pw->pw_uid == 0) {
            logLine("--user " + options_.user + " is root: sessions never run as root");
            return false;
        }
        runAs_ = std::make_pair(pw->pw_uid, pw->pw_gid);
        ownUser_ = options_.uidBase != 0;
    }

    for (const auto& [path, file, type] : std::initializer_list<std::tuple<const char*, const char*, const char*>>{
             {"/", "index.html", "text/html; charset=utf-8"},
             {"/qzv-web.js", "qzv-web.js", "text/javascript; charset=utf-8"},
             {"/qzv-web.css", "qzv-web.css", "text/css; charset=utf-8"},
             {"/xterm/xterm.js", "xterm.js", "text/javascript; charset=utf-8"},
             {"/xterm/xterm.css", "xterm.css", "text/css; charset=utf-8"},
             {"/xterm/addon-fit.js", "addon-fit.js", "text/javascript; charset=utf-8"},
             {"/xterm/addon-image.js", "addon-image.js", "text/javascript; charset=utf-8"}}) {
        std::ifstream in(fs::path(options_.page) / file, std::ios::binary);
        if (!in) {
            logLine("the page's file " + (fs::path(options_.page) / file).string() + " is missing (--page DIR)");
            return false;
        }
        page_[path] = {type, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
    }
    if (!fs::is_directory(options_.kit) || !fs::exists(fs::path(options_.kit) / "prod.zip")) {
        logLine("no kit (prod.zip) in " + options_.kit + " (--kit DIR)");
        return false;
    }
    if (::access(options_.qzv.c_str(), X_OK) != 0) {
        logLine("cannot run " + options_.qzv + " (--qzv PROGRAM)");
        return false;
    }
    try {
        cleanWork();
    } catch (const std::exception& e) {
        logLine(std::string("work folder: ") + e.what());
        return false;
    }
    if (!options_.cups.empty()) {
        lpadmin_ = firstProgram({"/usr/sbin/lpadmin", "/sbin/lpadmin", "/usr/bin/lpadmin"});
        lp_ = firstProgram({"/usr/bin/lp", "/bin/lp"});
        // The sessions' own lp, in the tree of qzv.
        sessionLp_ = (fs::path(options_.qzv).parent_path().parent_path() / "libexec" / "qzv" / "web").string();
        std::string lacking = lpadmin_.empty() ? "no lpadmin" : lp_.empty() ? "no lp"
                              : ::access((sessionLp_ + "/lp").c_str(), X_OK) != 0 ? "no " + sessionLp_ + "/lp" : "";
        if (!lacking.empty()) {
            logLine(lacking + ": sessions cannot print");
            lpadmin_.clear();
        }
    }
    // The trial runs below run as a session would, under an ID of their own.
    if (ownUser_ && !leaseUid(0)) {
        logLine("no free user ID from " + std::to_string(options_.uidBase) + " on for the sessions (--uid-base N)");
        return false;
    }
    bool ready = true;
    if (runAs_) {
        // The sessions' user must reach the program and its tree.
        pid_t pid = spawnPlain({"/usr/bin/test", "-x", options_.qzv}, {"PATH=/usr/bin:/bin"}, credentialsFor(0));
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            logLine("the sessions' user cannot run " + options_.qzv +
                    ": build or install where others may read it (or name another with --qzv)");
            ready = false;
        }
    }
    ready = ready && chooseSandbox();
    releaseUid(0);
    if (!ready) return false;
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        logLine("no inotify: printed and copied files cannot be offered");
    } else {
        inotify_.emplace(io_, fd);
    }
    for (int i = 0; i < options_.sessions; ++i) freeSlots_.insert(i);

    std::string host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
    std::string as = !runAs_ ? "the server's user"
                     : ownUser_ ? "user IDs " + std::to_string(options_.uidBase) + " and up, group of " + options_.user
                                : options_.user;
    if (!ownUser_) as += " (no process limit per session: the limit counts all processes of a user ID)";
    logLine("kit " + options_.kit + "; at most " + std::to_string(options_.sessions) + " sessions; sandbox: " +
            (sandboxed_ ? "bwrap" : "none") + "; sessions run as " + as + "; printing: " +
            (options_.cups.empty() || lpadmin_.empty() ? "none" : "a queue per session at " + options_.cups));
    logLine("listening on http://" + host + ":" + std::to_string(bound.port()) + "/");
    return true;
}

// The work folder holds only sessions' folders: any there now were left by
// a server that was killed, and go.
void Server::cleanWork() {
    const fs::path work = options_.work;
    if (::mkdir(work.c_str(), 0711) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + work.string());
    struct stat st{};
    if (::lstat(work.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw std::runtime_error(work.string() + " is not a folder of this user's");
    ::chmod(work.c_str(), 0711);
    int removed = 0;
    for (const auto& entry : fs::directory_iterator(work)) {
        std::error_code ec;
        fs::remove_all(entry.path(), ec);
        if (ec) {
            for (auto it = fs::recursive_directory_iterator(entry.path(), ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
            fs::remove_all(entry.path(), ec);
        }
        ++removed;
    }
    if (removed) logLine("removed " + std::to_string(removed) + " folders left in " + work.string() + " by an earlier run");
}

bool Server::chooseSandbox() {
    if (options_.sandbox == Sandbox::None) return true;
    for (const char* p : {"/usr/bin/bwrap", "/bin/bwrap"})
        if (::access(p, X_OK) == 0) {
            bwrap_ = p;
            break;
        }
    std::string why;
    if (bwrap_.empty()) {
        why = "bwrap is not installed";
    } else {
        // A trial run as a session would run: namespaces may be refused here.
        std::vector<std::string> probe = {bwrap_, "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/",
                                          "--dev", "/dev", "--proc", "/proc", "--", "/bin/true"};
        pid_t pid = spawnPlain(probe, {"PATH=/usr/bin:/bin"}, credentialsFor(0));
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            why = "bwrap cannot make namespaces here";
    }
    if (why.empty()) {
        sandboxed_ = true;
        return true;
    }
    if (options_.sandbox == Sandbox::Bwrap) {
        logLine("--sandbox bwrap: " + why);
        return false;
    }
    logLine("no sandbox: " + why);
    return true;
}

void Server::run() {
    accept();
    waitSignals();
    reap();
    readWatches();
    io_.run();
    // Every session's folder is gone by now; the work folder, made at the
    // start, goes too (it stays if anything is left in it).
    if (!options_.work.empty()) ::rmdir(options_.work.c_str());
}

void Server::accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (stopping_) return;
        if (!ec) {
            // Open connections beyond a few per session are dropped at once.
            if (connections < 4 * options_.sessions + 64)
                std::make_shared<Connection>(*this, std::move(socket), connections)->read();
        }
        accept();
    });
}

void Server::waitSignals() {
    stopSignals_.async_wait([this](beast::error_code ec, int signal) {
        if (ec) return;
        stop(signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP");
        waitSignals();
    });
}

void Server::stop(const std::string& why) {
    if (stopping_) return;
    stopping_ = true;
    logLine("stopping (" + why + "): ending " + std::to_string(sessions_.size()) + " sessions");
    beast::error_code ignored;
    acceptor_.close(ignored);
    auto all = sessions_;
    for (auto& [token, session] : all) session->end("the server is stopping");
    // Whatever has not ended by then is killed; the folders still go.
    stopTimer_.emplace(io_, 10s);
    stopTimer_->async_wait([this](beast::error_code ec) {
        if (ec) return;
        logLine("sessions still running after 10 s: killed");
        for (auto& [pid, done] : children_) ::kill(-pid, SIGKILL);
        io_.stop();
    });
    if (sessions_.empty() && children_.empty()) io_.stop();
}

void Server::sessionDone(const std::string& token, int slot) {
    sessions_.erase(token);
    releaseUid(slot);
    freeSlots_.insert(slot);
    if (stopping_ && sessions_.empty() && children_.empty()) io_.stop();
}

void Server::onChildExit(pid_t pid, std::function<void(int)> done) {
    children_[pid] = std::move(done);
    // It may have ended before it was known here: look once more, later.
    asio::post(io_, [this] { reapNow(); });
}

void Server::reap() {
    childSignal_.async_wait([this](beast::error_code ec, int) {
        if (ec) return;
        reapNow();
        reap();
    });
}

void Server::reapNow() {
    // The callbacks start and register other children: they run after the walk.
    std::vector<std::pair<std::function<void(int)>, int>> ended;
    for (auto it = children_.begin(); it != children_.end();) {
        pid_t pid = it->first;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid) {
            ++it;
            continue;
        }
        // While it is a zombie its process group's ID cannot be reused.
        ::kill(-pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ended.emplace_back(std::move(it->second), WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        it = children_.erase(it);
    }
    for (auto& [done, status] : ended) done(status);
    if (stopping_ && sessions_.empty() && children_.empty()) io_.stop();
}

int Server::watch(const std::string& folder, std::function<void(const std::string&)> seen) {
    if (!inotify_) return -1;
    int wd = ::inotify_add_watch(inotify_->native_handle(), folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    if (wd >= 0) watches_[wd] = std::move(seen);
    return wd;
}

void Server::unwatch(int wd) {
    if (!inotify_) return;
    ::inotify_rm_watch(inotify_->native_handle(), wd);
    watches_.erase(wd);
}

void Server::readWatches() {
    if (!inotify_) return;
    inotify_->async_read_some(asio::buffer(inotifyBuffer_), [this](beast::error_code ec, std::size_t n) {
        if (ec) return;
        for (std::size_t at = 0; at + sizeof(inotify_event) <= n;) {
            inotify_event event;
            std::memcpy(&event, inotifyBuffer_.data() + at, sizeof event);
            std::string name;
            if (event.len) name = std::string(inotifyBuffer_.data() + at + sizeof event);
            at += sizeof event + event.len;
            auto w = watches_.find(event.wd);
            if (w != watches_.end() && !name.empty()) {
                auto seen = w->second;  // the callback may unwatch
                seen(name);
            }
        }
        readWatches();
    });
}

std::string Server::offer(const std::string& token, Offered file) {
    for (auto it = offered_.lower_bound(token + "/"); it != offered_.end() && it->first.compare(0, token.size() + 1, token + "/") == 0;) {
        if (it->second.kind == file.kind && it->second.name == file.name) it = offered_.erase(it);
        else ++it;
    }
    std::string fileToken = randomToken();
    std::string path = "/files/" + token + "/" + fileToken + "/" + file.name;
    offered_[token + "/" + fileToken] = std::move(file);
    return path;
}

void Server::withdraw(const std::string& token) {
    auto from = offered_.lower_bound(token + "/");
    auto to = offered_.lower_bound(token + "0");  // '0' follows '/'
    offered_.erase(from, to);
}

bool Server::originAllowed(const http::request<http::empty_body>& request) const {
    auto origin = request.find(http::field::origin);
    if (origin == request.end()) return false;
    std::string given = lower(origin->value());
    if (!options_.origin.empty()) return given == lower(options_.origin);
    std::string host = lower(request[http::field::host]);
    return !host.empty() && (given == "http://" + host || given == "https://" + host);
}

void Server::handle(beast::tcp_stream&& stream, http::request<http::empty_body>&& request,
                    std::function<void(std::shared_ptr<http::response<http::string_body>>)> reply) {
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    std::string_view target = request.target();
    std::string_view path = target.substr(0, target.find('?'));
    std::string_view query = target.size() > path.size() ? target.substr(path.size() + 1) : std::string_view{};

    if (websocket::is_upgrade(request)) {
        if (path != "/session") return reply(notFound(version, false));
        if (!originAllowed(request))
            return reply(makeResponse(http::status::forbidden, version, false, "text/plain; charset=utf-8", "origin refused\n"));
        std::string token = queryValue(query, "t");
        if (!isToken(token))
            return reply(makeResponse(http::status::bad_request, version, false, "text/plain; charset=utf-8", "bad session token\n"));
        if (stopping_)
            return reply(makeResponse(http::status::service_unavailable, version, false, "text/plain; charset=utf-8", "stopping\n"));
        if (sessions_.count(token))
            return reply(makeResponse(http::status::conflict, version, false, "text/plain; charset=utf-8", "token in use\n"));
        if (freeSlots_.empty()) return refuseBusy(std::move(stream), std::move(request));
        unsigned w = 640, h = 400;
        std::string px = queryValue(query, "px");
        if (std::sscanf(px.c_str(), "%ux%u", &w, &h) != 2 || w == 0 || h == 0 || w > 16384 || h > 16384) {
            w = 640;
            h = 400;
        }
        return startSession(std::move(stream), std::move(request), token, static_cast<unsigned short>(w), static_cast<unsigned short>(h));
    }

    const bool get = request.method() == http::verb::get, head = request.method() == http::verb::head;
    if (!get && !head) return reply(notFound(version, keepAlive));
    if (path == "/" && (freeSlots_.empty() || stopping_)) {
        auto r = makeResponse(http::status::service_unavailable, version, keepAlive, "text/html; charset=utf-8", busyPage(options_.sessions));
        r->set(http::field::retry_after, "60");
        return reply(r);
    }
    if (auto f = page_.find(std::string(path)); f != page_.end()) {
        auto r = makeResponse(http::status::ok, version, keepAlive, f->second.contentType, head ? "" : f->second.body);
        if (path == "/")
            r->set("Content-Security-Policy",
                   "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; img-src 'self' blob: data:; "
                   "style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
        if (head) r->content_length(f->second.body.size());
        return reply(r);
    }
    if (path == "/session")
        return reply(makeResponse(http::status::bad_request, version, keepAlive, "text/plain; charset=utf-8", "a WebSocket only\n"));
    // /files/SESSION/FILE/NAME
    if (path.substr(0, 7) == "/files/") {
        std::string_view rest = path.substr(7);
        auto a = rest.find('/'), b = a == std::string_view::npos ? a : rest.find('/', a + 1);
        if (b != std::string_view::npos) {
            std::string key = std::string(rest.substr(0, b));
            std::string name = std::string(rest.substr(b + 1));
            auto it = offered_.find(key);
            if (it != offered_.end() && it->second.name == name && !it->second.session.expired()) {
                if (auto body = readOffered(it->second)) {
                    auto r = makeResponse(http::status::ok, version, keepAlive, it->second.contentType, head ? "" : *body);
                    r->set(http::field::content_disposition, "attachment; filename=\"" + name + "\"");
                    if (head) r->content_length(body->size());
                    return reply(r);
                }
            }
        }
    }
    reply(notFound(version, keepAlive));
}

void Server::startSession(beast::tcp_stream&& stream, http::request<http::empty_body>&& request,
                          const std::string& token, unsigned short xpixel, unsigned short ypixel) {
    int slot = *freeSlots_.begin();
    if (ownUser_ && !leaseUid(slot)) {
        logLine("no free user ID for a session: the visitor is told the kit is busy");
        return refuseBusy(std::move(stream), std::move(request));
    }
    freeSlots_.erase(freeSlots_.begin());
    auto session = std::make_shared<Session>(*this, std::move(stream), token, slot, xpixel, ypixel);
    sessions_[token] = session;
    session->start(std::move(request));
}

// A visitor beyond the cap: the socket opens, says the kit is busy, closes.
void Server::refuseBusy(beast::tcp_stream&& stream, http::request<http::empty_body>&& request) {
    auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(stream));
    auto req = std::make_shared<http::request<http::empty_body>>(std::move(request));
    auto message = std::make_shared<std::string>("{\"t\":\"busy\",\"sessions\":" + std::to_string(options_.sessions) + "}");
    beast::get_lowest_layer(*ws).expires_after(10s);
    ws->async_accept(*req, [ws, req, message](beast::error_code ec) {
        if (ec) return;
        ws->text(true);
        ws->async_write(asio::buffer(*message), [ws, message](beast::error_code ec2, std::size_t) {
            if (ec2) return;
            ws->async_close(websocket::close_code::try_again_later, [ws](beast::error_code) {});
        });
    });
}

}  // namespace qzvweb
