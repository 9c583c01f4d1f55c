// Downloads: only the file offered, as a regular file beneath its session's
// folder, reached without a link; gone with its session, or kept after it
// while what holds them lives.
#include "downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qzvweb {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary tree: a session's folder `s-1` holding `drive-b/copy.txt`, and
// beside it `outside/secret`, a file no download may reach. Offers name the folder by the open
// handle and the session by `owner_`, so a test ends the session by resetting `owner_` and never
// has to tell `downloads_`.
class Offers : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen suffix over the X's, so the name has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/qzv-web-downloads-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root_ = name;
        folder_ = root_ + "/s-1";
        fs::create_directories(folder_ + "/drive-b");
        // The folder must exist before this open. Lookups start from this descriptor, with paths
        // relative to it.
        handle_ = std::make_shared<qzv::UniqueFd>(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        owner_ = std::make_shared<int>(0);
        write("drive-b/copy.txt", "the copy\n");
        fs::create_directories(root_ + "/outside");
        std::ofstream(root_ + "/outside/secret") << "secret\n";
    }
    void TearDown() override { fs::remove_all(root_); }

    // Replaces the whole file. The stream is a temporary, so it is flushed and closed when the
    // statement ends, and the next line of a test already sees the text.
    void write(const std::string& relative, const std::string& text) { std::ofstream(folder_ + "/" + relative) << text; }
    // Offers `relative` as `name`; the key the URL carries.
    std::string offer(const std::string& relative, const std::string& name = "copy.txt") {
        std::string url = downloads_.offer(kToken, Offered{owner_, handle_, relative, name, "text/plain", "", false});
        EXPECT_EQ(url.rfind("/files/" + kToken + "/", 0), 0u) << url;
        EXPECT_EQ(url.substr(url.size() - name.size() - 1), "/" + name);
        // "/files/" is 7 characters, and the 65 after it are the 32-digit token, a slash and a
        // 32-digit name: the key that `serve` takes, without the file name.
        return url.substr(7, 65);
    }
    // Nothing when the download is refused, otherwise the bytes read from the served file. A test
    // can so tell a refusal from an empty file.
    std::optional<std::string> body(const std::string& key, const std::string& name = "copy.txt", std::uint64_t max = 1 << 20) {
        auto served = downloads_.serve(key, name, max);
        if (!served) return std::nullopt;
        // As much as the file held when it was opened.
        std::string data(served->size, '\0');
        std::size_t got = 0;
        // A read may return less than was asked for, so it goes on from `got` until the buffer is
        // full, the file ends (0) or a read fails (-1).
        for (ssize_t n; got < data.size() && (n = ::read(served->file.get(), data.data() + got, data.size() - got)) > 0;)
            got += static_cast<std::size_t>(n);
        // A file that shrank after it was opened ends early; without this the rest would be NULs.
        data.resize(got);
        return data;
    }

    // 32 digits long, which the fixed cut of 65 characters in `offer` counts on.
    const std::string kToken = "0123456789abcdef0123456789abcdef";
    std::string root_, folder_;
    std::shared_ptr<const qzv::UniqueFd> handle_;
    // Only its lifetime matters, not the number in it. Resetting it ends the session only as long
    // as an offer does not keep it alive.
    std::shared_ptr<int> owner_;
    Downloads downloads_;
};

TEST_F(Offers, AnOfferedFileIsServedUnderItsNameOnly) {
    const std::string key = offer("drive-b/copy.txt");
    EXPECT_EQ(body(key), "the copy\n");
    EXPECT_FALSE(body(key, "other.txt"));
    // The right session with a file name that was never given out: knowing the token alone is not
    // enough.
    EXPECT_FALSE(body(kToken + "/ffffffffffffffffffffffffffffffff"));
    // Offered again (written anew), it has a new unguessable name, and the
    // old one no longer answers.
    const std::string again = offer("drive-b/copy.txt");
    EXPECT_NE(again, key);
    EXPECT_FALSE(body(key));
    EXPECT_EQ(body(again), "the copy\n");
}

TEST_F(Offers, WhatTheSessionPutsInTheFilesPlaceIsNeverFollowedOrRead) {
    // Each case in a drive of its own: `d` is it, `r` the folder outside.
    struct Swap {
        const char* name;
        // A plain function pointer, so the lambdas below capture nothing and get both folders as
        // arguments.
        void (*make)(const std::string& d, const std::string& r);
    };
    const Swap swaps[] = {
        {"a link to a file outside", [](const std::string& d, const std::string& r) {
             fs::remove(d + "/copy.txt");
             fs::create_symlink(r + "/outside/secret", d + "/copy.txt");
         }},
        {"a folder", [](const std::string& d, const std::string&) {
             fs::remove(d + "/copy.txt");
             fs::create_directory(d + "/copy.txt");
         }},
        {"a pipe, which would block a reader", [](const std::string& d, const std::string&) {
             fs::remove(d + "/copy.txt");
             // The assertion returns from the lambda only; the loop below goes on to its own
             // check.
             ASSERT_EQ(::mkfifo((d + "/copy.txt").c_str(), 0600), 0);
         }},
        {"its folder a link to a folder outside", [](const std::string& d, const std::string& r) {
             fs::remove_all(d);
             // Here the last part of the path is a regular file and only the folder is a link, so
             // a check of the last part alone would let it through.
             fs::create_symlink(r + "/outside", d);
             std::ofstream(r + "/outside/copy.txt") << "outside\n";
         }},
    };
    int n = 0;
    for (const auto& swap : swaps) {
        const std::string drive = "d" + std::to_string(n++);
        fs::create_directory(folder_ + "/" + drive);
        write(drive + "/copy.txt", "the copy\n");
        const std::string key = offer(drive + "/copy.txt");
        // Served before the swap, so the refusal after it comes from the swap and not from a bad
        // offer.
        ASSERT_TRUE(body(key)) << swap.name;
        swap.make(folder_ + "/" + drive, root_);
        EXPECT_FALSE(body(key)) << swap.name;
    }
}

TEST_F(Offers, AFileReplacedAfterTheOfferIsServedAsItIsNowAndWhole) {
    const std::string key = offer("drive-b/copy.txt");
    write("drive-b/.new", std::string(100000, 'n'));
    // The rename puts a different file under the same path, 100000 bytes in place of 9, so neither
    // the old file nor its old size may be remembered from the offer.
    fs::rename(folder_ + "/drive-b/.new", folder_ + "/drive-b/copy.txt");
    EXPECT_EQ(body(key), std::string(100000, 'n'));
}

TEST_F(Offers, AFileOverTheSizeLimitIsNotServed) {
    const std::string key = offer("drive-b/copy.txt");
    // "the copy\n" is 9 bytes: a limit of 9 still serves it and 8 does not, so the limit itself is
    // allowed.
    EXPECT_TRUE(body(key, "copy.txt", 9));
    EXPECT_FALSE(body(key, "copy.txt", 8));
}

TEST_F(Offers, AReleaseGrownPastTheTextSizeAfterItsOfferIsNotServedAsText) {
    std::string text = downloads_.offer(kToken, Offered{owner_, handle_, "drive-b/copy.txt", "c.txt", "text/plain", "", true});
    // The same path offered a second time, but with another name and type and not as text. Both
    // offers answer, so this one does not replace the first.
    std::string raw = downloads_.offer(kToken, Offered{owner_, handle_, "drive-b/copy.txt", "copy", "application/octet-stream", "", false});
    ASSERT_TRUE(downloads_.serve(text.substr(7, 65), "c.txt", 16 << 20));
    // One byte over what text may have, yet within the 16 MiB passed to `serve`, so the raw offer
    // is still served and only the text one is refused.
    write("drive-b/copy.txt", std::string(kTextMaxBytes + 1, 'x'));
    EXPECT_FALSE(downloads_.serve(text.substr(7, 65), "c.txt", 16 << 20));
    EXPECT_TRUE(body(raw.substr(7, 65), "copy", 16 << 20));
}

TEST_F(Offers, TheHeadOfAFileIsItsFirstBytesAndItsWholeSize) {
    using Head = std::optional<std::pair<std::string, std::uint64_t>>;
    // Four bytes are asked for and four come back, but the size is still the whole file's 9.
    EXPECT_EQ(headBeneath(handle_->get(), "drive-b/copy.txt", 4), Head({"the ", 9}));
    EXPECT_EQ(headBeneath(handle_->get(), "drive-b/copy.txt", 4096), Head({"the copy\n", 9}));
    // Nothing but a regular file beneath the folder, reached without a link.
    fs::create_symlink(root_ + "/outside/secret", folder_ + "/drive-b/link");
    ASSERT_EQ(::mkfifo((folder_ + "/drive-b/pipe").c_str(), 0600), 0);
    // "../outside/secret" names a file that exists, so it is refused for leaving the folder and
    // not for being absent.
    for (const char* relative : {"drive-b/link", "drive-b/pipe", "../outside/secret", "drive-b"})
        EXPECT_EQ(headBeneath(handle_->get(), relative, 4096), std::nullopt) << relative;
}

TEST_F(Offers, OffersGoWithTheirSession) {
    const std::string key = offer("drive-b/copy.txt");
    const std::string other = "fedcba9876543210fedcba9876543210";
    auto otherOwner = std::make_shared<int>(1);
    // Shares the folder and the file with the first offer; only the token and the owner differ, so
    // `withdraw` has to go by the token.
    std::string otherUrl = downloads_.offer(other, Offered{otherOwner, handle_, "drive-b/copy.txt", "copy.txt", "text/plain", "", false});
    downloads_.withdraw(kToken);
    EXPECT_FALSE(body(key));
    EXPECT_TRUE(body(otherUrl.substr(7, 65)));
    // A session that is gone serves nothing even before its offers are withdrawn.
    otherOwner.reset();
    EXPECT_FALSE(body(otherUrl.substr(7, 65)));
}

TEST_F(Offers, KeptFilesOutliveTheirSessionAsLongAsTheirHolder) {
    // A copy offered as text and as it was, both kept: moved once out of
    // the session's folder, which then goes.
    write("drive-b/prod1", "50\xf8" "F\r\n");
    std::string text = downloads_.offer(kToken, Offered{owner_, handle_, "drive-b/prod1", "p.txt", "text/plain", "prod1 - t.txt", true});
    std::string raw = downloads_.offer(kToken, Offered{owner_, handle_, "drive-b/prod1", "prod1", "application/octet-stream", "", false});
    const std::string keptPath = root_ + "/kept";
    fs::create_directory(keptPath);
    auto kept = std::make_shared<const qzv::UniqueFd>(::open(keptPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto holder = std::make_shared<int>(2);
    // Counts offers, not files: the one file behind both gives 2.
    EXPECT_EQ(downloads_.retain(kToken, holder, kept), 2u);
    owner_.reset();
    // With the owner and the folder both gone, whatever is served from here on can come only from
    // the kept folder.
    fs::remove_all(folder_);
    auto served = downloads_.serve(text.substr(7, 65), "p.txt", 1 << 20);
    ASSERT_TRUE(served);
    // The text offer is converted as it is served: byte F8 becomes the two bytes of the degree
    // sign and CR LF becomes LF. The raw offer below still has the original bytes.
    EXPECT_EQ(served->body, "50\xc2\xb0" "F\n");
    EXPECT_EQ(served->filename, "prod1 - t.txt");
    EXPECT_EQ(body(raw.substr(7, 65), "prod1"), "50\xf8" "F\r\n");
    // The kept folder is still open and its file still there; the holder's end alone stops the
    // download.
    holder.reset();
    EXPECT_FALSE(body(raw.substr(7, 65), "prod1"));
}

TEST_F(Offers, AFileThatCannotBeKeptIsWithdrawn) {
    const std::string key = offer("drive-b/copy.txt");
    fs::remove(folder_ + "/drive-b/copy.txt");
    auto kept = std::make_shared<const qzv::UniqueFd>(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(downloads_.retain(kToken, std::make_shared<int>(3), kept), 0u);
    // The offer itself is dropped, not left behind to fail at each request.
    EXPECT_EQ(downloads_.size(), 0u);
}

TEST_F(Offers, KeepingNeverFollowsALinkTheSessionPutsOnTheWay) {
    // The offered file's folder swapped for a link to one outside: the
    // file there stays where it is, and nothing of it is served.
    const std::string key = offer("drive-b/copy.txt");
    fs::remove_all(folder_ + "/drive-b");
    // A file of the same name waits behind the link, so following the link would find something to
    // move.
    std::ofstream(root_ + "/outside/copy.txt") << "outside\n";
    fs::create_symlink(root_ + "/outside", folder_ + "/drive-b");
    const std::string keptPath = root_ + "/kept";
    fs::create_directory(keptPath);
    auto kept = std::make_shared<const qzv::UniqueFd>(::open(keptPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(downloads_.retain(kToken, std::make_shared<int>(4), kept), 0u);
    EXPECT_TRUE(fs::exists(root_ + "/outside/copy.txt"));
    EXPECT_TRUE(fs::is_empty(keptPath));
    EXPECT_FALSE(body(key));
}

}  // namespace
}  // namespace qzvweb
