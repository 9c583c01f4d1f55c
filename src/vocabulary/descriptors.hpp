// Descriptors: one that closes itself, writing all of a buffer to one, and
// copying one into another.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace qzv {

// Owns a descriptor and closes it when it goes; -1 is none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the descriptor held, if any, and takes `fd` instead.
    void reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// Writes all `size` bytes to `fd`, continuing after partial writes and
// EINTR, and waiting for room when a non-blocking descriptor is full.
// False, with errno set, when the descriptor takes no more (a closed pipe,
// a gone terminal, a full disk: ENOSPC if write took nothing). Uses only
// write and poll, so it may run in a signal handler.
bool writeAll(int fd, const void* data, std::size_t size);
inline bool writeAll(int fd, std::string_view bytes) { return writeAll(fd, bytes.data(), bytes.size()); }

// Copies what is left to read of `from` to `to`, a piece at a time; false,
// with errno set, when a read or write fails.
bool copyAll(int from, int to);

}  // namespace qzv
