// The demo kit the build made: prod.zip against the catalogue and the kit's
// sources, show.zip, and the two drives.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "vocabulary/cp437.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = QZV_KIT_SOURCE;
const fs::path kDemo = QZV_DEMO_DIR;
const fs::path kProd = kDemo / "kit" / "prod.zip";
constexpr int kScreenLines = 24;

// Runs unzip with `args` (stdin from /dev/null, its option variables
// cleared) and gives what it wrote on stdout; fails the test on a bad status.
std::string unzip(std::vector<std::string> args) {
    // argv[0] is by convention the program's own name, so the caller's options start at argv[1].
    args.insert(args.begin(), "unzip");
    // The vector holds bare pointers into the strings of `args`, which is why `args` is taken by
    // value and must not change again before the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The file actions run in the child in the order they are added. The pipe's write end has to
    // become stdout before the descriptor it was copied from is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "unzip", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own copy of the write end. While any copy stays open, read() below
    // never reports end of file and the loop hangs.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start unzip");
    }
    std::string data;
    char buf[4096];
    // The pipe is drained before waitpid. With the order reversed, a member larger than the pipe's
    // buffer would leave unzip blocked on its write and the parent waiting for it forever.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) data.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // This records a failure but does not stop, so callers still get whatever was read. The last
    // argument is the member for -p and the archive path for -Z1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unzip " << args.back();
    return data;
}

// A final separator adds no empty last entry: "a\nb\n" gives two lines, "a\n\nb" gives three, and
// empty text gives none.
std::vector<std::string> lines(const std::string& text, char separator = '\n') {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line, separator);) out.push_back(line);
    return out;
}

// A file that cannot be opened reads as an empty string, so it shows up as a mismatch in the
// caller's comparison.
std::string readSource(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A member as UTF-8 with LF, checking on the way that every line ends in
// CR LF, that no other CR or LF stands alone, and that there is no Ctrl-Z.
std::string decodeMember(const std::string& member, const std::string& bytes) {
    EXPECT_TRUE(bytes.size() >= 2 && bytes.ends_with("\r\n")) << member << " does not end with CR LF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(bytes[i]);
        // Only a full CR LF pair is taken here, and the extra ++i steps over its LF. A lone CR or
        // LF falls through to the control byte branch, as do a tab and Ctrl-Z (26), and is
        // reported and left out of the result.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += '\n';
            ++i;
        } else if (c < 32) {
            ADD_FAILURE() << member << ": control byte " << int(c) << " at offset " << i;
        } else {
            qzv::cp437::appendUtf8(out, qzv::cp437::toUnicode(c));
        }
    }
    return out;
}

// The members whose sources exist, in catalogue order, then the help documents.
std::vector<std::string> expectedMembers() {
    std::vector<std::string> names;
    for (const auto& item : qzv::Catalogue) {
        // The release tests below use the same existence check, so a release without a source is
        // neither expected in the archive nor compared.
        if (fs::exists(kSource / "releases" / (std::string(item.member) + ".txt"))) names.emplace_back(item.member);
    }
    for (const char* help : {"helpfile", "prinhelp", "copyhelp"}) names.emplace_back(help);
    return names;
}

TEST(Prod, HoldsExactlyTheMembersInCatalogueOrder) {
    ASSERT_TRUE(fs::exists(kProd)) << kProd;
    const auto actual = lines(unzip({"-Z1", kProd.string()}));
    const auto expected = expectedMembers();
    // The two loops only name what is missing or extra. Wrong order or a member stored twice
    // passes both and is caught by the comparison of the whole lists at the end.
    for (const auto& name : expected) {
        EXPECT_NE(std::find(actual.begin(), actual.end(), name), actual.end()) << name << " is not in prod.zip";
    }
    for (const auto& name : actual) {
        EXPECT_NE(std::find(expected.begin(), expected.end(), name), expected.end()) << name << " should not be in prod.zip";
    }
    EXPECT_EQ(actual, expected) << "members out of order";
}

// Each release is its title as shown (a quotation mark over each quote blank,
// every other character the title's), then its source, line for line.
TEST(Prod, EveryReleaseIsItsTitleThenItsSource) {
    for (const auto& item : qzv::Catalogue) {
        const auto source = kSource / "releases" / (std::string(item.member) + ".txt");
        if (!fs::exists(source)) continue;
        SCOPED_TRACE(item.member);
        const std::string member(item.member);
        const auto text = decodeMember(member, unzip({"-p", kProd.string(), member}));
        const auto firstLine = text.substr(0, text.find('\n'));
        // This has to be an ASSERT, because the loop below indexes the line by title position.
        // Sizes are in bytes of UTF-8, so a character that needs more than one byte would also
        // change the length.
        ASSERT_EQ(firstLine.size(), item.title.size()) << member << ": " << firstLine;
        // Quote positions count from 1, so position 1 is firstLine[0].
        for (std::size_t p = 1; p <= item.title.size(); ++p) {
            const bool quote = p == item.quotePositions[0] || p == item.quotePositions[1];
            EXPECT_EQ(firstLine[p - 1], quote ? '"' : item.title[p - 1]) << member << " position " << p;
        }
        auto body = readSource(source);
        // decodeMember expects each member to end with a line end, so a source lacking its last
        // newline is given one before comparing.
        if (!body.ends_with('\n')) body += '\n';
        // The extra 1 skips the newline after the title: with a title of 40 bytes the body starts
        // at offset 41.
        EXPECT_EQ(text.substr(firstLine.size() + 1), body) << member;
    }
}

TEST(Prod, HelpDocumentsAreTheirSources) {
    for (const std::string member : {"helpfile", "prinhelp", "copyhelp"}) {
        const auto text = decodeMember(member, unzip({"-p", kProd.string(), member}));
        // No newline is added here, unlike for the releases, so a help source must itself end with
        // one to match.
        EXPECT_EQ(text, readSource(kSource / "help" / (member + ".txt"))) << member;
    }
    const auto help = unzip({"-p", kProd.string(), "helpfile"});
    EXPECT_GT(lines(help).size(), static_cast<std::size_t>(kScreenLines)) << "the general help fits on one screen";
}

// The whole set: every release present, each with a dateline and a close,
// and enough long and short ones that paging is tried both ways.
TEST(Prod, AllReleasesPresentWithTheirParts) {
    const bool allWritten = std::all_of(qzv::Catalogue.begin(), qzv::Catalogue.end(), [](const auto& item) {
        return fs::exists(kSource / "releases" / (std::string(item.member) + ".txt"));
    });
    // With QZV_KIT_COMPLETE on, a release without a source no longer skips the test, and its
    // absence from the archive shows up as a failed unzip.
    if (!QZV_KIT_COMPLETE && !allWritten) GTEST_SKIP() << "release texts still being written (QZV_KIT_COMPLETE is off)";
    int longer = 0;
    int shorter = 0;
    for (const auto& item : qzv::Catalogue) {
        const std::string member(item.member);
        const auto text = decodeMember(member, unzip({"-p", kProd.string(), member}));
        const auto rows = lines(text);
        // The title counts as a row. With 24 lines to a screen, a long release has at least 49
        // rows and a short one at most 23; those between count as neither.
        if (rows.size() > 2 * kScreenLines) ++longer;
        if (rows.size() < kScreenLines) ++shorter;
        // The leading \n means the dateline must start a line after the title. "CHICAGO, Ill.,
        // Jan. 5, 1987 -- " matches: a city in capitals, a one-word place, a month with an
        // optional full stop, a day and a year in the 1900s.
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n[A-Z][A-Z .'-]+, [A-Z][A-Za-z.]+, [A-Z][a-z]+\.? \d{1,2}, 19\d\d -- )")))
            << member << ": no dateline";
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r == "- 30 -" || r == "###"; }))
            << member << ": no close";
    }
    EXPECT_GE(longer, 10) << "releases longer than two screens";
    EXPECT_GE(shorter, 10) << "releases shorter than one screen";
}

TEST(Show, HoldsTheLogoPictures) {
    if (!QZV_KIT_HAS_SHOW) GTEST_SKIP() << "the logo generator is not part of the build yet";
    const auto names = lines(unzip({"-Z1", (kDemo / "kit" / "show.zip").string()}));
    ASSERT_GE(names.size(), 3u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Numbering starts at 1 and follows the order in the archive, so a gap fails, and so does
        // an alphabetical listing that puts kstlogo10.tif before kstlogo2.tif.
        EXPECT_EQ(names[i], "kstlogo" + std::to_string(i + 1) + ".tif");
    }
}

TEST(Drives, ExistAsFolders) {
    for (const char* drive : {"drive-b", "drive-c"}) {
        EXPECT_TRUE(fs::is_directory(kDemo / drive)) << drive;
    }
}

}  // namespace
