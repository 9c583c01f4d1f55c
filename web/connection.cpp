// One HTTP connection.
#include "connection.hpp"

#include "protocol.hpp"

namespace qzvweb {

using namespace std::chrono_literals;
namespace beast = boost::beast;

Connection::Connection(boost::asio::ip::tcp::socket&& socket, Handler handler, int& count)
    : stream_(std::move(socket)), handler_(std::move(handler)), count_(count) {
    ++count_;
}

Connection::~Connection() { --count_; }

void Connection::read() {
    parser_.emplace();
    parser_->header_limit(protocol::kHeaderLimit);
    stream_.expires_after(20s);
    auto self = shared_from_this();
    http::async_read(stream_, buffer_, *parser_, [self](beast::error_code ec, std::size_t) {
        if (ec) return self->close();
        auto request = self->parser_->release();
        self->handler_(std::move(self->stream_), std::move(request),
                       [self](std::shared_ptr<Response> response) { self->write(std::move(response)); });
    });
}

void Connection::write(std::shared_ptr<Response> response) {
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

void Connection::close() {
    beast::error_code ignored;
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    stream_.close();
}

}  // namespace qzvweb
