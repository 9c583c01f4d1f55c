// qzv-web's server: the listener, the signals, the sessions by token, and
// the parts they share.
#include "server.hpp"

#include "answers.hpp"
#include "connection.hpp"
#include "log.hpp"
#include "names.hpp"
#include "sandbox.hpp"
#include "sandbox_start.hpp"
#include "session.hpp"
#include "spawn.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace qzvweb {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace websocket = beast::websocket;

namespace {

// The Origins a session's socket may come from: the configured ones, and
// the page's own at the listening address under each of its names: the
// name it was given, its address, for a loopback address "localhost", for
// an address of every interface the machine's name and addresses.
std::vector<std::string> allowedOrigins(const std::string& given, const tcp::endpoint& bound,
                                        const std::vector<std::string>& configured) {
    const auto bracketed = [](const asio::ip::address& a) { return a.is_v6() ? "[" + a.to_string() + "]" : a.to_string(); };
    std::vector<std::string> names = {given.find(':') != std::string::npos ? "[" + given + "]" : given, bracketed(bound.address())};
    if (bound.address().is_loopback()) names.insert(names.end(), {"localhost", "127.0.0.1", "[::1]"});
    if (bound.address().is_unspecified()) {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) == 0) names.push_back(name);
        ifaddrs* all = nullptr;
        if (::getifaddrs(&all) == 0) {
            for (ifaddrs* i = all; i; i = i->ifa_next) {
                if (!i->ifa_addr) continue;
                if (i->ifa_addr->sa_family == AF_INET)
                    names.push_back(bracketed(asio::ip::make_address_v4(ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr))));
                else if (i->ifa_addr->sa_family == AF_INET6) {
                    asio::ip::address_v6::bytes_type b;
                    std::memcpy(b.data(), &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, b.size());
                    names.push_back(bracketed(asio::ip::make_address_v6(b)));
                }
            }
            ::freeifaddrs(all);
        }
    }
    std::vector<std::string> origins = originsOf(names, bound.port());
    for (const auto& o : configured) {
        std::string l = o;
        for (auto& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        origins.push_back(l);
    }
    return origins;
}

// The first of `paths` that may be run, or empty.
std::string firstProgram(std::initializer_list<const char*> paths) {
    for (const char* p : paths)
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// Servers on one machine share this folder, so that no two take one ID.
constexpr const char* kLeaseFolder = "/run/qzv-web";
// The empty folder each sandbox mounts its new root on, in its own mounts.
constexpr const char* kSandboxRoot = "/run/qzv-web/root";
// How many IDs from --uid-base on are tried.
constexpr std::uint64_t kLeaseRange = 65536;
// Threads that make and remove sessions' folders and start their programs.
int workerCount() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 8u)); }

}  // namespace

Server::Server(asio::io_context& io, Options options)
    : io_(io),
      options_(std::move(options)),
      acceptor_(io),
      stopSignals_(io, SIGTERM, SIGINT, SIGHUP),
      workers_(static_cast<std::size_t>(workerCount())),
      reaper_(io),
      watches_(io),
      acceptPause_(io) {}

Server::~Server() {
    workers_.join();
}

const char* Server::sandboxRoot() { return kSandboxRoot; }

std::optional<Credentials> Server::credentialsFor(std::optional<uid_t> uid) const {
    if (!runAs_) return std::nullopt;
    if (!ownUser_ || !uid) return runAs_;
    return Credentials{*uid, runAs_->second};
}

std::optional<uid_t> Server::leaseInstead(uid_t uid) {
    leases_.inUse(uid);
    logLine("user ID " + std::to_string(uid) + " is in use by another process: not given again");
    return leases_.lease();
}

bool Server::probe(const std::vector<std::string>& argv, bool boxed) {
    std::optional<uid_t> uid;
    if (ownUser_) uid = leases_.lease();
    ChildPlan plan;
    plan.argv = argv;
    plan.env = {"PATH=/usr/bin:/bin"};
    plan.credentials = credentialsFor(uid);
    // A sandbox as a session's, around the work folder.
    SandboxPlan box = planSandbox({options_.qzv, options_.work});
    box.chdir = options_.work;
    const PreparedSandbox prepared = prepareSandbox(box, kSandboxRoot, sandboxBase_.get());
    if (boxed) {
        plan.sandbox = &prepared;
        plan.namespaces = sandboxNamespaces(box);
    }
    auto child = spawnChild(plan);
    int status = 0;
    const bool ok = child && ::waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (uid) leases_.release(*uid);
    probeError_ = ok ? "" : !child ? std::strerror(child.errorNumber) : "exit status " + std::to_string(status);
    return ok;
}

namespace {

// Runs `argv` to its end; its output (and errors), or nullopt when it did
// not run or failed.
std::optional<std::string> outputOf(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    qzv::UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    ChildPlan plan;
    plan.argv = argv;
    plan.env = env;
    plan.terminal = writeEnd.get();
    Spawned child = spawnChild(plan);
    writeEnd.reset();
    if (!child) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

}  // namespace

// The print queues a server on this work folder made and, killed, could
// not remove: each prints into the work folder.
void Server::removeStaleQueues() {
    const std::vector<std::string> env = {"CUPS_SERVER=" + options_.cups, "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
    const std::string lpadmin = firstProgram({"/usr/sbin/lpadmin", "/sbin/lpadmin", "/usr/bin/lpadmin"});
    const std::string lpstat = firstProgram({"/usr/bin/lpstat", "/bin/lpstat"});
    if (lpadmin.empty() || lpstat.empty()) return;
    auto listing = outputOf({lpstat, "-v"}, env);
    if (!listing) return;
    const std::string ours = options_.printDevice + options_.work + "/";
    int removed = 0;
    std::istringstream lines(*listing);
    for (std::string line; std::getline(lines, line);) {
        // "device for QUEUE: URI"
        const auto colon = line.find(": ");
        if (line.rfind("device for qzvweb-", 0) != 0 || colon == std::string::npos) continue;
        if (line.compare(colon + 2, ours.size(), ours) != 0) continue;
        const std::string queue = line.substr(11, colon - 11);
        if (outputOf({lpadmin, "-x", queue}, env)) ++removed;
    }
    if (removed) logLine("removed " + std::to_string(removed) + " print queues left by an earlier run");
}

bool Server::prepare() {
    ::signal(SIGPIPE, SIG_IGN);
    sizeConnections();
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
        runAs_ = Credentials{pw->pw_uid, pw->pw_gid};
        ownUser_ = options_.uidBase != 0;
    }

    if (auto missing = page_.load(options_.page)) {
        logLine("the page's file " + *missing + " is missing (--page DIR)");
        return false;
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
        if (int removed = cleanWorkFolder(options_.work))
            logLine("removed " + std::to_string(removed) + " folders left in " + options_.work + " by an earlier run");
    } catch (const std::exception& e) {
        logLine(std::string("work folder: ") + e.what());
        return false;
    }
    if (ownUser_) {
        if (auto error = leases_.open(kLeaseFolder, {options_.uidBase, kLeaseRange, {runAs_->first}})) {
            logLine(*error);
            return false;
        }
        if (int stale = leases_.removeStale())
            logLine("removed " + std::to_string(stale) + " user ID lock files that no server holds from " + kLeaseFolder);
    }
    // The trial runs below run as a session would, under an ID of its own.
    if (runAs_ && !probe({"/usr/bin/test", "-x", options_.qzv})) {
        // The sessions' user must reach the program and its tree.
        logLine("the sessions' user cannot run " + options_.qzv +
                ": build or install where others may read it (or name another with --qzv)");
        return false;
    }
    if (!chooseSandbox()) return false;
    // Last of the steps that may fail: a print service of its own is not
    // left running by a start that failed.
    choosePrinting();
    if (!options_.cups.empty()) {
        removeStaleQueues();
        lpadmin_ = firstProgram({"/usr/sbin/lpadmin", "/sbin/lpadmin", "/usr/bin/lpadmin"});
        lp_ = firstProgram({"/usr/bin/lp", "/bin/lp"});
        // The sessions' own lp, in the tree of qzv.
        sessionLp_ = (fs::path(options_.qzv).parent_path().parent_path() / "libexec" / "qzv" / "web").string();
        const std::string lacking = lpadmin_.empty() ? "no lpadmin"
                                    : lp_.empty()    ? "no lp"
                                    : ::access((sessionLp_ + "/lp").c_str(), X_OK) != 0 ? "no " + sessionLp_ + "/lp"
                                                                                        : "";
        if (!lacking.empty()) {
            logLine(lacking + ": sessions cannot print");
            lpadmin_.clear();
        }
    }
    if (!watches_.start()) logLine("no inotify: printed and copied files cannot be offered");
    for (int i = 0; i < options_.sessions; ++i) freeSlots_.insert(i);

    std::string host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
    origins_ = allowedOrigins(options_.listenHost, bound, options_.origins);
    std::string as = !runAs_ ? "the server's user"
                     : ownUser_ ? "user IDs " + std::to_string(options_.uidBase) + " and up, group of " + options_.user
                                : options_.user;
    if (!ownUser_) as += " (no process limit per session: the limit counts all processes of a user ID)";
    logLine("kit " + options_.kit + "; at most " + std::to_string(options_.sessions) + " sessions; sandbox: " +
            (boxing_ == Boxing::Namespaces ? "namespaces" : boxing_ == Boxing::Bwrap ? "bwrap" : "none") + "; sessions run as " + as + "; printing: " +
            (options_.cups.empty() || lpadmin_.empty() ? "none" : "a queue per session at " + options_.cups));
    logLine("listening on http://" + host + ":" + std::to_string(bound.port()) + "/");
    return true;
}

bool Server::chooseSandbox() {
    if (options_.sandbox == Sandbox::None) return true;
    std::string why;
    const bool root = ::geteuid() == 0;
    if (options_.sandbox != Sandbox::Bwrap && root) {
        // A trial run as a session would run: namespaces may be refused here.
        for (const char* folder : {kLeaseFolder, kSandboxRoot})
            if (::mkdir(folder, 0755) != 0 && errno != EEXIST) probeError_ = std::string("cannot make ") + folder;
        // Sandboxes are copied from a mount namespace of their own, not
        // from the server's, which holds every session's file system.
        sandboxBase_ = makeSandboxBase(kSandboxRoot);
        if (probeError_.empty() && !sandboxBase_.valid())
            probeError_ = std::string("no mount namespace to copy sandboxes from: ") + std::strerror(errno);
        if (probeError_.empty() && probe({"/bin/true"}, true)) {
            boxing_ = Boxing::Namespaces;
            return true;
        }
        why = "namespaces cannot be made here (" + probeError_ + ")";
        if (options_.sandbox == Sandbox::Namespaces) {
            logLine("--sandbox namespaces: " + why);
            return false;
        }
    } else if (options_.sandbox == Sandbox::Namespaces) {
        logLine("--sandbox namespaces: the server must be started as root");
        return false;
    }
    std::string found = findBwrap();
    if (found.empty()) {
        why += (why.empty() ? "" : "; ") + std::string("bwrap is not installed");
    } else if (!probe({found, "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc",
                       "--", "/bin/true"})) {
        why += (why.empty() ? "" : "; ") + std::string("bwrap cannot make namespaces here");
    } else {
        bwrap_ = found;
        boxing_ = Boxing::Bwrap;
        return true;
    }
    if (options_.sandbox == Sandbox::Bwrap) {
        logLine("--sandbox bwrap: " + why);
        return false;
    }
    logLine("no sandbox: " + why);
    return true;
}

// Runs the print service script with `verb` ("start" or "stop") on its
// folder and waits for it; its exit status, or -1 when it did not run.
int Server::printService(const char* verb) {
    ChildPlan plan;
    plan.argv = {options_.printService, verb, ownPrinting_};
    plan.env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8"};
    auto child = spawnChild(plan);
    if (!child) return -1;
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Printing: the scheduler --cups names; with none, a private one of the
// server's own in the work folder (the log says which); "off": none.
void Server::choosePrinting() {
    if (options_.cups == "off") {
        options_.cups.clear();
        logLine("printing: off (--cups off)");
        return;
    }
    if (!options_.cups.empty()) {
        logLine("printing: the print service at " + options_.cups + " (--cups)");
        return;
    }
    ownPrinting_ = options_.work + "/print-service";
    if (::access(options_.printService.c_str(), X_OK) != 0 || printService("start") != 0) {
        logLine("printing: off: no print service of its own could start (" + options_.printService +
                "; its log in " + ownPrinting_ + "/log), and none was named with --cups");
        ownPrinting_.clear();
        return;
    }
    options_.cups = ownPrinting_ + "/socket/cups.sock";
    logLine("printing: a print service of its own, at " + options_.cups);
}

void Server::keepFor(const std::string& token, const std::string& path, std::shared_ptr<asio::steady_timer> timer,
                     int seconds) {
    while (!kept_.empty() && kept_.size() >= static_cast<std::size_t>(std::max(1, options_.sessions)))
        letGo(kept_.front().token);
    kept_.push_back({token, path, timer});
    timer->expires_after(std::chrono::seconds(seconds));
    timer->async_wait([this, token](beast::error_code ec) {
        if (!ec) letGo(token);
    });
}

// Kept files go: no longer offered, their folder removed off the loop.
void Server::letGo(const std::string& token) {
    auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.token == token; });
    if (it == kept_.end()) return;
    downloads_.withdraw(token);
    asio::post(workers_, [path = it->path] { removeTree(path); });
    it->timer->cancel();
    kept_.erase(it);
}

void Server::run() {
    reaper_.start();
    accept();
    waitSignals();
    io_.run();
    // Every session's folder is gone by now, and the files kept after
    // sessions go with the server; the work folder, made at the start, goes
    // too (it stays if anything else is left in it).
    if (!ownPrinting_.empty()) {
        printService("stop");
        removeTree(ownPrinting_);
    }
    if (!options_.work.empty()) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(options_.work, ec))
            if (entry.path().filename().string().rfind("kept-", 0) == 0) removeTree(entry.path().string());
        ::rmdir(options_.work.c_str());
    }
}

void Server::sizeConnections() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) sessionFiles_ = files.rlim_cur;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    // Each session takes a few descriptors besides its connection (its
    // terminal, its print socket and queue's helpers, its folders); the
    // server itself a few dozen. The rest is for connections.
    const long usable = static_cast<long>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 64 - 8L * options_.sessions;
    connectionCap_ = static_cast<int>(std::max(16L, usable));
}

void Server::accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (stopping_) return;
        if (ec == asio::error::no_descriptors || ec.value() == ENFILE || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory) {
            // Out of descriptors: trying again at once would only spin.
            // The backlog waits meanwhile.
            acceptPause_.expires_after(100ms);
            acceptPause_.async_wait([this](beast::error_code e) {
                if (!e) accept();
            });
            return;
        }
        if (!ec) admit(std::move(socket));
        accept();
    });
}

namespace {

// A connection over the cap gets the busy answer if its socket takes it at
// once, and is closed; nothing waits on it. What its client has sent is
// read first, so that the close does not reset the answer away.
void turnAway(tcp::socket& socket) {
    static const std::string answer = [] {
        std::ostringstream out;
        out << *textResponse(http::status::service_unavailable, 11, false, "too many connections\n");
        return out.str();
    }();
    beast::error_code ec;
    socket.non_blocking(true, ec);
    std::array<char, 4096> sent;
    for (int reads = 0; reads < 4 && socket.receive(asio::buffer(sent), 0, ec) > 0; ++reads) {}
    socket.send(asio::buffer(answer), 0, ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

}  // namespace

void Server::admit(tcp::socket&& socket) {
    beast::error_code ec;
    const auto from = socket.remote_endpoint(ec).address();
    if (ec) return;
    if (counts_->all >= connectionCap_) return turnAway(socket);
    const bool overAddress = options_.perAddress > 0 && counts_->byAddress[from] >= options_.perAddress;
    ++counts_->all;
    if (!overAddress) ++counts_->byAddress[from];
    std::shared_ptr<const void> ticket(nullptr, [counts = counts_, from, overAddress](const void*) {
        --counts->all;
        if (!overAddress && --counts->byAddress[from] == 0) counts->byAddress.erase(from);
    });
    auto handler = [this](beast::tcp_stream&& stream, Request&& request, Connection::Reply reply, std::shared_ptr<const void> t) {
        handle(std::move(stream), std::move(request), std::move(reply), std::move(t));
    };
    auto connection = std::make_shared<Connection>(std::move(socket), std::move(handler), std::move(ticket));
    if (overAddress) connection->refuseBusy();
    else connection->read();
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
        reaper_.signalAll(SIGKILL);
        io_.stop();
    });
    stopIfDone();
}

void Server::stopIfDone() {
    if (stopping_ && sessions_.empty() && reaper_.watched() == 0 && starting_ == 0) io_.stop();
}

void Server::spawnAside(ChildPlan plan, std::shared_ptr<const PreparedSandbox> sandbox, std::shared_ptr<const void> keep,
                        std::function<void(Spawned)> done) {
    ++starting_;
    asio::post(workers_, [this, plan = std::move(plan), sandbox = std::move(sandbox), keep = std::move(keep),
                          done = std::move(done)]() mutable {
        plan.sandbox = sandbox.get();
        Spawned child = spawnChild(plan);
        asio::post(io_, [this, child, keep = std::move(keep), done = std::move(done)] {
            --starting_;
            done(child);
            stopIfDone();
        });
    });
}

void Server::sessionDone(const std::string& token, int slot, std::optional<uid_t> uid) {
    sessions_.erase(token);
    if (uid) leases_.release(*uid);
    freeSlots_.insert(slot);
    stopIfDone();
}

void Server::handle(beast::tcp_stream&& stream, Request&& request, Connection::Reply answer, std::shared_ptr<const void> ticket) {
    auto& reply = answer.text;
    RouteContext context;
    context.origins = origins_;
    context.stopping = stopping_;
    context.full = freeSlots_.empty();
    context.isPageFile = [this](std::string_view path) { return page_.find(path) != nullptr; };
    context.tokenInUse = [this](std::string_view token) { return sessions_.find(token) != sessions_.end(); };
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    const Route route = routeRequest(request, context);

    if (auto* session = std::get_if<route::Session>(&route))
        return startSession(std::move(stream), std::move(request), session->token, session->pixels, std::move(ticket));
    if (std::holds_alternative<route::BusySocket>(route)) return refuseBusy(std::move(stream), std::move(request), std::move(ticket));
    if (auto* refuse = std::get_if<route::Refuse>(&route)) {
        auto r = textResponse(refuse->status, version, keepAlive && !refuse->close, refuse->text);
        if (!refuse->allow.empty()) r->set(http::field::allow, refuse->allow);
        return reply(r);
    }
    if (std::holds_alternative<route::BusyPage>(route)) {
        auto r = makeResponse(http::status::service_unavailable, version, keepAlive, "text/html; charset=utf-8",
                              busyPage(options_.sessions));
        r->set(http::field::retry_after, "60");
        return reply(r);
    }
    if (auto* file = std::get_if<route::PageFile>(&route)) {
        const PageFile* f = page_.find(file->path);
        auto r = makeResponse(http::status::ok, version, keepAlive, f->contentType, file->head ? "" : f->body);
        if (file->path == "/") r->set("Content-Security-Policy", kPagePolicy);
        if (file->head) r->content_length(f->body.size());
        return reply(r);
    }
    if (auto* download = std::get_if<route::Download>(&route)) {
        if (auto served = downloads_.serve(download->key, download->name, options_.fileMiB * 1024 * 1024)) {
            const std::string disposition = names::contentDisposition(served->filename);
            if (served->body) {
                // A release as text: its converted bytes.
                const auto size = served->body->size();
                auto r = makeResponse(http::status::ok, version, keepAlive, served->contentType,
                                      download->head ? "" : std::move(*served->body));
                r->set(http::field::content_disposition, disposition);
                if (download->head) r->content_length(size);
                return reply(r);
            }
            if (download->head) {
                auto r = makeResponse(http::status::ok, version, keepAlive, served->contentType, "");
                r->set(http::field::content_disposition, disposition);
                r->content_length(served->size);
                return reply(r);
            }
            // From the file as it goes out, never read whole into memory.
            beast::file file;
            file.native_handle(served->file.release());
            beast::error_code ec;
            auto r = std::make_shared<FileResponse>(http::status::ok, version);
            r->body().reset(std::move(file), ec);
            if (!ec) {
                setServerHeaders(*r, served->contentType);
                r->keep_alive(keepAlive);
                r->set(http::field::content_disposition, disposition);
                r->prepare_payload();
                return answer.file(r);
            }
        }
    }
    reply(textResponse(http::status::not_found, version, keepAlive, "not found\n"));
}

void Server::startSession(beast::tcp_stream&& stream, Request&& request, const std::string& token,
                          protocol::PixelSize pixels, std::shared_ptr<const void> ticket) {
    std::optional<uid_t> uid;
    if (ownUser_) {
        uid = leases_.lease();
        if (!uid) {
            logLine("no free user ID for a session: the visitor is told the kit is busy");
            return refuseBusy(std::move(stream), std::move(request), std::move(ticket));
        }
    }
    int slot = *freeSlots_.begin();
    freeSlots_.erase(freeSlots_.begin());
    auto session = std::make_shared<Session>(*this, std::move(stream), token, slot, pixels, uid);
    session->holdTicket(std::move(ticket));
    sessions_[token] = session;
    session->start(std::move(request));
}

// A visitor beyond the cap: the socket opens, says the kit is busy, closes.
void Server::refuseBusy(beast::tcp_stream&& stream, Request&& request, std::shared_ptr<const void> ticket) {
    auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(stream));
    auto req = std::make_shared<Request>(std::move(request));
    auto message = std::make_shared<std::string>(protocol::busyMessage(options_.sessions));
    beast::get_lowest_layer(*ws).expires_after(10s);
    // The ticket goes with the answer: a visitor who never reads it still
    // counts, until the deadline ends it.
    ws->async_accept(*req, [ws, req, message, ticket](beast::error_code ec) {
        if (ec) return;
        ws->text(true);
        ws->async_write(asio::buffer(*message), [ws, message, ticket](beast::error_code ec2, std::size_t) {
            if (ec2) return;
            ws->async_close(websocket::close_code::try_again_later, [ws, ticket](beast::error_code) {});
        });
    });
}

}  // namespace qzvweb
