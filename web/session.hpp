// One visitor's session: a private folder with a copy of the kit and its own
// drive B: and C:, qzv on a pseudo-terminal of 80 x 25 in it, the visitor's
// WebSocket, and the files the session makes offered to that visitor alone.
#pragma once

#include "server.hpp"

#include <boost/beast/websocket.hpp>

#include <deque>
#include <map>
#include <set>

namespace qzvweb {

namespace websocket = beast::websocket;

class PrintChannel;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Server& server, beast::tcp_stream&& stream, std::string token, int slot,
            unsigned short xpixel, unsigned short ypixel);
    ~Session();

    // Takes the upgrade request, makes the folder and starts qzv.
    void start(http::request<http::empty_body>&& request);
    // Ends the session as a hang-up of its terminal: its programs get SIGHUP
    // (SIGKILL a little later if they stay), then the socket closes and the
    // folder goes.
    void end(const std::string& why);

    const std::string& id() const { return id_; }

    // Opens the offered `file` of `kind` ("print", "B:", "C:") for reading,
    // beneath the folder taken when the session's folders were made and
    // never through a link; -1 when it is not a file there.
    int openOffered(const std::string& kind, const std::string& file) const;

private:
    void prepareFolder();
    void addQueue();
    void startProgram();
    void readSocket();
    void writeKeys();
    void readPty();
    void send(std::string message, bool text);
    void flush();
    void tick();
    void offerFile(const std::string& folder, const std::string& kind, const std::string& name);
    void offered(const std::string& path, const std::string& shown, const std::string& type, const std::string& kind);
    void finishIfDone();
    // The bytes the session's offered files take, in all.
    std::uint64_t usedSpace() const;
    std::vector<std::string> programArgv() const;
    std::vector<std::string> programEnv() const;

    Server& server_;
    websocket::stream<beast::tcp_stream> ws_;
    std::string token_;  // routes the socket and the downloads; known to the visitor's page only
    std::string id_;     // names the folder, the print queue and the log lines
    int slot_;
    unsigned short xpixel_, ypixel_;
    std::string dir_;
    int dirFd_ = -1;          // dir_, opened when it was made
    std::string printDir_;    // where its prints come back: the server's, outside dir_
    int printFd_ = -1;
    std::string queue_;
    std::shared_ptr<PrintChannel> print_;
    std::map<std::string, std::uint64_t> sizes_;  // of each offered file, by kind and name
    std::set<std::string> jobsBack_;              // the print jobs offered so far
    std::map<std::string, std::string> printFiles_;  // the job file offered under each name
    std::chrono::steady_clock::time_point started_, lastKey_, endedAt_;

    asio::posix::stream_descriptor pty_;
    std::array<char, 16384> ptyBuffer_{};
    bool ptyPaused_ = false;
    pid_t child_ = -1;
    bool childDone_ = true;

    beast::flat_buffer incoming_;
    std::string keys_;          // from the visitor, not yet written to the terminal
    std::string inFlightKeys_;  // being written
    bool keysWriting_ = false;
    bool socketPaused_ = false;
    struct Outgoing {
        std::string data;
        bool text;
    };
    std::deque<Outgoing> outgoing_;
    Outgoing current_;  // being written
    std::size_t outgoingBytes_ = 0;
    bool writing_ = false;
    std::chrono::steady_clock::time_point writeSince_;
    bool socketDone_ = false;  // closed, or failed
    bool closing_ = false;

    std::vector<int> watches_;
    asio::steady_timer ticker_;
    asio::steady_timer killTimer_;
    bool queueBusy_ = false;  // its print queue is being made
    bool queueMade_ = false;
    long long queueMs_ = 0;
    bool ended_ = false;
    bool finished_ = false;
    std::string why_;
};

}  // namespace qzvweb
