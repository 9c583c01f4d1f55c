// One visitor's session: its folder, qzv on a pseudo-terminal of 80 x 25 in
// it, the visitor's WebSocket between them, and the files the session
// makes offered to that visitor alone. Its life is a Lifecycle: Preparing,
// Running, Ending, Gone.
#pragma once

#include "bridge.hpp"
#include "folder.hpp"
#include "lifecycle.hpp"
#include "protocol.hpp"
#include "route.hpp"
#include "sandbox_start.hpp"
#include "spawn.hpp"

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qzvweb {

class PrintChannel;
class Server;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

class Session : public std::enable_shared_from_this<Session> {
public:
    // `uid`: the user ID leased for it, when each session has its own.
    Session(Server& server, beast::tcp_stream&& stream, std::string token, int slot, protocol::PixelSize pixels,
            std::optional<uid_t> uid);

    // Takes the upgrade request; the folder is made meanwhile, then qzv starts.
    void start(Request&& request);
    // Ends the session as a hang-up of its terminal: its programs get SIGHUP
    // (SIGKILL a little later if they stay), then the socket closes and the
    // folder goes.
    void end(const std::string& why);

    // The connection's place in the server's count, held for the session's life.
    void holdTicket(std::shared_ptr<const void> ticket) { ticket_ = std::move(ticket); }

private:
    void folderMade(std::optional<SessionFolder> folder, const std::string& error);
    void addQueue();
    void startProgram();
    void spawnProgram(ChildPlan plan, std::shared_ptr<const PreparedSandbox> sandbox, std::shared_ptr<Pty> pty, int attempt);
    void programStarted(Spawned child, Pty& pty);
    void hangUp();
    void readSocket();
    void send(std::string message, bool text);
    void flush();
    void tick();
    void offerFile(const std::string& sub, const std::string& kind, const std::string& name);
    // The bytes the session's offered files take, in all.
    std::uint64_t usedSpace() const;
    void over(Pending what);
    void gone();
    void keepFiles();
    std::optional<Credentials> credentials() const;
    std::vector<std::string> programArgv() const;
    std::vector<std::string> programEnv() const;

    Server& server_;
    websocket::stream<beast::tcp_stream> ws_;
    std::string token_;  // routes the socket and the downloads; known to the visitor's page only
    std::string id_;     // names the folder, the print queue and the log lines
    int slot_;
    protocol::PixelSize pixels_;
    std::optional<uid_t> uid_;
    Lifecycle life_;
    std::optional<SessionFolder> folder_;
    std::string queue_;
    std::shared_ptr<PrintChannel> print_;
    std::map<std::string, std::uint64_t> sizes_;     // of each offered file, by kind and name
    std::set<std::string> jobsBack_;                 // the print jobs offered so far
    std::map<std::string, std::string> printFiles_;  // the job file offered under each name
    std::chrono::steady_clock::time_point started_, lastKey_, endedAt_;

    std::shared_ptr<PtyBridge> pty_;
    pid_t child_ = -1;

    beast::flat_buffer incoming_;
    bool accepted_ = false;  // the socket's handshake is done
    bool reading_ = false;   // a read of the socket is under way
    std::string pendingKeys_;  // keys that came before the program started
    Outbox outbox_;
    std::optional<Outbox::Message> current_;  // being written
    std::chrono::steady_clock::time_point writeSince_;
    bool closing_ = false;  // the closing handshake follows the last message

    std::vector<int> watches_;
    asio::steady_timer ticker_;
    asio::steady_timer killTimer_;
    asio::steady_timer closeTimer_;
    bool queueMade_ = false;
    long long queueMs_ = 0;
    std::string why_;
    std::shared_ptr<const void> ticket_;
};

}  // namespace qzvweb
