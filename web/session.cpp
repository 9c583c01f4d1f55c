// One visitor's session.
#include "session.hpp"

#include "downloads.hpp"
#include "log.hpp"
#include "names.hpp"
#include "printing.hpp"
#include "sandbox.hpp"
#include "sandbox_start.hpp"
#include "server.hpp"
#include "spawn.hpp"
#include "tokens.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <tuple>

namespace qzvweb {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// After the hang-up, programs that stay get SIGKILL this much later.
constexpr auto kKillAfter = 3s;
// A socket that has not closed this long after the end is cut.
constexpr auto kCloseWithin = 5s;
// A program that ended has this long for its terminal to report the end.
constexpr auto kOutputAfterExit = 1s;
// How many user IDs a session tries when the one leased is found in use.
constexpr int kUidTries = 8;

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

Session::Session(Server& server, beast::tcp_stream&& stream, std::string token, int slot, protocol::PixelSize pixels,
                 std::optional<uid_t> uid)
    : server_(server),
      ws_(std::move(stream)),
      token_(std::move(token)),
      id_(randomToken().substr(0, 12)),
      slot_(slot),
      pixels_(pixels),
      uid_(uid),
      ticker_(server.io()),
      killTimer_(server.io()),
      closeTimer_(server.io()) {}

std::optional<Credentials> Session::credentials() const { return server_.credentialsFor(uid_); }

void Session::start(Request&& request) {
    auto self = shared_from_this();
    life_.wait(Pending::Socket);
    started_ = lastKey_ = std::chrono::steady_clock::now();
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
    beast::get_lowest_layer(ws_).socket().set_option(asio::socket_base::send_buffer_size(protocol::kSendBuffer), ignored);
    ws_.binary(true);

    // The folder is made by a worker meanwhile.
    life_.wait(Pending::Folder);
    const auto& o = server_.options();
    // The session itself goes back to the event loop with the result, so
    // that it is never destroyed on a worker.
    asio::post(server_.workers(), [self, work = o.work, id = id_, kit = o.kit, owner = credentials(),
                                   space = o.spaceMiB * 1024 * 1024]() mutable {
        std::optional<SessionFolder> folder;
        std::string error;
        try {
            folder = makeSessionFolder(work, id, kit, owner, space);
        } catch (const std::exception& e) {
            error = e.what();
        }
        auto& io = self->server_.io();
        asio::post(io, [self = std::move(self), folder = std::move(folder), error]() mutable {
            self->folderMade(std::move(folder), error);
        });
    });

    auto req = std::make_shared<Request>(std::move(request));
    ws_.async_accept(*req, [self, req](beast::error_code ec) {
        if (ec) {
            self->end("its socket's handshake failed");
            self->over(Pending::Socket);
            return;
        }
        self->accepted_ = true;
        self->readSocket();
        if (!self->life_.waiting(Pending::Folder) && self->life_.phase() == Phase::Preparing) self->startProgram();
    });
}

void Session::folderMade(std::optional<SessionFolder> folder, const std::string& error) {
    folder_ = std::move(folder);
    if (!folder_) {
        logLine("session " + id_ + ": no folder: " + error);
        end("the server could not make its folder");
    } else if (life_.phase() == Phase::Preparing) {
        auto self = shared_from_this();
        const std::pair<const char*, const char*> offeredFolders[] = {{"", "print"}, {"drive-b", "B:"}, {"drive-c", "C:"}};
        for (const auto& [sub, kind] : offeredFolders) {
            std::weak_ptr<Session> weak = self;
            std::string s = sub, k = kind;
            int wd = server_.watches().watch(*sub ? folder_->at(sub) : folder_->prints, [weak, s, k](const std::string& name) {
                if (auto session = weak.lock()) session->offerFile(s, k, name);
            });
            if (wd >= 0) watches_.push_back(wd);
        }
    }
    over(Pending::Folder);
    // The program starts once the socket is open too.
    if (life_.phase() == Phase::Preparing && accepted_) startProgram();
}

// A print queue of the session's own in the server's scheduler, whose
// device files each job in the session's print folder (the server's), and
// the socket on which the session's lp hands its jobs to the server. qzv
// starts at the same time: a visitor takes some keys to reach PRINT, and
// the scheduler makes queues one at a time, so waiting for it would delay
// every first frame when many visitors come at once.
void Session::addQueue() {
    const auto& o = server_.options();
    if (o.cups.empty() || server_.lpadmin().empty()) return;
    queue_ = "qzvweb-" + id_;
    std::weak_ptr<Session> weak = shared_from_this();
    print_ = std::make_shared<PrintChannel>(
        server_, id_, queue_, PrintChannel::Limits{static_cast<std::size_t>(o.printJobs), o.spaceMiB * 1024 * 1024, 1024 * 1024},
        [weak]() -> std::uint64_t {
            auto self = weak.lock();
            return self ? self->usedSpace() : 0;
        });
    const auto asked = std::chrono::steady_clock::now();
    ChildPlan plan;
    plan.argv = {server_.lpadmin(), "-p", queue_, "-E", "-v", o.printDevice + folder_->prints, "-P", o.ppd};
    plan.env = {"CUPS_SERVER=" + o.cups, "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + folder_->prints};
    if (!print_->open(folder_->at("print.sock"), credentials())) {
        queue_.clear();
        print_->close();
        print_.reset();
        return;
    }
    life_.wait(Pending::Helper);
    auto self = shared_from_this();
    server_.spawnAside(plan, nullptr, nullptr, [self, asked](Spawned child) {
        if (!child) return self->over(Pending::Helper);
        self->server_.reaper().watch(child.pid, [self, asked](int status) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
            if (status != 0) {
                logLine("session " + self->id_ + ": its print queue could not be made (lpadmin status " + std::to_string(status) + ")");
            } else {
                self->queueMade_ = true;
                self->queueMs_ = ms.count();
            }
            self->over(Pending::Helper);
        }, child.at);
    });
}

std::vector<std::string> Session::programArgv() const {
    const auto& o = server_.options();
    if (server_.boxing() != Server::Boxing::Bwrap) return {o.qzv};
    return bwrapCommand(server_.bwrap(), planSandbox({o.qzv, folder_->path}));
}

std::vector<std::string> Session::programEnv() const {
    std::vector<std::string> env = {
        "TERM=xterm-256color",
        "LANG=C.UTF-8",
        // The session's lp, first, hands jobs to the server; no lp of the
        // system's is reached.
        "PATH=" + (server_.sessionLpFolder().empty() ? "" : server_.sessionLpFolder() + ":") + "/usr/local/bin:/usr/bin:/bin",
        "HOME=" + folder_->at("home"),
        "TMPDIR=" + folder_->at("tmp"),
        "DOSDRIVE_B=" + folder_->at("drive-b"),
        "DOSDRIVE_C=" + folder_->at("drive-c"),
        // The page's terminal shows sixel pictures; it is not asked over the network.
        "SLIDE_GRAPHICS=sixel",
    };
    if (print_) env.push_back("QZV_PRINT_SOCKET=" + folder_->at("print.sock"));
    // No scheduler for any lp of the system's: it finds none and says so.
    env.push_back("CUPS_SERVER=" + folder_->at("tmp") + "/no-print-service");
    return env;
}

void Session::startProgram() {
    const auto& o = server_.options();
    // The page invites prints only where the session has its print channel.
    addQueue();
    send(protocol::startMessage(print_ != nullptr), true);
    tick();
    auto pty = std::shared_ptr<Pty>();
    if (auto opened = openPty(protocol::kCols, protocol::kRows, pixels_.x, pixels_.y)) pty = std::make_shared<Pty>(std::move(*opened));
    if (!pty) {
        end("the server has no pseudo-terminal free");
        return;
    }
    ChildPlan plan;
    plan.argv = programArgv();
    plan.env = programEnv();
    plan.cwd = folder_->at("kit");
    const rlim_t mib = 1024 * 1024;
    if (o.memoryMiB) plan.limits.push_back({RLIMIT_AS, o.memoryMiB * mib});
    plan.limits.push_back({RLIMIT_FSIZE, o.fileMiB * mib});
    plan.limits.push_back({RLIMIT_CPU, o.cpuSeconds});
    plan.limits.push_back({RLIMIT_CORE, 0});
    // Not the server's raised one: a session needs few descriptors.
    plan.limits.push_back({RLIMIT_NOFILE, server_.sessionFileLimit()});
    // The count of processes is per user ID, so it holds per session only
    // when the session has a user ID of its own.
    if (server_.ownUserPerSession()) plan.limits.push_back({RLIMIT_NPROC, o.processes});
    plan.terminal = pty->slave.get();
    plan.controllingTerminal = true;
    plan.aloneAsUser = uid_.has_value();
    std::shared_ptr<const PreparedSandbox> sandbox;
    if (server_.boxing() == Server::Boxing::Namespaces) {
        const SandboxPlan box = planSandbox({o.qzv, folder_->path});
        sandbox = std::make_shared<PreparedSandbox>(prepareSandbox(box, Server::sandboxRoot(), server_.sandboxBase()));
        plan.namespaces = sandboxNamespaces(box);
    }
    life_.wait(Pending::Program);
    spawnProgram(std::move(plan), std::move(sandbox), std::move(pty), 0);
}

// Starts the program on a worker; `attempt` counts the user IDs tried.
void Session::spawnProgram(ChildPlan plan, std::shared_ptr<const PreparedSandbox> sandbox, std::shared_ptr<Pty> pty, int attempt) {
    plan.credentials = credentials();
    if (plan.credentials) {
        ::fchown(pty->slave.get(), plan.credentials->first, plan.credentials->second);
        if (attempt > 0 && !giveTree(folder_->path, *plan.credentials)) {
            end("the server could not start the program");
            over(Pending::Program);
            return;
        }
    }
    auto self = shared_from_this();
    server_.spawnAside(plan, sandbox, pty, [self, plan, sandbox, pty, attempt](Spawned child) {
        if (child.error == SpawnError::UserInUse && attempt + 1 < kUidTries) {
            self->uid_ = self->server_.leaseInstead(*self->uid_);
            if (self->uid_) return self->spawnProgram(plan, sandbox, pty, attempt + 1);
        }
        self->programStarted(child, *pty);
    });
}

void Session::programStarted(Spawned child, Pty& pty) {
    pty.slave.reset();
    if (!child) {
        end(child.error == SpawnError::UserInUse || (!uid_ && server_.ownUserPerSession()) ? "the server has no user ID free"
                                                                                        : "the server could not start the program");
        over(Pending::Program);
        return;
    }
    child_ = child.pid;
    auto self = shared_from_this();
    server_.reaper().watch(child_, [self](int) {
        // Its terminal reports the end once the rest of its output is read.
        if (self->life_.phase() == Phase::Running) {
            self->killTimer_.expires_after(kOutputAfterExit);
            self->killTimer_.async_wait([self](beast::error_code ec) {
                if (!ec) self->end("the program ended");
            });
        }
        self->over(Pending::Program);
    }, child.at);
    if (life_.phase() != Phase::Preparing) {
        // It ended while the program was starting: the program goes too.
        hangUp();
        return;
    }
    life_.running();
    std::weak_ptr<Session> weak = self;
    pty_ = std::make_shared<PtyBridge>(server_.io(), PtyBridge::Events{
        [weak](std::string_view bytes) {
            auto session = weak.lock();
            if (!session || session->life_.phase() != Phase::Running) return;
            session->send(std::string(bytes), false);
            if (session->outbox_.full()) session->pty_->pauseOutput();
        },
        [weak] {
            if (auto session = weak.lock()) session->end("the program ended");
        },
        [weak] {
            if (auto session = weak.lock()) session->readSocket();
        }});
    // Keys that came meanwhile go first; the socket is read again if that
    // waited for room.
    const bool room = pty_->keys(pendingKeys_);
    pendingKeys_.clear();
    pty_->attach(std::move(pty.master));
    if (room) readSocket();
    logLine("session " + id_ + " start");
}

void Session::readSocket() {
    if (reading_ || !life_.waiting(Pending::Socket)) return;
    reading_ = true;
    auto self = shared_from_this();
    ws_.async_read(incoming_, [self](beast::error_code ec, std::size_t n) {
        self->reading_ = false;
        if (ec) {
            // A message over the limit leaves the socket open for the end's message.
            const bool open = ec == websocket::error::message_too_big && self->ws_.is_open();
            self->end(socketTrouble(ec));
            if (!open) self->over(Pending::Socket);
            return;
        }
        std::string data = beast::buffers_to_string(self->incoming_.data());
        self->incoming_.consume(n);
        if (self->life_.phase() == Phase::Ending || self->life_.phase() == Phase::Gone) return;
        bool more = true;
        if (self->ws_.got_text()) {
            auto text = protocol::parseVisitorText(data);
            if (text.pixels) {
                self->pixels_ = *text.pixels;
                if (self->pty_ && self->pty_->open())
                    setPixelSize(self->pty_->handle(), protocol::kCols, protocol::kRows, self->pixels_.x, self->pixels_.y);
            }
        } else {
            self->lastKey_ = std::chrono::steady_clock::now();
            if (self->pty_) more = self->pty_->keys(data);
            else {
                self->pendingKeys_ += data;
                more = self->pendingKeys_.size() < protocol::kMaxQueuedKeys;
            }
        }
        if (more) self->readSocket();
    });
}

void Session::send(std::string message, bool text) {
    if (!life_.waiting(Pending::Socket)) return;
    outbox_.push(std::move(message), text);
    flush();
}

void Session::flush() {
    if (current_ || !life_.waiting(Pending::Socket)) return;
    auto self = shared_from_this();
    current_ = outbox_.take();
    if (!current_) {
        if (closing_) {
            closing_ = false;
            ws_.async_close(websocket::close_code::normal, [self](beast::error_code) { self->over(Pending::Socket); });
        }
        return;
    }
    writeSince_ = std::chrono::steady_clock::now();
    ws_.text(current_->text);
    ws_.async_write(asio::buffer(current_->data), [self](beast::error_code ec, std::size_t) {
        self->outbox_.sent(self->current_->data.size());
        self->current_.reset();
        if (ec) {
            self->end(socketTrouble(ec));
            self->over(Pending::Socket);
            return;
        }
        if (self->pty_ && self->life_.phase() == Phase::Running && self->outbox_.drained()) self->pty_->resumeOutput();
        self->flush();
    });
}

void Session::tick() {
    if (life_.phase() != Phase::Running && life_.phase() != Phase::Preparing) return;
    const auto now = std::chrono::steady_clock::now();
    const auto& o = server_.options();
    if (now - lastKey_ > std::chrono::seconds(o.idleSeconds)) {
        end("no key came for " + std::to_string(o.idleSeconds) + " s");
        return;
    }
    if (current_ && now - writeSince_ > std::chrono::seconds(2 * o.heartbeatSeconds)) {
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

namespace {
// A release's headline is on its first lines.
constexpr std::size_t kHeadlineBytes = 4096;
}  // namespace

std::uint64_t Session::usedSpace() const {
    std::uint64_t used = 0;
    for (const auto& [name, size] : sizes_) used += size;
    return used;
}

// A printed release is offered as "member - title.pdf" (the job's title,
// which pkunzip gives as "member - headline"); a copied one as
// "member - title.txt", its text in UTF-8 with LF line ends, and beside it
// as the diskette had it. What the session's files take counts against its
// space: a copy over it is not offered (prints over it are refused before
// they are made). A link or a folder is offered too, and never served.
void Session::offerFile(const std::string& sub, const std::string& kind, const std::string& name) {
    if (life_.phase() != Phase::Running || !folder_ || name.empty() || name.front() == '.') return;
    std::shared_ptr<const qzv::UniqueFd> base = folder_->handle;
    auto offer = [&](const std::string& relative, const std::string& filename, const char* type, bool asText) {
        return server_.downloads().offer(
            token_, Offered{weak_from_this(), base, relative, names::urlSegment(filename), type, filename, asText});
    };
    const std::uint64_t limit = server_.options().fileMiB * 1024 * 1024;
    if (kind == "print") {
        // The print service's device writes job-ID and job-ID.title, in
        // either order, into the server's print folder: the job is offered
        // once both are there, and once only.
        const bool isTitle = name.size() > 6 && name.compare(name.size() - 6, 6, ".title") == 0;
        const std::string job = isTitle ? name.substr(0, name.size() - 6) : name;
        const int prints = folder_->printsHandle->get();
        const auto there = [prints](const std::string& file) {
            struct stat st{};
            return ::fstatat(prints, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        };
        if (!there(job) || !there(job + ".title") || !jobsBack_.insert(job).second) return;
        if (print_) print_->landed();
        // (the title's length is pkunzip's, and the print channel's bound)
        const auto titleFile = headBeneath(prints, job + ".title", 4096);
        const std::string title = titleFile ? titleFile->first : "";
        const auto dash = title.find(" - ");
        const std::string member = title.substr(0, dash), headline = dash == std::string::npos ? "" : title.substr(dash + 3);
        const std::string filename = names::fileName(member.empty() ? job : member, headline, ".pdf");
        base = folder_->printsHandle;
        std::uint64_t size = 0;
        if (auto file = openBeneath(base->get(), job, std::numeric_limits<std::uint64_t>::max())) size = file->second;
        sizes_["print/" + filename] = size;
        // The print of the same name before goes, its file too: that is the
        // server's and would take space the session no longer sees.
        auto [earlier, fresh] = printFiles_.try_emplace(filename, job);
        if (!fresh && earlier->second != job) {
            ::unlinkat(base->get(), earlier->second.c_str(), 0);
            ::unlinkat(base->get(), (earlier->second + ".title").c_str(), 0);
            earlier->second = job;
        }
        const std::string url = offer(job, filename, "application/pdf", false);
        send(protocol::fileMessage(kind, filename, url, headline.empty() ? member : headline), true);
        return;
    }
    const std::string relative = sub + "/" + name;
    // The headline from the file's first bytes; a file too large to be a
    // release is offered as it is only (a text copy is made in memory).
    std::uint64_t size = 0;
    std::string first;
    if (auto head = headBeneath(base->get(), relative, kHeadlineBytes)) std::tie(first, size) = std::move(*head);
    const bool asText = size <= std::min<std::uint64_t>(limit, kTextMaxBytes);
    const std::string headline = asText ? names::headline(names::releaseText(first)) : "";
    const std::string original = names::safeName(name, "file");
    const std::string text = names::fileName(name, headline, ".txt");
    const std::string key = kind + "/" + name;
    const std::uint64_t before = sizes_.count(key) ? sizes_[key] : 0;
    if (usedSpace() - before + size > server_.options().spaceMiB * 1024 * 1024) {
        send(protocol::fullMessage("the session's space is full: " + text + " is not offered"), true);
        return;
    }
    sizes_[key] = size;
    const std::string originalUrl = offer(relative, original, "application/octet-stream", false);
    if (!asText) {
        send(protocol::fileMessage(kind, original, originalUrl, name), true);
        return;
    }
    const std::string textUrl = offer(relative, text, "text/plain; charset=utf-8", true);
    send(protocol::fileMessage(kind, text, textUrl, headline.empty() ? name : headline, original, originalUrl), true);
}

void Session::end(const std::string& why) {
    if (!life_.end()) return;
    why_ = why;
    endedAt_ = std::chrono::steady_clock::now();
    auto self = shared_from_this();
    ticker_.cancel();
    for (int wd : watches_) server_.watches().unwatch(wd);
    watches_.clear();
    // The terminal hangs up: its controlling process gets SIGHUP from the
    // kernel, the whole process group from us; SIGKILL for any that stay.
    if (pty_) pty_->close();
    if (child_ > 0) hangUp();
    else killTimer_.cancel();
    if (life_.waiting(Pending::Socket)) {
        send(protocol::endMessage(why, keepSeconds(server_.options())), true);
        closing_ = true;
        flush();
        closeTimer_.expires_after(kCloseWithin);
        closeTimer_.async_wait([self](beast::error_code ec) {
            if (ec || !self->life_.waiting(Pending::Socket)) return;
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws_).socket().close(ignored);
            self->over(Pending::Socket);
        });
    }
    if (life_.settle()) gone();
}

// The program's group gets SIGHUP, and SIGKILL a little later if it stays.
void Session::hangUp() {
    if (!life_.waiting(Pending::Program)) {
        killTimer_.cancel();
        return;
    }
    ::kill(-child_, SIGHUP);
    auto self = shared_from_this();
    killTimer_.expires_after(kKillAfter);
    killTimer_.async_wait([self](beast::error_code ec) {
        if (!ec && self->life_.waiting(Pending::Program)) ::kill(-self->child_, SIGKILL);
    });
}

void Session::over(Pending what) {
    if (life_.over(what)) gone();
}

// The session's files move to work/kept-ID, a folder of the server's own
// that no session's user can enter, and stay offered for the keep time;
// then they and the folder go. Without files or keep time they go now.
void Session::keepFiles() {
    auto& downloads = server_.downloads();
    const int keep = keepSeconds(server_.options());
    if (keep <= 0 || !folder_ || server_.stopping()) return downloads.withdraw(token_);
    const std::string path = server_.options().work + "/kept-" + id_;
    if (::mkdir(path.c_str(), 0700) != 0) {
        logLine("session " + id_ + ": its files cannot be kept: " + std::strerror(errno));
        return downloads.withdraw(token_);
    }
    auto to = std::make_shared<const qzv::UniqueFd>(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto timer = std::make_shared<asio::steady_timer>(server_.io());
    if (!to->valid() || downloads.retain(token_, timer, to) == 0) {
        downloads.withdraw(token_);
        removeTree(path);
        return;
    }
    server_.keepFor(token_, path, timer, keep);
}

// Nothing of the session runs or waits any more: its downloads, queue and
// folder go, then its place.
void Session::gone() {
    ticker_.cancel();
    killTimer_.cancel();
    closeTimer_.cancel();
    keepFiles();
    if (print_) print_->close();
    if (queueMade_) {
        const auto& o = server_.options();
        ChildPlan plan;
        plan.argv = {server_.lpadmin(), "-x", queue_};
        plan.env = {"CUPS_SERVER=" + o.cups, "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        server_.spawnAside(plan, nullptr, nullptr, [&server = server_](Spawned child) {
            if (child) server.reaper().watch(child.pid, [](int) {}, child.at);
        });
    }
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(endedAt_ - started_);
    std::string line = "session " + id_ + " end: " + why_ + " after " + std::to_string(secs.count()) + " s";
    if (queueMade_) line += " (its print queue took " + std::to_string(queueMs_) + " ms to make)";
    auto self = shared_from_this();
    auto done = [self, line] {
        logLine(line);
        self->server_.sessionDone(self->token_, self->slot_, self->uid_);
    };
    if (!folder_) return done();
    // The folder goes off the event loop; the place is free once it has.
    asio::post(server_.workers(), [&io = server_.io(), path = folder_->path, prints = folder_->prints, done = std::move(done)]() mutable {
        removeTree(path);
        removeTree(prints);
        asio::post(io, std::move(done));
    });
}

}  // namespace qzvweb
