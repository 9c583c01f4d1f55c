// Files written into folders, as inotify reports them: each folder watched
// has its callback, called with the name of each file closed after writing
// or moved in.
#pragma once

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/asio.hpp>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace qzvweb {

class FolderWatches {
public:
    explicit FolderWatches(boost::asio::io_context& io) : io_(io) {}
    // False when inotify cannot be had (then nothing is ever seen).
    bool start();
    // Watches `folder`; `seen(name)` for each file written into it. The
    // watch's descriptor, or -1.
    int watch(const std::string& folder, std::function<void(const std::string&)> seen);
    void unwatch(int wd);

private:
    void read();

    boost::asio::io_context& io_;
    std::optional<boost::asio::posix::stream_descriptor> inotify_;
    std::array<char, 8192> buffer_{};
    std::map<int, std::function<void(const std::string&)>> watches_;
};

}  // namespace qzvweb
