// Files written into folders.
#include "watches.hpp"

#include <sys/inotify.h>

#include <cstring>

namespace qzvweb {

// Turns inotify events into callbacks: each read's handler finds the callbacks in `watches_` by
// watch descriptor, calls them, then starts the next read. Until start() succeeds, watch() returns
// -1.
bool FolderWatches::start() {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    inotify_.emplace(io_, fd);
    read();
    return true;
}

int FolderWatches::watch(const std::string& folder, std::function<void(const std::string&)> seen) {
    if (!inotify_) return -1;
    int wd = ::inotify_add_watch(inotify_->native_handle(), folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    // A folder already watched gives the same descriptor again, so the new callback replaces the
    // old.
    if (wd >= 0) watches_[wd] = std::move(seen);
    return wd;
}

void FolderWatches::unwatch(int wd) {
    if (!inotify_ || wd < 0) return;
    ::inotify_rm_watch(inotify_->native_handle(), wd);
    watches_.erase(wd);
}

void FolderWatches::read() {
    inotify_->async_read_some(boost::asio::buffer(buffer_), [this](boost::system::error_code ec, std::size_t n) {
        if (ec) return;
        for (std::size_t at = 0; at + sizeof(inotify_event) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer_.data() + at, sizeof event);
            std::string name;
            if (event.len) name = std::string(buffer_.data() + at + sizeof event);
            // `len` includes the name's null padding: with a `len` of 16, the next event begins 32
            // bytes on.
            at += sizeof event + event.len;
            auto w = watches_.find(event.wd);
            // Events still queued for a folder since unwatched find no entry and are dropped.
            if (w != watches_.end() && !name.empty()) {
                auto seen = w->second;  // the callback may unwatch
                seen(name);
            }
        }
        read();
    });
}

}  // namespace qzvweb
