// A pseudo-terminal's master side, for the programs under test and under
// measurement: opened at a size, resized, written to, read from, closed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qzv::testing {

class Pty {
public:
    // A new terminal of `rows` x `cols`, whose size tells cells of
    // `cellWidth` x `cellHeight` pixels (0: no pixels, as most do); a resize
    // keeps the cell size. std::runtime_error if none is free.
    Pty(int rows, int cols, int cellWidth = 0, int cellHeight = 0);
    ~Pty() { close(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int fd() const { return master_; }  // non-blocking; -1 once closed
    // The name of the terminal's other side, for the program to open.
    const std::string& slaveName() const { return slave_; }
    void resize(int rows, int cols);
    // The terminal goes away: the master side is closed.
    void close();

    // Types all of `bytes`; while the terminal's input is full, `whileFull`
    // runs (to read its output) before the next try. False if the terminal
    // is closed or the write fails.
    bool write(std::string_view bytes, const std::function<void()>& whileFull = {});
    // Waits up to `ms` (0: not at all) for output; true if there is some,
    // or the other side is gone.
    bool waitReadable(int ms) const;
    // Appends what output there is, at most `max` bytes: how many came;
    // 0 when none is waiting; -1 when every holder of the other side closed it.
    long read(std::string& out, std::size_t max = 65536);

private:
    void waitWritable() const;

    int master_ = -1;
    std::string slave_;
    int cellWidth_ = 0, cellHeight_ = 0;
};

}  // namespace qzv::testing
