// A session's print channel.
#include "printing.hpp"

#include "log.hpp"
#include "server.hpp"
#include "spawn.hpp"
#include "vocabulary/descriptors.hpp"

#include <boost/beast/core.hpp>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qzvweb {
namespace beast = boost::beast;
using namespace std::chrono_literals;

namespace {

// A job that has not come back by then is taken to have failed in the
// scheduler, and no longer counts as in flight.
constexpr auto kJobLost = 120s;
// A job's title and bytes must have come by then.
constexpr auto kJobTime = 20s;

}  // namespace

// One connection's state. The handlers hold it by shared_ptr, so the buffer outlives a read in
// progress and the job goes when its last handler does.
struct PrintChannel::Job {
    explicit Job(asio::io_context& io) : socket(io), timer(io) {}
    local::socket socket;
    asio::steady_timer timer;
    std::array<char, 16384> buffer{};
    std::string data;  // the title line, then the job's bytes
};

// `used` is a function rather than a number, so that each check sees the space taken at that
// moment.
PrintChannel::PrintChannel(Server& server, std::string id, std::string queue, Limits limits,
                           std::function<std::uint64_t()> used)
    : server_(server), id_(std::move(id)), queue_(std::move(queue)), limits_(limits), used_(std::move(used)),
      acceptor_(server.io()) {}

// Each step runs only while `ec` is clear, so the first failure is the one logged. The file exists
// only after bind, which is why its owner and mode are set later. The channel must already be held
// by a shared_ptr, as accept() calls shared_from_this.
bool PrintChannel::open(const std::string& path, const std::optional<Credentials>& owner) {
    beast::error_code ec;
    acceptor_.open(local{}, ec);
    if (!ec) acceptor_.bind(local::endpoint(path), ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    // Only the session's user may connect (the session may remove or
    // replace the file: that only ends its own printing).
    if (!ec && owner && ::chown(path.c_str(), owner->first, owner->second) != 0) ec.assign(errno, beast::system_category());
    if (!ec && ::chmod(path.c_str(), 0600) != 0) ec.assign(errno, beast::system_category());
    if (ec) {
        logLine("session " + id_ + ": no print socket: " + ec.message());
        return false;
    }
    accept();
    return true;
}

void PrintChannel::close() {
    // Set before the acceptor closes, because an accept or read that has already completed may
    // still have its handler waiting to run; the flag makes that handler stop.
    closed_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
}

void PrintChannel::landed() {
    // Only the number of entries matters, so the oldest goes, whichever job has come back. The
    // list may be empty, as forgetStale may have dropped the entry first.
    if (!inFlight_.empty()) inFlight_.pop_front();
}

void PrintChannel::forgetStale() {
    // Entries are added in order of time, so the scan can stop at the first one that is young
    // enough.
    const auto now = std::chrono::steady_clock::now();
    while (!inFlight_.empty() && now - inFlight_.front() > kJobLost) inFlight_.pop_front();
}

std::string PrintChannel::refusal(std::size_t bytes) {
    forgetStale();
    // Asks whether one more job fits, so the job asking must not be among the counted ones.
    if (inFlight_.size() + connections_ >= limits_.jobsInFlight) return "Too many active jobs.";
    if (used_() + bytes > limits_.space) return "Quota limit reached.";
    return {};
}

void PrintChannel::accept() {
    auto self = shared_from_this();
    acceptor_.async_accept([self](beast::error_code ec, local::socket socket) {
        if (self->closed_ || ec == asio::error::operation_aborted) return;
        if (!ec) {
            auto job = std::make_shared<Job>(self->server_.io());
            job->socket = std::move(socket);
            // Counted from here until answer() has finished or a read fails; each connection must
            // take exactly one of these two ways out, or the count drifts.
            ++self->connections_;
            // Connections beyond the cap get their answer at once (jobs
            // lost in the scheduler no longer count).
            self->forgetStale();
            // This connection is already counted, hence ">" here where refusal() has ">=". With a
            // limit of 4, the fourth job under way is read and the fifth is refused.
            if (self->connections_ + self->inFlight_.size() > self->limits_.jobsInFlight) {
                self->answer(job, "refused Too many active jobs.");
            } else {
                job->timer.expires_after(kJobTime);
                // On expiry the socket is closed, which makes the pending read fail, and the
                // read's handler then lowers the count. A cancelled timer arrives with an error
                // and does nothing.
                job->timer.async_wait([job](beast::error_code e) {
                    if (!e) {
                        beast::error_code ignored;
                        job->socket.close(ignored);
                    }
                });
                self->read(job);
            }
        }
        // The next accept starts after a failed one too; otherwise a single error would end
        // printing for the session.
        self->accept();
    });
}

void PrintChannel::read(std::shared_ptr<Job> job) {
    auto self = shared_from_this();
    job->socket.async_read_some(asio::buffer(job->buffer), [self, job](beast::error_code ec, std::size_t n) {
        // The end of the stream is the normal end of a job: the client shuts down its writing side
        // and waits for the answer.
        if (ec == asio::error::eof) return self->submit(job);
        if (ec || self->closed_) {
            --self->connections_;
            return;
        }
        job->data.append(job->buffer.data(), n);
        // The 4096 bytes on top leave room for the title line, which is in `data` too.
        if (job->data.size() > self->limits_.jobBytes + 4096) return self->answer(job, "refused The job is too large.");
        self->read(job);
    });
}

void PrintChannel::submit(std::shared_ptr<Job> job) {
    // The time limit covers the job's arrival only, not the run of lp.
    job->timer.cancel();
    const auto eol = job->data.find('\n');
    if (eol == std::string::npos) return answer(job, "refused Error - no job was sent.");
    // Only the title passed to lp is cut to 128 bytes; the job still starts after the real line
    // end.
    std::string title = job->data.substr(0, std::min<std::size_t>(eol, 128));
    const std::size_t bytes = job->data.size() - eol - 1;
    // It is still counted among the connections: it is under way.
    --connections_;
    // With a limit of 4 and three other jobs under way, counting this one as well would give 4 and
    // refuse it; without it, 3 passes.
    std::string why = refusal(bytes);
    ++connections_;
    if (!why.empty()) return answer(job, "refused " + why);
    const auto& o = server_.options();
    // The job's bytes reach lp from a file in memory, as its standard input.
    qzv::UniqueFd fd(::memfd_create("qzv-web-job", MFD_CLOEXEC));
    // Writing leaves the file's offset at the end, so it is set back to 0; otherwise lp would read
    // an empty job.
    const bool ok = fd.valid() && qzv::writeAll(fd.get(), std::string_view(job->data).substr(eol + 1)) &&
                    ::lseek(fd.get(), 0, SEEK_SET) == 0;
    Spawned child;
    if (ok) {
        ChildPlan plan;
        // The document format is stated so that the scheduler takes the job as plain text and does
        // not guess its type from the bytes.
        plan.argv = {server_.lp(), "-d", queue_, "-s", "-t", title, "-o", "document-format=text/plain"};
        plan.env = {"CUPS_SERVER=" + o.cups, "PATH=/usr/bin:/bin", "HOME=/nonexistent"};
        plan.input = fd.get();
        child = spawnChild(plan);
    }
    // A failure of the memory file ends here as well, since no child was started then.
    if (!child) return answer(job, "refused The print service did not take the job.");
    auto self = shared_from_this();
    // The client gets its answer only when lp has exited. On success the job joins inFlight_
    // before answer() lowers connections_, so there is no moment at which it goes uncounted.
    server_.reaper().watch(child.pid, [self, job](int status) {
        if (status == 0) {
            self->inFlight_.push_back(std::chrono::steady_clock::now());
            self->answer(job, "ok");
        } else {
            self->answer(job, "refused The print service did not take the job.");
        }
    }, child.at);
}

void PrintChannel::answer(std::shared_ptr<Job> job, const std::string& line) {
    // async_write does not copy the text, so the handler holds it, and the job, until the write is
    // over.
    auto text = std::make_shared<std::string>(line + "\n");
    auto self = shared_from_this();
    job->timer.cancel();
    asio::async_write(job->socket, asio::buffer(*text), [self, job, text](beast::error_code, std::size_t) {
        beast::error_code ignored;
        job->socket.shutdown(local::socket::shutdown_both, ignored);
        job->socket.close(ignored);
        // Runs whether or not the write succeeded, so a client that has gone away still frees its
        // place.
        --self->connections_;
    });
}

}  // namespace qzvweb
