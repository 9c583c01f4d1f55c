// For the web's unit tests: running an io_context until a condition holds.
#pragma once

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/asio.hpp>

#include <chrono>

namespace qzvweb {

// Runs `io` until `done()` holds, at most ten seconds; whether it held.
template <typename F>
bool runUntil(boost::asio::io_context& io, F done) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        io.restart();
        io.run_for(5ms);
    }
    return true;
}

}  // namespace qzvweb
