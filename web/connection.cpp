// One HTTP connection.
#include "connection.hpp"

#include "protocol.hpp"

#include <array>
#include <functional>

namespace qzvweb {

using namespace std::chrono_literals;
namespace beast = boost::beast;

Connection::Connection(boost::asio::ip::tcp::socket&& socket, Handler handler, Ticket ticket)
    : stream_(std::move(socket)), handler_(std::move(handler)), ticket_(std::move(ticket)) {}

void Connection::refuseBusy() {
    refused_ = true;
    write(textResponse(http::status::service_unavailable, 11, false, "too many connections\n"));
}

void Connection::read() {
    parser_.emplace();
    parser_->header_limit(protocol::kHeaderLimit);
    // A request's header must come whole within its time, and an idle
    // connection between requests goes after its own: a client that sends
    // a byte now and then holds no place for long.
    stream_.expires_after(first_ ? protocol::kHeaderTime : protocol::kIdleTime);
    first_ = false;
    auto self = shared_from_this();
    http::async_read(stream_, buffer_, *parser_, [self](beast::error_code ec, std::size_t) {
        if (ec) {
            // Every request gets an answer, also one that cannot be read.
            auto refuse = refuseUnreadable(ec);
            if (!refuse) return self->close();
            self->refused_ = true;
            return self->write(textResponse(refuse->status, 11, false, refuse->text));
        }
        auto request = self->parser_->release();
        Reply reply{[self](std::shared_ptr<Response> r) { self->write(std::move(r)); },
                    [self](std::shared_ptr<FileResponse> r) { self->write(std::move(r)); }};
        self->handler_(std::move(self->stream_), std::move(request), std::move(reply), self->ticket_);
    });
}

template <class Message>
void Connection::write(std::shared_ptr<Message> response) {
    response_ = response;
    auto self = shared_from_this();
    stream_.expires_after(protocol::kWriteTime);
    http::async_write(stream_, *response, [self, response](beast::error_code ec, std::size_t) {
        bool again = !ec && response->keep_alive();
        self->response_.reset();
        if (again) self->read();
        else if (!ec && self->refused_) self->drainThenClose();
        else self->close();
    });
}

void Connection::drainThenClose() {
    beast::error_code ignored;
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    // What the peer still sends is read and dropped, for a little while:
    // closing with it unread would reset the connection, answer and all.
    stream_.expires_after(2s);
    auto self = shared_from_this();
    auto chunk = std::make_shared<std::array<char, 4096>>();
    auto left = std::make_shared<std::size_t>(64 * 1024);
    auto next = std::make_shared<std::function<void()>>();
    *next = [self, chunk, left, next] {
        self->stream_.async_read_some(boost::asio::buffer(*chunk), [self, left, next](beast::error_code ec, std::size_t n) {
            if (ec || n >= *left) {
                *next = nullptr;
                return self->close();
            }
            *left -= n;
            (*next)();
        });
    };
    (*next)();
}

void Connection::close() {
    beast::error_code ignored;
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    stream_.close();
}

}  // namespace qzvweb
