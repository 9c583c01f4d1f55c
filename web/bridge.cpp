// Between a session's pseudo-terminal and its visitor's socket.
#include "bridge.hpp"

namespace qzvweb {

void Outbox::push(std::string data, bool text) {
    bytes_ += data.size();
    // Bytes join the last message while that is still under high_, so it can end up over by the
    // last piece: with high_ at 100, 90 waiting and 30 pushed make one message of 120, and the
    // next push starts a new one.
    if (!text && !queue_.empty() && !queue_.back().text && queue_.back().data.size() < high_)
        queue_.back().data += data;
    else
        queue_.push_back({std::move(data), text});
}

std::optional<Outbox::Message> Outbox::take() {
    if (queue_.empty()) return std::nullopt;
    Message m = std::move(queue_.front());
    queue_.pop_front();
    return m;
}

PtyBridge::PtyBridge(boost::asio::io_context& io, Events events, std::size_t maxKeys)
    : pty_(io), events_(std::move(events)), maxKeys_(maxKeys) {}

void PtyBridge::attach(qzv::UniqueFd master) {
    pty_.assign(master.release());
    read();
    // Keys may have been queued before there was a terminal; they go out now.
    writeKeys();
}

void PtyBridge::resumeOutput() {
    paused_ = false;
    read();
}

void PtyBridge::read() {
    // One read at a time: resumeOutput during a pending read starts no second one.
    if (reading_ || paused_ || closed_ || !pty_.is_open()) return;
    reading_ = true;
    auto self = shared_from_this();
    pty_.async_read_some(boost::asio::buffer(buffer_), [this, self](boost::system::error_code ec, std::size_t n) {
        reading_ = false;
        if (closed_) return;
        if (ec) {
            closed_ = true;
            events_.ended();
            return;
        }
        events_.output(std::string_view(buffer_.data(), n));
        read();
    });
}

bool PtyBridge::keys(std::string_view bytes) {
    keys_ += bytes;
    writeKeys();
    if (keysWaiting() < maxKeys_) return true;
    owesRoom_ = true;
    return false;
}

void PtyBridge::writeKeys() {
    if (writing_ || keys_.empty() || closed_ || !pty_.is_open()) return;
    writing_ = true;
    // The buffer must stay unchanged until the write ends, so keys that arrive meanwhile gather in
    // keys_ and go out together in the next write.
    inFlight_ = std::move(keys_);
    keys_.clear();
    auto self = shared_from_this();
    boost::asio::async_write(pty_, boost::asio::buffer(inFlight_), [this, self](boost::system::error_code ec, std::size_t) {
        writing_ = false;
        inFlight_.clear();
        if (ec || closed_) return;  // the reading side reports the end
        writeKeys();
        if (owesRoom_ && keysWaiting() < maxKeys_) {
            owesRoom_ = false;
            events_.keysRoom();
        }
    });
}

void PtyBridge::close() {
    // Set first: closing ends a pending read with an error, and its handler must then return
    // without reporting ended.
    closed_ = true;
    boost::system::error_code ignored;
    pty_.close(ignored);
}

}  // namespace qzvweb
