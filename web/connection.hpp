// One HTTP connection: requests read and answered in turn until it closes
// or becomes the session's WebSocket.
#pragma once

#include "answers.hpp"
#include "route.hpp"

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace qzvweb {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The connection's place in the server's count: held by whatever holds
    // the connection (this, a session, a busy answer), freed with the last.
    using Ticket = std::shared_ptr<const void>;
    // Called with each request, the stream (which it may take for a
    // WebSocket, with the ticket), and how to answer on this connection.
    struct Reply {
        std::function<void(std::shared_ptr<Response>)> text;
        std::function<void(std::shared_ptr<FileResponse>)> file;
    };
    using Handler = std::function<void(boost::beast::tcp_stream&&, Request&&, Reply, Ticket)>;
    Connection(boost::asio::ip::tcp::socket&& socket, Handler handler, Ticket ticket);
    void read();
    // Answers at once that the server takes no more connections from here
    // (503), and closes.
    void refuseBusy();

private:
    template <class Message>
    void write(std::shared_ptr<Message> response);
    void close();
    // After a refusal: the answer's bytes reach the peer before the
    // connection closes, though it sent more than was read.
    void drainThenClose();

    boost::beast::tcp_stream stream_;
    Handler handler_;
    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::shared_ptr<void> response_;  // the answer being written, of either kind
    bool refused_ = false;  // the answer being written refuses what could not be read
    Ticket ticket_;
    bool first_ = true;  // no request has been read yet
};

}  // namespace qzvweb
