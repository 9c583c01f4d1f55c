// The extractor's pieces: document rows, printer text, the pager's key
// reading, the member listing and its checks, and wildcard-proof member names.
#include <gtest/gtest.h>
#include <unistd.h>

#include "harness.hpp"
#include "listing.hpp"
#include "pagekey.hpp"
#include "terminfo.hpp"
#include "text.hpp"
#include "zipwriter.hpp"

namespace qzv::pkunzip {
namespace {

using Rows = std::vector<std::string>;

TEST(DocumentRows, LineStructureWrapAndEnd) {
    struct Case {
        const char* what;
        std::string doc;
        int width;
        Rows rows;
    };
    const Case cases[] = {
        {"CR LF, LF and a lone CR each end one line", "a\r\nb\nc\rd", 80, {"a", "b", "c", "d"}},
        {"empty lines are rows; a final line end adds none", "a\r\n\r\nb\r\n", 80, {"a", "", "b"}},
        {"text ends at Ctrl-Z", "a\r\nb\x1a" "c\r\nd", 80, {"a", "b"}},
        {"tab to the next multiple of 8", "ab\tc", 80, {"ab      c"}},
        {"exactly the width is one row", std::string(4, 'x'), 4, {"xxxx"}},
        {"one more wraps", std::string(5, 'x') + "\r\ny", 4, {"xxxx", "x", "y"}},
        {"no width, no wrap", std::string(100, 'x'), 0, {std::string(100, 'x')}},
        {"controls are glyphs, glyphs count one column", "\x1b[2J\xc4\xc4\xc4", 5, {"←[2J─", "──"}},
        {"NUL and DEL", std::string("\0\x7f", 2), 80, {" ⌂"}},
    };
    for (const auto& c : cases) EXPECT_EQ(documentRows(c.doc, Glyphs::utf8(), c.width), c.rows) << c.what;
    // Without UTF-8: the box lines as look-alikes, the text in the locale's
    // own bytes where it has them, else '?'.
    EXPECT_EQ(documentRows("\xc9\xcd\x82\xab\x1b", Glyphs::ascii(), 80), Rows{"+=???"});
    EXPECT_EQ(documentRows("\xc9\xcd\x82\xab\x1b", Glyphs::forCodeset("ISO-8859-1"), 80), Rows{"+=\xe9\xbd?"});
}

// The rows come out the same however the bytes are cut on their way: a CR LF
// or a UTF-8 glyph split between two pieces, a wrap at a piece's end.
TEST(DocumentRows, TheSameWhateverPiecesTheBytesComeIn) {
    const std::string doc = "ab\r\ncd\tefghij\r\rk\xc4\xc4lmnop\nq\x1a" "after";
    const Rows whole = documentRows(doc, Glyphs::utf8(), 6);
    for (std::size_t cut = 1; cut <= doc.size(); ++cut) {
        Rows rows(1);
        RowBuilder b(Glyphs::utf8(), 6, [&](std::string_view t) { rows.back() += t; }, [&] { rows.emplace_back(); });
        for (std::size_t at = 0; at < doc.size(); at += cut) b.feed(std::string_view(doc).substr(at, cut));
        b.finish();
        rows.pop_back();
        EXPECT_EQ(rows, whole) << "pieces of " << cut;
    }
    PrintText text;
    EXPECT_EQ(text.feed("a\xc4"), "a─");
    EXPECT_EQ(text.feed("b\x1a" "c"), "b");
    EXPECT_EQ(text.feed("d"), "");
}

TEST(PrintText, KeepsLineAndPageStructureOnlyAsControls) {
    EXPECT_EQ(printText("a\r\n\f\tb\xc4\x1b\x07\x1a" "after"), "a\r\n\f\tb─←•");
}

// Reads one terminal key from `bytes` followed by "q"; gives what it meant
// and the bytes it left behind.
std::pair<PageKey, std::string> terminalKeyAndRest(const std::string& bytes) {
    int p[2];
    if (pipe(p) != 0) return {PageKey::End, "no pipe"};
    const std::string sent = bytes + "q";
    const bool written = write(p[1], sent.data(), sent.size()) == static_cast<ssize_t>(sent.size());
    close(p[1]);
    const PageKey key = written ? readPageKey(p[0], true) : PageKey::End;
    std::string rest;
    char buf[64];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) rest.append(buf, static_cast<std::size_t>(n));
    close(p[0]);
    return {key, rest};
}

TEST(PageKey, OneTerminalKeyAtATimeNothingOfItLeft) {
    struct Case {
        const char* what;
        std::string bytes;
        PageKey key;
    };
    const Case cases[] = {
        {"Space", " ", PageKey::Next},
        {"q", "q", PageKey::Stop},
        {"Q", "Q", PageKey::Stop},
        {"Ctrl-C", "\x03", PageKey::Stop},
        {"Up", "\x1b[A", PageKey::Next},
        {"Ctrl-Right", "\x1b[1;5C", PageKey::Next},
        {"konsole and VTE Shift-F1", "\x1bO1;2P", PageKey::Next},
        {"Linux console F1", "\x1b[[A", PageKey::Next},
        {"rxvt Shift-F11", "\x1b[23$", PageKey::Next},
        {"Alt-x", "\x1bx", PageKey::Next},
        // Esc then Up: the pager stops on the Esc and drops the Up it began.
        {"Esc Esc [ A", "\x1b\x1b[A", PageKey::Stop},
    };
    for (const auto& c : cases) {
        const auto [key, rest] = terminalKeyAndRest(c.bytes);
        EXPECT_EQ(key, c.key) << c.what;
        EXPECT_EQ(rest, "q") << c.what;
    }
}

TEST(PageKey, ALoneEscStopsOnceTheEscapeTimeHasPassed) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "\x1b", 1), 1);  // the writer stays open: no end of input
    EXPECT_EQ(readPageKey(p[0], true), PageKey::Stop);
    ASSERT_EQ(write(p[1], " ", 1), 1);
    EXPECT_EQ(readPageKey(p[0], true), PageKey::Next);
    close(p[1]);
    EXPECT_EQ(readPageKey(p[0], true), PageKey::End);
    close(p[0]);
}

class PageKeyTerminfo : public testing::TestWithParam<const char*> {};

// Each key a terminal lists is exactly one page turn, and none of its bytes
// is left for the next reader.
TEST_P(PageKeyTerminfo, EveryKeySequenceIsOnePageTurn) {
    std::string error;
    const std::string listing = terminfo::runInfocmp(GetParam(), error);
    ASSERT_TRUE(error.empty()) << error;
    const auto caps = terminfo::escapeKeys(listing);
    ASSERT_FALSE(caps.empty()) << "no escape key sequences parsed for " << GetParam();
    for (const auto& cap : caps) {
        const auto [key, rest] = terminalKeyAndRest(cap.value);
        EXPECT_EQ(key, PageKey::Next) << GetParam() << " " << cap.name;
        EXPECT_EQ(rest, "q") << GetParam() << " " << cap.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, PageKeyTerminfo, testing::ValuesIn(terminfo::kTerminals),
                         [](const testing::TestParamInfo<const char*>& param) { return terminfo::testName(param.param); });

TEST(PageKey, FromAPipeOneByteEachAndTheRestLeft) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "\x1b[Aq", 4), 4);
    close(p[1]);
    EXPECT_EQ(readPageKey(p[0], false), PageKey::Stop);  // a pipe's Esc is a lone Esc
    EXPECT_EQ(readPageKey(p[0], false), PageKey::Next);  // '['
    EXPECT_EQ(readPageKey(p[0], false), PageKey::Next);  // 'A'
    EXPECT_EQ(readPageKey(p[0], false), PageKey::Stop);  // 'q'
    EXPECT_EQ(readPageKey(p[0], false), PageKey::End);
    close(p[0]);
}

TEST(Directory, ReadsTheCentralDirectory) {
    using qzv::test::ZipEntry;
    ZipEntry link{"link", "target"};
    link.unixMode = 0120777;
    ZipEntry secret{"secret", "s"};
    secret.encrypted = true;
    ZipEntry fifo{"fifo", ""};
    fifo.unixMode = 010644;
    const std::string zip = qzv::test::zipArchive({{"a b.txt ", "seven b", true}, link, secret, fifo});
    // Data before the archive and a comment after it, as self-extractors have.
    std::string shifted = "MZ stub" + zip;
    shifted.replace(shifted.size() - 2, 2, std::string("\x05\x00", 2) + "notes");
    for (const std::string& archive : {zip, shifted}) {
        const Directory d = parseDirectory(archive);
        ASSERT_EQ(d.status, Directory::Status::Ok);
        ASSERT_EQ(d.entries.size(), 4u);
        EXPECT_EQ(d.entries[0].name, "a b.txt ");
        EXPECT_EQ(d.entries[0].size, 7u);
        EXPECT_EQ(d.entries[0].method, 8);
        EXPECT_EQ(d.entries[0].crc, crc32(0, "seven b"));
        EXPECT_EQ(d.entries[1].type, 'l');
        EXPECT_TRUE(d.entries[2].encrypted);
        EXPECT_FALSE(d.entries[1].encrypted);
        EXPECT_EQ(d.entries[3].type, '?');
    }
    EXPECT_EQ(parseDirectory(zip.substr(0, zip.size() - 30)).status, Directory::Status::NotZip);
    EXPECT_EQ(parseDirectory("").status, Directory::Status::NotZip);
    const Directory empty = parseDirectory(qzv::test::zipArchive({}));
    EXPECT_EQ(empty.status, Directory::Status::Ok);
    EXPECT_TRUE(empty.entries.empty());
}

// An end record claiming more members than a kit holds is refused before its
// directory is read; Zip64's count (which the end record sends on with 0xFFFF)
// is followed.
TEST(Directory, TooManyMembersAreNotRead) {
    std::string end("PK\x05\x06\0\0\0\0", 8);
    auto u16 = [](unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    const std::string over = end + u16(20001) + u16(20001) + std::string(10, '\0');
    EXPECT_EQ(parseDirectory(over).status, Directory::Status::TooMany);
    EXPECT_EQ(parseDirectory(over).count, 20001u);
    std::string zip64end("PK\x06\x06", 4);
    zip64end += std::string(28, '\0');
    zip64end += std::string("\xa0\x86\x01\0\0\0\0\0", 8);  // 100 000 members
    zip64end += std::string(16, '\0');
    std::string locator("PK\x06\x07\0\0\0\0", 8);
    locator += std::string(12, '\0');  // the Zip64 end record at offset 0
    const std::string archive = zip64end + locator + end + u16(0xFFFF) + u16(0xFFFF) + std::string(10, '\xff').substr(0, 8) + u16(0);
    EXPECT_EQ(parseDirectory(archive).status, Directory::Status::TooMany);
    EXPECT_EQ(parseDirectory(archive).count, 100000u);
}

TEST(Crc32, AsZlibComputesIt) {
    EXPECT_EQ(crc32(0, ""), 0u);
    EXPECT_EQ(crc32(0, "123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(crc32(0, "12345"), "6789"), 0xCBF43926u);
}

TEST(Listing, RefusesWhatCannotBeAPlainFileHere) {
    struct Case {
        Entry entry;
        bool refused;
    };
    const Case cases[] = {
        {{"spring1", '-', false, 100, 8}, false},
        {{"FIRST.TXT", '-', false, kMaxMemberBytes, 1}, false},
        {{"imploded", '-', false, 1, 6}, false},
        {{"bzip2", '-', false, 1, 12}, false},
        {{"big", '-', false, kMaxMemberBytes + 1, 8}, true},
        {{"link", 'l', false, 10, 0}, true},
        {{"dir/", 'd', false, 0, 0}, true},
        {{"fifo", '?', false, 0, 0}, true},
        {{"../x", '-', false, 1, 0}, true},
        {{"/etc/x", '-', false, 1, 0}, true},
        {{"..\\x", '-', false, 1, 0}, true},
        {{"..", '-', false, 1, 0}, true},
        {{"", '-', false, 1, 0}, true},
        {{std::string("..\0", 3), '-', false, 1, 0}, true},  // as a path, ".."
        {{"secret", '-', true, 1, 0}, true},
        {{"reduced", '-', false, 1, 4}, true},
        {{"lzma", '-', false, 1, 14}, true},
        {{std::string(kMostNameBytes, 'n'), '-', false, 1, 0}, false},
        {{std::string(kMostNameBytes + 1, 'n'), '-', false, 1, 0}, true},  // unzip cuts it short
        {{".pkunzip-1-1", '-', false, 1, 0}, true},                        // a temporary's name
        {{".PkUnZip-7", '-', false, 1, 0}, true},
        {{".pkunzip", '-', false, 1, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.entry).has_value(), c.refused) << c.entry.name;
    EXPECT_EQ(methodWords(4), "the Reduce method");
    EXPECT_EQ(methodWords(99), "method 99");
}

// A local header must agree with the directory in what unzip takes from it:
// each field of the first member's changed in turn, and what may differ.
TEST(Listing, LocalHeadersAgreeWithTheDirectory) {
    using qzv::test::zipArchive;
    const std::string good = zipArchive({{"first", "first text"}, {"second", "second text"}});
    struct Case {
        const char* what;
        std::size_t at;  // a byte of the first local header
        char value;
        bool fault;
    };
    const Case cases[] = {
        {"as written", 0, 'P', false},
        {"signature", 0, 'Q', true},
        {"method", 8, 8, true},
        {"CRC-32", 14, 1, true},
        {"compressed size", 18, 1, true},
        {"size", 22, 1, true},
        {"name length", 26, 4, true},
        {"name", 30, 'F', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string archive = good;
        archive[c.at] = c.value;
        const Directory dir = parseDirectory(archive);
        ASSERT_EQ(dir.status, Directory::Status::Ok);
        const ReadAt read = [&](std::uint64_t offset, std::size_t length) {
            return offset < archive.size() ? archive.substr(offset, length) : std::string();
        };
        EXPECT_EQ(localHeaderFault(dir.entries[0], read).has_value(), c.fault);
        EXPECT_FALSE(localHeaderFault(dir.entries[1], read).has_value());
    }
    auto faults = [](const std::string& archive) {
        const Directory dir = parseDirectory(archive);
        EXPECT_EQ(dir.status, Directory::Status::Ok);
        std::vector<bool> out;
        for (const Entry& e : dir.entries)
            out.push_back(localHeaderFault(e, [&](std::uint64_t o, std::size_t n) {
                              return o < archive.size() ? archive.substr(o, n) : std::string();
                          }).has_value());
        return out;
    };
    // Sizes and CRC-32 after the data (flag 3 set) are not in the header.
    std::string described = good;
    described[6] = 8;
    described[14] = 1;
    EXPECT_EQ(faults(described), (std::vector<bool>{false, false}));
    // Data before the archive moves the local headers with it.
    EXPECT_EQ(faults("MZ stub" + good), (std::vector<bool>{false, false}));
    // An offset in a Zip64 field is followed; one that is missing finds nothing.
    qzv::test::ZipEntry far{"far", "far text"};
    far.zip64Offset = true;
    const std::string zip64 = zipArchive({{"first", "first text"}, far});
    EXPECT_EQ(faults(zip64), (std::vector<bool>{false, false}));
    std::string missing = zip64;
    missing[missing.size() - 22 - 12] = 9;  // the extra field's ID: no longer Zip64's
    EXPECT_EQ(faults(missing), (std::vector<bool>{false, true}));
}

// unzip takes member names as patterns: each name must reach exactly its own
// member, whatever wildcard or option-like characters it holds.
TEST(MemberNames, WildcardsAndDashesReachOnlyTheirMember) {
    using namespace qzv::test;
    TempDir t;
    const std::vector<std::string> names = {"a*", "ab", "q?", "qq", "[x]", "x", "-x", "b\\c", "bc"};
    std::vector<ZipEntry> entries;
    for (const auto& n : names) entries.push_back({n, "<" + n + ">"});
    writeFile(t.path / "w.zip", zipArchive(entries));
    for (const auto& n : names) {
        if (n.find('\\') != std::string::npos) continue;  // refused as a DOS path
        const Result r = runPkunzip(t.path, {"w", "-c", "--", n});
        EXPECT_EQ(r.status, 0) << n << ": " << r.err;
        EXPECT_EQ(r.out, "<" + n + ">\n") << n;
    }
}

}  // namespace
}  // namespace qzv::pkunzip
