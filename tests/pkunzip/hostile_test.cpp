// Hostile and broken archives: whatever they hold, nothing lands outside the
// current folder, no damaged or partial file is left, nothing already there
// is lost, and each is refused with its own message and a failure status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "harness.hpp"
#include "zipwriter.hpp"

namespace qzv::test {
namespace {

// Runs pkunzip on archives built to break one rule each, as a table of cases driven through a
// single parameterised test, with a separate test for names that hold control bytes. A case's
// entries get the real folder path put in, become an archive, and are laid down beside the files
// of `before`; then the whole test folder is recorded. After the run the folder must equal that
// record with `created` laid over it. The current folder is one level down, so a file that escapes
// to the parent still shows in the comparison.
constexpr const char* kRootMark = "@ROOT@";  // replaced by the test folder's path

// Rows are filled in by position. The last three members have defaults, so most rows stop at the
// message, and one that only needs truncateTo must write {}, {} before it.
struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    std::vector<std::string> args;                 // after the archive name
    int status;
    // A fragment is enough; it is not looked at when status is 0.
    const char* message;                           // expected in the error output
    // Content is written in the notation of tree(), so "-> x" makes a link and "/" a folder.
    std::map<std::string, std::string> before = {};   // already in the current folder ("/": a folder)
    std::map<std::string, std::string> created = {};  // what a success adds or replaces
    std::size_t truncateTo = 0;                    // cut the archive to this size
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its title rather than
// as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

ZipEntry file(std::string name, std::string data) { return ZipEntry{std::move(name), std::move(data)}; }

ZipEntry link(std::string name, std::string target) {
    ZipEntry e{std::move(name), std::move(target)};
    // 0120000 is the Unix file type of a symbolic link and 0777 its permissions; the link's target
    // is stored as the member's data.
    e.unixMode = 0120777;
    return e;
}

// One byte repeated deflates to a small archive, however much it unpacks to.
const std::string kBig(17u << 20, 'z');  // beyond the 16 MiB taken from one member

std::vector<Case> cases() {
    ZipEntry badCrc = file("victim", "new text\r\n");
    badCrc.badCrc = true;
    ZipEntry encrypted = file("secret", "text\r\n");
    encrypted.encrypted = true;
    ZipEntry bomb{"bomb", kBig, true};
    ZipEntry liar{"liar", kBig, true};
    // The directory says 100 bytes while 17 MiB come out, so a check of the claimed size alone
    // would let this member through.
    liar.claimedSize = 100;
    ZipEntry dir{"sub/", ""};
    dir.unixMode = 040755;
    ZipEntry longer = file("longer", "twenty bytes of text");
    // The text is 20 bytes long, twice what is claimed here.
    longer.claimedSize = 10;
    ZipEntry method99 = file("packed", "text\r\n");
    method99.method = 99;
    ZipEntry lyingLocal = file("first", "first text\r\n");
    // Both names have five letters, so only the characters of the name disagree, not its length.
    lyingLocal.localName = "other";
    // The directory's size and CRC-32 are those of the first 10 bytes.
    ZipEntry unpacksLonger{"longer", "twenty bytes of text", true};
    unpacksLonger.claimedSize = 10;
    // A CRC-32 taken over just the claimed 10 bytes would match; only the surplus output gives
    // this member away.
    unpacksLonger.crcOfFirst = 10;
    // 17 members that claim 16 MiB each: 272 MiB in all, by the directory.
    std::vector<ZipEntry> manyLarge;
    for (int i = 0; i < 17; ++i) {
        manyLarge.push_back(file("large" + std::to_string(i), "l"));
        // Exactly 16 MiB is still allowed for one member, so only the sum can cause the refusal.
        // The data is a single byte, so the 272 MiB in the message can come only from the claimed
        // sizes.
        manyLarge.back().claimedSize = 16 << 20;
    }
    std::vector<ZipEntry> tooMany;
    // The <= makes 20001 members, one more than allowed, and their names all differ so that the
    // duplicate check has nothing to report.
    for (int i = 0; i <= 20000; ++i) tooMany.push_back(file(std::to_string(i), ""));
    // Where a good member precedes the bad one, `created` stays empty: the good one must not be
    // left behind either, and a file it would have replaced, such as a.tif with "old a", must keep
    // its old content. Rows with -c or -p ask for the same refusals when no file is to be written.
    // Cutting the archive of 4000 data bytes to 2000 takes off its directory, which stands at the
    // end.
    return {
        {"path traversal", {file("../evil", "x")}, {}, 1, "member ../evil names a folder or path"},
        {"traversal inside a path", {file("a/../../evil", "x")}, {}, 1, "names a folder or path"},
        {"DOS path traversal", {file("..\\evil", "x")}, {}, 1, "names a folder or path"},
        {"absolute name", {file(std::string(kRootMark) + "/evil", "x")}, {}, 1, "names a folder or path"},
        {"symbolic link member", {link("link", std::string(kRootMark) + "/evil")}, {}, 1, "member link is a symbolic link"},
        {"link among good members", {file("good", "g"), link("link", "/etc/passwd")}, {}, 1, "is a symbolic link"},
        {"directory member", {dir, file("sub/x", "x")}, {}, 1, "member sub/ is a directory"},
        {"duplicate names", {file("dup", "one"), file("dup", "two")}, {"dup"}, 1, "member dup is in the archive more than once"},
        {"duplicate names by case", {file("Dup", "one"), file("dUP", "two")}, {}, 1, "more than once"},
        {"bad CRC keeps the old file", {badCrc}, {"victim"}, 1, "member victim is damaged", {{"victim", "old text"}}},
        {"bad CRC to the console", {badCrc}, {"-c", "victim"}, 1, "member victim is damaged"},
        {"one bad member stops them all", {file("good", "g"), badCrc}, {}, 1, "member victim is damaged"},
        {"truncated archive", {file("doc", std::string(4000, 'd'))}, {}, 1, "not a zip archive, or truncated or damaged", {}, {}, 2000},
        {"not a zip at all", {file("doc", "d")}, {}, 1, "not a zip archive", {}, {}, 10},
        {"encrypted member", {encrypted}, {"secret"}, 1, "member secret is encrypted"},
        {"oversized member", {bomb}, {}, 1, "member bomb is larger than 16 MiB"},
        {"oversized member that claims to be small", {liar}, {"-c"}, 1, "member liar is larger than 16 MiB"},
        {"member longer than it claims, another behind it", {longer, file("after", "a")}, {}, 1, "member longer is damaged"},
        {"missing member", {file("doc", "d")}, {"nothere"}, 1, "member nothere not found"},
        {"empty archive", {}, {}, 1, "hostile.zip: the archive holds no members"},
        {"more members than a kit holds", tooMany, {}, 1, "the archive holds 20001 members, more than a kit can hold (20000)"},
        {"member named like the archive", {file("good", "g"), file("HOSTILE.zip", "not an archive")}, {}, 1,
         "member HOSTILE.zip has the name of the archive being read; not taken"},
        {"a folder in the way of the second member", {file("a.tif", "new a"), file("b.tif", "new b")}, {}, 1,
         "b.tif: cannot put the file in place: a folder of that name is in the way", {{"a.tif", "old a"}, {"b.tif", "/"}}},
        {"a name longer than the folder takes, after a member that would replace a file",
         {file("victim", "new"), file(std::string(300, 'n'), "x")}, {}, 1,
         "has a name of 300 bytes, longer than this folder takes (255); not taken", {{"victim", "old"}}},
        {"a member named like a temporary file of pkunzip", {file(".pkunzip-1-1", "other"), file("victim", "new")}, {},
         1, "member .pkunzip-1-1 has the name of a temporary file of pkunzip; not taken", {{"victim", "old"}}},
        {"the same in capitals", {file(".PKUNZIP-9-0", "x")}, {}, 1, "has the name of a temporary file of pkunzip"},
        {"more than 256 MiB in all", manyLarge, {}, 1,
         "hostile.zip: the members hold 272 MiB in all, more than the 256 MiB taken at once; nothing taken"},
        {"more than 256 MiB in all to the printer", manyLarge, {"-p"}, 1, "272 MiB in all, more than the 256 MiB"},
        {"an unknown method", {method99}, {"-c"}, 1, "member packed uses method 99, which cannot be unpacked here"},
        {"an empty name", {file("", "x")}, {}, 1, "hostile.zip: a member has an empty name; not taken"},
        {"a lying local header of the first member", {lyingLocal, file("second", "s")}, {}, 1,
         "member first has a local header that does not agree with the archive's directory; not taken"},
        {"a name of 65535 bytes", {file(std::string(65535, 'a'), "x"), file("b", "b")}, {"-c"}, 1,
         "has a name of 65535 bytes, more than unzip takes (4095); not taken"},
        {"the last member unpacks to more than the directory says", {file("first", "f"), unpacksLonger}, {}, 1,
         "member longer is damaged (it unpacks to more than the archive says); not taken"},
        {"control bytes in a name are shown as glyphs", {file("doc", "d")}, {"x\x1b]0;owned\x07"}, 1, "member x←]0;owned• not found"},
        // The good paths through the same checks.
        {"replaces a file of the same name", {file("doc", "new")}, {"DOC"}, 0, "", {{"doc", "old"}}, {{"doc", "new"}}},
        {"replaces a link, not its target", {file("doc", "new")}, {}, 0, "", {{"doc", "-> @ROOT@/target"}}, {{"doc", "new"}}},
    };
}

// The fixture holds nothing; each run makes its own folder in the test body.
class Hostile : public ::testing::TestWithParam<Case> {};

// Puts `root` in place of each mark, searching again from the start after every replacement.
// `root` must not contain the mark itself, or the loop would not end.
std::string rooted(std::string s, const fs::path& root) {
    for (auto at = s.find(kRootMark); at != std::string::npos; at = s.find(kRootMark))
        s.replace(at, std::strlen(kRootMark), root.string());
    return s;
}

TEST_P(Hostile, NothingOutsideNothingDamagedEachItsMessage) {
    const Case& c = GetParam();
    TempDir t;
    const fs::path cwd = t.path / "cwd";
    fs::create_directory(cwd);
    // A bait beside the current folder: one row has a link to it, and writing through that link
    // would change this content and fail the comparison.
    writeFile(t.path / "target", "outside, untouched");
    std::vector<ZipEntry> entries = c.entries;
    for (auto& e : entries) {
        e.name = rooted(e.name, t.path);
        // For a link the data is a path and may hold the mark; the data of other members is left
        // as the table gives it.
        if (e.unixMode == 0120777) e.data = rooted(e.data, t.path);
    }
    // The paths must be in place by now, since names and link targets become part of the archive's
    // bytes.
    std::string zip = zipArchive(entries);
    if (c.truncateTo) zip.resize(c.truncateTo);
    writeFile(cwd / "hostile.zip", zip);
    for (const auto& [name, content] : c.before) {
        if (content.starts_with("-> "))
            fs::create_symlink(rooted(content.substr(3), t.path), cwd / name);
        else if (content == "/")
            fs::create_directory(cwd / name);
        else
            writeFile(cwd / name, content);
    }
    // Taken after all the setting up, so the archive itself and everything from `before` must also
    // come through unchanged.
    auto expected = tree(t.path);
    // Assignment by key both adds and replaces: in the row with the link, "cwd/doc" goes from "->
    // ..." to "new", while "target" keeps its entry.
    for (const auto& [name, content] : c.created) expected["cwd/" + name] = content;

    // Given without its extension, though the file is hostile.zip and messages use that full name.
    std::vector<std::string> args = {"hostile"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = runPkunzip(cwd, args);

    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A raw Esc from a member name could steer the terminal that shows the message.
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        // Exactly one line, so neither a second complaint nor a line end inside a name gets
        // through.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
        // Holds for -c as well: a member found to be damaged must not have been partly shown
        // before the refusal.
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(tree(t.path), expected);
}

// Parameterised test names may not hold spaces or punctuation and must be unique, so two titles
// that differ only in such characters would clash. "bad CRC to the console" becomes
// bad_CRC_to_the_console.
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    std::string name;
    // isalnum is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (const char ch : std::string(param.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Archives, Hostile, ::testing::ValuesIn(cases()), caseName);

// A name is its stored bytes: a member whose name holds an Esc is found by
// that name, one literally named "^[x" beside it is another member, and a
// message shows the Esc as its glyph.
TEST(MemberNameBytes, MatchingAndMessagesAgree) {
    TempDir t;
    writeFile(t.path / "names.zip", zipArchive({file("\x1bx", "escape\n"), file("^[x", "caret\n")}));
    // The capital X still finds the member stored with a small x: letters match whatever their
    // case, while the Esc has to match as a byte.
    const Result esc = runPkunzip(t.path, {"names", "-c", "\x1bX"});
    EXPECT_EQ(esc.status, 0) << esc.err;
    EXPECT_EQ(esc.out, "escape\n");
    const Result caret = runPkunzip(t.path, {"names", "-c", "^[X"});
    EXPECT_EQ(caret.status, 0) << caret.err;
    EXPECT_EQ(caret.out, "caret\n");
    const Result missing = runPkunzip(t.path, {"names", "-c", "\x1by"});
    // Compared whole, so the prefix, the archive's name and the final line end are fixed too.
    EXPECT_EQ(missing.err, "pkunzip: names.zip: member \u2190y not found\n");
    EXPECT_EQ(runPkunzip(t.path, {"names"}).status, 0);
    // On disk the name keeps its raw Esc; the glyph is for messages only. Both members are there
    // after one run, so neither was written over the other.
    EXPECT_EQ(readFile(t.path / "\x1bx"), "escape\n");
    EXPECT_EQ(readFile(t.path / "^[x"), "caret\n");
}

}  // namespace
}  // namespace qzv::test
