// lp inside a web session: hands the job on standard input to qzv-web over
// the session's print socket ($QZV_PRINT_SOCKET), and qzv-web prints it on
// the session's own queue; a session never reaches the scheduler itself.
// It takes what pkunzip gives lp (-s, -t TITLE, -o OPTION; -d DEST is
// ignored, a session has one queue) and says, as lp does, why a job was
// refused: "Quota limit reached." when the session's space is full, "Too
// many active jobs." when too many of its prints are still under way.
//
// On the socket: the title and a newline, the job's bytes, the end of the
// writing side; the answer is one line, "ok" or "refused REASON".
#include "vocabulary/descriptors.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

int refuse(const std::string& why) {
    std::fprintf(stderr, "lp: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A server that stops taking the job answers why; no SIGPIPE first.
    ::signal(SIGPIPE, SIG_IGN);
    std::string title = "(stdin)";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-s") continue;
        if ((arg == "-t" || arg == "-o" || arg == "-d") && i + 1 < argc) {
            if (arg == "-t") title = argv[i + 1];
            ++i;
            continue;
        }
        return refuse("Error - only a job on standard input is printed here (" + std::string(arg) + ").");
    }
    // The title is one line.
    for (char& c : title)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';

    const char* path = std::getenv("QZV_PRINT_SOCKET");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path == nullptr || *path == '\0' || std::strlen(path) >= sizeof address.sun_path)
        return refuse("No default destination.");
    std::strcpy(address.sun_path, path);
    qzv::UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.valid() || ::connect(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return refuse("Unable to connect to the print service.");
    if (!qzv::writeAll(sock.get(), title + "\n")) return refuse("Unable to send the job.");
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(std::string("Unable to read the job: ") + std::strerror(errno));
        if (n == 0) break;
        // The server cuts a job it will not take short: its answer says why.
        if (!qzv::writeAll(sock.get(), buffer, static_cast<std::size_t>(n))) break;
    }
    ::shutdown(sock.get(), SHUT_WR);
    std::string answer;
    for (;;) {
        const ssize_t n = ::read(sock.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || answer.size() > 4096) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    if (answer.rfind("ok", 0) == 0) return 0;
    if (answer.rfind("refused ", 0) == 0) {
        std::string why = answer.substr(8);
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
        return refuse(why);
    }
    return refuse("The print service did not answer.");
}
