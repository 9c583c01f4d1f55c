// qzv-web's server: HTTP for the page and its scripts, a WebSocket per
// visitor, each with a session of its own (session.hpp), and the downloads
// each session offers its visitor alone.
#pragma once

#include "options.hpp"

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qzvweb {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class Session;

// A file a session offers: where it is in the session's folders (`kind`:
// "print", "B:" or "C:", and its file name there), the name the visitor
// sees, its type.
struct Offered {
    std::weak_ptr<Session> session;
    std::string kind;
    std::string file;
    std::string name;
    std::string contentType;
};

// A page file held in memory, served as it is.
struct PageFile {
    std::string contentType;
    std::string body;
};

// One line to stderr with the server's name in front; never a key or a
// screen's contents.
void logLine(const std::string& text);

// 128 random bits as 32 hexadecimal digits.
std::string randomToken();

class Server {
public:
    Server(asio::io_context& io, Options options);
    ~Server();

    // Binds, cleans the work folder, loads the page, chooses the sandbox.
    // False (having said why) when the server cannot run.
    bool prepare();
    void run();

    const Options& options() const { return options_; }
    asio::io_context& io() { return io_; }
    bool sandboxed() const { return sandboxed_; }
    const std::string& bwrap() const { return bwrap_; }
    const std::string& lpadmin() const { return lpadmin_; }
    const std::string& lp() const { return lp_; }
    // The folder of the lp that sessions run, which hands jobs to the server.
    const std::string& sessionLpFolder() const { return sessionLp_; }
    // The user and group of the session in `slot`, when the server runs as root.
    std::optional<std::pair<uid_t, gid_t>> credentialsFor(int slot) const;
    // Takes a user ID of its own for `slot`: one no process runs as and no
    // other server holds (a lock file per ID, held until releaseUid).
    // False when every ID of the range is taken.
    bool leaseUid(int slot);
    void releaseUid(int slot);
    bool ownUserPerSession() const { return ownUser_; }

    // Offers a file of the session `token` names under a fresh unguessable
    // name; gives its URL path. An earlier offer of the same name and kind
    // goes: its URL no longer answers.
    std::string offer(const std::string& token, Offered file);
    // Forgets every file `token`'s session offered.
    void withdraw(const std::string& token);

    // Runs `done(status)` when the child `pid` has ended, its process group
    // killed first so that nothing of it stays running.
    void onChildExit(pid_t pid, std::function<void(int)> done);

    // Watches `folder` for files written into it; `seen(name)` for each.
    int watch(const std::string& folder, std::function<void(const std::string&)> seen);
    void unwatch(int wd);

    // A session has ended and its folder is gone: its slot is free again.
    void sessionDone(const std::string& token, int slot);

    // Every kind of request the server answers: the page, its files, the
    // session's socket, downloads; anything else is 404.
    void handle(beast::tcp_stream&& stream, http::request<http::empty_body>&& request,
                std::function<void(std::shared_ptr<http::response<http::string_body>>)> reply);

private:
    void accept();
    void waitSignals();
    void reap();
    void reapNow();
    void readWatches();
    void stop(const std::string& why);
    bool originAllowed(const http::request<http::empty_body>& request) const;
    void startSession(beast::tcp_stream&& stream, http::request<http::empty_body>&& request,
                      const std::string& token, unsigned short xpixel, unsigned short ypixel);
    void refuseBusy(beast::tcp_stream&& stream, http::request<http::empty_body>&& request);
    bool chooseSandbox();
    std::optional<std::string> readOffered(const Offered& file) const;
    void cleanWork();

    asio::io_context& io_;
    Options options_;
    tcp::acceptor acceptor_;
    asio::signal_set stopSignals_;
    asio::signal_set childSignal_;
    std::optional<asio::posix::stream_descriptor> inotify_;
    std::array<char, 8192> inotifyBuffer_{};
    std::map<std::string, PageFile> page_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;  // by token
    std::set<int> freeSlots_;
    std::map<std::string, Offered> offered_;  // by "SESSIONTOKEN/FILETOKEN"
    std::map<pid_t, std::function<void(int)>> children_;
    std::map<int, std::function<void(const std::string&)>> watches_;
    std::optional<std::pair<uid_t, gid_t>> runAs_;
    struct Lease {
        uid_t uid;
        int fd;  // the ID's lock file, flock'd
    };
    std::map<int, Lease> leases_;  // by slot
    int leaseDir_ = -1;            // the folder of the lock files
    bool ownUser_ = false;
    bool sandboxed_ = false;
    bool stopping_ = false;
    std::string bwrap_, lpadmin_, lp_, sessionLp_;
    std::optional<asio::steady_timer> stopTimer_;
};

}  // namespace qzvweb
