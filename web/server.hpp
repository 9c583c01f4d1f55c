// qzv-web's server: the listener and the parts every session uses (the
// page, downloads, user-ID leases, the reaper, folder watches, the sandbox
// chosen, the workers that make folders), the signals that stop it, and
// the sessions by token.
#pragma once

#include "connection.hpp"
#include "downloads.hpp"
#include "folder.hpp"
#include "leases.hpp"
#include "options.hpp"
#include "page.hpp"
#include "reaper.hpp"
#include "route.hpp"
#include "sandbox_start.hpp"
#include "spawn.hpp"
#include "watches.hpp"

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qzvweb {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

class Session;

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
    // How sessions are sandboxed: in namespaces the server makes, under
    // bubblewrap (its path), or not at all.
    enum class Boxing { None, Namespaces, Bwrap };
    Boxing boxing() const { return boxing_; }
    // Where a sandbox in namespaces mounts its new root.
    static const char* sandboxRoot();
    const std::string& bwrap() const { return bwrap_; }
    const std::string& lpadmin() const { return lpadmin_; }
    const std::string& lp() const { return lp_; }
    // The folder of the lp that sessions run, which hands jobs to the server.
    const std::string& sessionLpFolder() const { return sessionLp_; }
    bool ownUserPerSession() const { return ownUser_; }
    // The descriptor limit the server was started with, before it raised
    // its own: what a session's programs get.
    rlim_t sessionFileLimit() const { return sessionFiles_; }
    int sandboxBase() const { return sandboxBase_.get(); }
    // The user and group a session runs as (its own `uid` when it has one),
    // when the server runs as root.
    std::optional<Credentials> credentialsFor(std::optional<uid_t> uid) const;
    // `uid` turned out to be in use by some other process: another one
    // instead, or nullopt.
    std::optional<uid_t> leaseInstead(uid_t uid);

    Reaper& reaper() { return reaper_; }
    FolderWatches& watches() { return watches_; }
    Downloads& downloads() { return downloads_; }
    // Where blocking work runs (making and removing folders, starting
    // children), off the event loop.
    asio::thread_pool& workers() { return workers_; }
    // Starts `plan` on a worker (in `sandbox` when given); `done` gets the
    // result on the event loop. `keep` is held until then (what the plan's
    // descriptors belong to).
    void spawnAside(ChildPlan plan, std::shared_ptr<const PreparedSandbox> sandbox, std::shared_ptr<const void> keep,
                    std::function<void(Spawned)> done);

    // A session is gone, its folder too: its place and user ID are free again.
    void sessionDone(const std::string& token, int slot, std::optional<uid_t> uid);

    // Answers a request read on an HTTP connection; `reply` writes the
    // answer there, unless the stream was taken for a WebSocket.
    void handle(beast::tcp_stream&& stream, Request&& request, Connection::Reply reply, std::shared_ptr<const void> ticket);

private:
    void accept();
    void waitSignals();
    void stop(const std::string& why);
    void stopIfDone();
    void startSession(beast::tcp_stream&& stream, Request&& request, const std::string& token, protocol::PixelSize pixels,
                      std::shared_ptr<const void> ticket);
    void refuseBusy(beast::tcp_stream&& stream, Request&& request, std::shared_ptr<const void> ticket);
    // Takes an accepted connection in, or refuses it over the limits.
    void admit(tcp::socket&& socket);
    // Raises the descriptor limit to its hard limit (the one found stays
    // the sessions'); sets the cap on connections from it.
    void sizeConnections();
    void removeStaleQueues();
    bool chooseSandbox();
    bool probe(const std::vector<std::string>& argv, bool boxed = false);

    asio::io_context& io_;
    Options options_;
    tcp::acceptor acceptor_;
    asio::signal_set stopSignals_;
    asio::thread_pool workers_;
    PageFiles page_;
    Downloads downloads_;
    UidLeases leases_;
    Reaper reaper_;
    FolderWatches watches_;
    std::map<std::string, std::shared_ptr<Session>, std::less<>> sessions_;  // by token
    std::set<int> freeSlots_;
    std::optional<Credentials> runAs_;
    bool ownUser_ = false;
    bool stopping_ = false;
    struct Kept {
        std::string token, path;
        std::shared_ptr<asio::steady_timer> timer;
    };
    std::deque<Kept> kept_;  // oldest first
    void letGo(const std::string& token);
    std::string ownPrinting_;  // the folder of the print service of the server's own, when it runs one
    void choosePrinting();
    int printService(const char* verb);

public:
    bool stopping() const { return stopping_; }
    // Files kept after the session `token` in `path`, offered while `timer`
    // lives: they go when it runs out after `seconds`, or earlier when more
    // sessions than --sessions have files kept (the oldest go first).
    void keepFor(const std::string& token, const std::string& path, std::shared_ptr<asio::steady_timer> timer,
                 int seconds);

private:
    // Open connections, every kind (HTTP, sessions, busy answers), in all
    // and by the client's address; shared with the tickets that free them.
    struct Counts {
        int all = 0;
        std::map<asio::ip::address, int> byAddress;
    };
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
    int connectionCap_ = 0;
    rlim_t sessionFiles_ = 1024;
    qzv::UniqueFd sandboxBase_;  // what each sandbox's mount namespace is copied from
    asio::steady_timer acceptPause_;  // after the descriptors ran out
    int starting_ = 0;  // children being started on workers
    Boxing boxing_ = Boxing::None;
    std::string probeError_;  // why the last trial run failed
    std::string bwrap_, lpadmin_, lp_, sessionLp_;
    std::vector<std::string> origins_;  // the Origins a session's socket may come from
    std::optional<asio::steady_timer> stopTimer_;
};

}  // namespace qzvweb
