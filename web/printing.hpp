// A session's print channel: a socket in the session's folder on which its
// lp (web/print/lp.cpp) hands over jobs, which the server prints on the
// session's own queue, within the session's cap on jobs in flight and its
// space. The session never reaches the scheduler: it can neither see other
// queues nor administer any.
#pragma once

#include "folder.hpp"

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace qzvweb {

class Server;
namespace asio = boost::asio;
using local = asio::local::stream_protocol;

class PrintChannel : public std::enable_shared_from_this<PrintChannel> {
public:
    struct Limits {
        std::size_t jobsInFlight;  // printed but not yet back as a file
        std::uint64_t space;       // bytes the session's printed and copied files may take
        std::size_t jobBytes;      // the largest job taken
    };
    // `used` gives the bytes the session's files take now.
    PrintChannel(Server& server, std::string id, std::string queue, Limits limits, std::function<std::uint64_t()> used);

    // Listens at `path`, a socket the session's user may connect to. False
    // (having said why) when it cannot.
    bool open(const std::string& path, const std::optional<Credentials>& owner);
    // A job of this session's came back as a file.
    void landed();
    void close();


private:
    struct Job;
    void accept();
    void read(std::shared_ptr<Job> job);
    void submit(std::shared_ptr<Job> job);
    void answer(std::shared_ptr<Job> job, const std::string& line);
    void forgetStale();
    // Why a job of `bytes` is refused now, in the words lp uses (the jobs
    // under way counted without it); empty when it is taken.
    std::string refusal(std::size_t bytes);

    Server& server_;
    std::string id_, queue_;
    Limits limits_;
    std::function<std::uint64_t()> used_;
    local::acceptor acceptor_;
    std::size_t connections_ = 0;
    std::deque<std::chrono::steady_clock::time_point> inFlight_;  // when each job went to the queue
    bool closed_ = false;
};

}  // namespace qzvweb
