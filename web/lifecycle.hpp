// A session's life as a value: the phase it is in, and what it still waits
// for before it is gone.
#pragma once

#include <cstdint>

namespace qzvweb {

// Preparing: the socket's handshake, the folder, the program's start.
// Running: keys and output flow. Ending: the end was decided; the program,
// the socket and any helper are being waited for. Gone: all of them are
// over; the folder and the place may go.
enum class Phase : std::uint8_t { Preparing, Running, Ending, Gone };

// What a session waits for before it is gone.
enum class Pending : std::uint8_t {
    Socket = 1,   // the visitor's socket is open
    Program = 2,  // the session's program runs
    Folder = 4,   // the folder is being made (elsewhere)
    Helper = 8,   // a helper program of the session runs (its print queue being made)
};

class Lifecycle {
public:
    Phase phase() const { return phase_; }
    // The program has started: Preparing becomes Running.
    void running();
    // The end is decided: Preparing or Running becomes Ending. True the
    // first time only, so that the end's work is done once.
    bool end();
    // One more thing to wait for.
    void wait(Pending what);
    // One thing is over. True exactly once: when the session is Ending and
    // waits for nothing more, and so becomes Gone.
    bool over(Pending what);
    bool waiting(Pending what) const;
    // True exactly once: when the session is Ending and waits for nothing
    // (the end came when nothing was pending), and so becomes Gone.
    bool settle();

private:

    Phase phase_ = Phase::Preparing;
    std::uint8_t pending_ = 0;
    int helpers_ = 0;
};

}  // namespace qzvweb
