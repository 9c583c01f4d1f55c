// Between a session's pseudo-terminal and its visitor's socket, with
// back-pressure both ways: output waiting for a slow socket pauses the
// reading of the terminal (and so, soon, the program itself); keys waiting
// for a busy program pause the reading of the socket.
#pragma once

#include "protocol.hpp"
#include "vocabulary/descriptors.hpp"

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/asio.hpp>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qzvweb {

// What waits to go out on the socket, in order: text messages one by one,
// terminal bytes run together up to the limit of one message.
class Outbox {
public:
    struct Message {
        std::string data;
        bool text = false;
    };
    explicit Outbox(std::size_t high = protocol::kMaxQueuedOutput) : high_(high) {}
    void push(std::string data, bool text);
    // The next message to write; its bytes still count until sent().
    std::optional<Message> take();
    void sent(std::size_t bytes) { bytes_ -= bytes; }
    bool empty() const { return queue_.empty(); }
    std::size_t bytes() const { return bytes_; }
    // Over the high mark: stop reading the terminal.
    bool full() const { return bytes_ > high_; }
    // Under half of it: read again.
    bool drained() const { return bytes_ < high_ / 2; }

private:
    std::size_t high_;
    std::deque<Message> queue_;
    std::size_t bytes_ = 0;
};

// The terminal's side: reads output (unless paused) and writes keys.
class PtyBridge : public std::enable_shared_from_this<PtyBridge> {
public:
    struct Events {
        std::function<void(std::string_view)> output;  // bytes the program wrote
        std::function<void()> ended;                    // the terminal reports its end
        std::function<void()> keysRoom;                 // keys have gone: the socket may be read again
    };
    PtyBridge(boost::asio::io_context& io, Events events, std::size_t maxKeys = protocol::kMaxQueuedKeys);

    // Takes the master and starts reading.
    void attach(qzv::UniqueFd master);
    bool open() const { return pty_.is_open(); }
    int handle() { return pty_.native_handle(); }
    void pauseOutput() { paused_ = true; }
    void resumeOutput();
    // Queues keys for the program. False when as many keys wait as the
    // limit: the socket should not be read until keysRoom.
    bool keys(std::string_view bytes);
    std::size_t keysWaiting() const { return keys_.size() + inFlight_.size(); }
    void close();

private:
    void read();
    void writeKeys();

    boost::asio::posix::stream_descriptor pty_;
    Events events_;
    std::size_t maxKeys_;
    std::array<char, 16384> buffer_{};
    bool reading_ = false, paused_ = false;
    std::string keys_, inFlight_;
    bool writing_ = false;
    bool owesRoom_ = false;  // keys() said no more: keysRoom once there is room
    bool closed_ = false;
};

}  // namespace qzvweb
