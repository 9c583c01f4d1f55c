// Writing all bytes to a descriptor, the owning descriptor, the executable's folder.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "vocabulary/descriptors.hpp"
#include "vocabulary/process.hpp"

namespace qzv {
namespace {

TEST(WriteAll, WaitsOnAFullNonBlockingPipeAndLosesNothing) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(fcntl(p[1], F_SETFL, O_NONBLOCK), 0);
    // 1 MiB is far more than a Linux pipe holds by default, so the writer meets a full pipe.
    std::string sent(1 << 20, '\0');
    // The second term shifts the pattern as it goes, so a lost or repeated block shows: byte 0 is
    // 0, byte 4096 is 16.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    });
    EXPECT_TRUE(writeAll(p[1], sent));
    // The reader's loop ends only at end of file, so the write end must be closed before the join.
    close(p[1]);
    reader.join();
    close(p[0]);
    EXPECT_EQ(got, sent);
}

TEST(WriteAll, AClosedReaderIsAFailureWithItsErrno) {
    struct sigaction ignore {}, old {};
    // By default SIGPIPE would end the test process; ignored, it lets the write fail with EPIPE.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    errno = 0;
    EXPECT_FALSE(writeAll(p[1], "lost"));
    EXPECT_EQ(errno, EPIPE);
    close(p[1]);
    sigaction(SIGPIPE, &old, nullptr);
}

TEST(UniqueFd, ClosesOnceWhatItHoldsAndNothingItGaveUp) {
    const auto isOpen = [](int fd) { return fcntl(fd, F_GETFD) >= 0; };
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    {
        UniqueFd a(p[0]);
        UniqueFd b(std::move(a));
        // Had `a` kept the descriptor, both owners would close it.
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), p[0]);
        UniqueFd c(p[1]);
        const int kept = c.release();
        EXPECT_EQ(kept, p[1]);
        b = UniqueFd();  // closes p[0] now
        EXPECT_FALSE(isOpen(p[0]));
    }
    // The scope's end destroyed `c`, but release() had taken p[1] from it, so the test closes it
    // itself.
    EXPECT_TRUE(isOpen(p[1]));
    close(p[1]);
}

TEST(ExecutableDirectory, IsTheFolderOfThisTestWithoutATrailingSlash) {
    const std::string folder = executableDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_NE(folder.back(), '/');
    EXPECT_EQ(access((folder + "/vocabulary_tests").c_str(), X_OK), 0) << folder;
}

}  // namespace
}  // namespace qzv
