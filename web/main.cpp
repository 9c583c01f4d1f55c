// qzv-web: the press kit in a web browser, one private session per visitor.
#include "log.hpp"
#include "options.hpp"
#include "server.hpp"

int main(int argc, char** argv) {
    auto parsed = qzvweb::parseOptions(argc, argv);
    if (parsed.exitNow) return *parsed.exitNow;
    boost::asio::io_context io;
    qzvweb::Server server(io, std::move(parsed.options));
    if (!server.prepare()) return 1;
    server.run();
    qzvweb::logLine("stopped");
    return 0;
}
