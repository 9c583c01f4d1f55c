// Command lines run by the real doscmd over a temporary drive layout: what
// each prints, its status, and the files it leaves on every drive.
#include <gtest/gtest.h>

#include <cstdio>

#include "harness.hpp"

namespace doscmdtest {
namespace {

// Every run starts from this layout:
//   kit/     spring1, Summer2, a.tif, B.TIF, c.tiff, big (20000 bytes),
//            dup.dat ("lower"), DUP.DAT ("upper"),
//            link -> spring1, here (a program in the current directory only)
//   drive-b/ BIG ("old"), trap -> ../victim
//   drive-c/ SPRING1 ("old")
//   drive-r/ spring1 ("old"), the folder read-only
//   bin/     doscmd, hello (prints "beside ARGS", status 3), cat-in
//   path/    hello (prints "path ARGS"), onpath, Mixed, noshebang (no "#!")
//   victim   ("victim")
void populate(const Layout& l) {
    writeFile(l / "kit/spring1", "spring one\n");
    writeFile(l / "kit/Summer2", "summer two\n");
    for (const char* n : {"kit/a.tif", "kit/B.TIF", "kit/c.tiff"}) writeFile(l / n, "picture\n");
    writeFile(l / "kit/big", std::string(20000, 'x'));
    writeFile(l / "kit/dup.dat", "lower\n");
    writeFile(l / "kit/DUP.DAT", "upper\n");
    fs::create_symlink("spring1", l / "kit/link");
    writeProgram(l / "kit/here", "echo ran > ran");
    writeFile(l / "drive-b/BIG", "old\n");
    fs::create_symlink("../victim", l / "drive-b/trap");
    writeFile(l / "drive-c/SPRING1", "old\n");
    fs::create_directory(l / "drive-r");
    writeFile(l / "drive-r/spring1", "old\n");
    fs::permissions(l / "drive-r", fs::perms(0555));
    writeFile(l / "victim", "victim\n");
    writeProgram(l / "bin/hello", "echo beside \"$@\"; exit 3");
    writeProgram(l / "bin/cat-in", "exec cat");
    writeProgram(l / "path/hello", "echo path \"$@\"");
    writeProgram(l / "path/onpath", "echo path \"$@\"");
    writeProgram(l / "path/Mixed", "echo mixed");
    writeFile(l / "path/noshebang", "echo hacked > hacked\n", fs::perms(0755));
}

// A file after the run: its content, or nullopt for "no such regular file".
struct FileAfter {
    const char* path;
    std::optional<std::string> content;
};

struct LineCase {
    const char* name;
    const char* line;
    int status;
    std::string out;
    std::vector<FileAfter> after;
    RunOptions options = {};
};

RunOptions env(std::vector<std::string> vars) {
    RunOptions o;
    o.env = std::move(vars);
    return o;
}
RunOptions input(std::string data) {
    RunOptions o;
    o.stdinData = std::move(data);
    return o;
}
RunOptions fileSizeLimit(rlim_t bytes) {
    RunOptions o;
    o.fileSizeLimit = bytes;
    return o;
}
RunOptions unprivileged(RunOptions o) {
    o.unprivileged = true;
    return o;
}

constexpr const char* kNone = "        0 file(s) copied\n";
constexpr const char* kOne = "        1 file(s) copied\n";
constexpr const char* kBad = "Bad command or file name\n";
const std::optional<std::string> kGone = std::nullopt;

std::string str(const char* a, const char* b) { return std::string(a) + b; }

// A target name far longer than any directory entry can be.
const std::string kCopyToLongName = "COPY spring1 B:" + std::string(120000, 'n');

const std::vector<LineCase> kCases = {
    // COPY
    {"CopyToMappedDrive", "COPY spring1 B:", 0, kOne, {{"drive-b/spring1", "spring one\n"}, {"kit/spring1", "spring one\n"}}},
    {"CopyLowerCaseNamesMatchBlind", "copy SPRING1 b:Spring9", 0, kOne, {{"drive-b/Spring9", "spring one\n"}}},
    {"CopyToUnmappedDrive", "COPY spring1 Q:", 1, str("Invalid drive specification\n", kNone), {}},
    {"CopyToMissingDriveFolder", "COPY spring1 B:", 1, str("Not ready reading drive B\n", kNone), {},
     env({"DOSDRIVE_B=../no-such-folder"})},
    {"CopyFromUnmappedDrive", "COPY Q:spring1", 1, str("Invalid drive specification\n", kNone), {}},
    {"CopyReplacesExistingCaseBlind", "COPY spring1 C:", 0, kOne,
     {{"drive-c/SPRING1", "spring one\n"}, {"drive-c/spring1", kGone}}},
    {"CopyFromDriveToCurrent", "COPY C:SPRING1 Summer2", 0, kOne, {{"kit/Summer2", "old\n"}}},
    {"CopyOntoItself", "COPY spring1 SPRING1", 1, str("File cannot be copied onto itself\n", kNone),
     {{"kit/spring1", "spring one\n"}}},
    {"CopyOntoItselfThroughDrive", "COPY spring1 K:", 1, str("File cannot be copied onto itself\n", kNone),
     {{"kit/spring1", "spring one\n"}}, env({"DOSDRIVE_K=."})},
    {"CopyMissingSource", "COPY nothing B:", 1, str("File not found - nothing\n", kNone), {{"drive-b/nothing", kGone}}},
    {"CopyNeverReadsThroughALink", "COPY link B:", 1, str("File not found - link\n", kNone),
     {{"drive-b/link", kGone}, {"kit/link", "link:spring1"}}},
    {"CopyNeverWritesThroughALink", "COPY spring1 B:TRAP", 1, str("Access denied - trap\n", kNone),
     {{"victim", "victim\n"}, {"drive-b/trap", "link:../victim"}}},
    {"CopyWildcard", "copy *.tif B:", 0, "B.TIF\na.tif\n        2 file(s) copied\n",
     {{"drive-b/a.tif", "picture\n"}, {"drive-b/B.TIF", "picture\n"}, {"drive-b/c.tiff", kGone}}},
    // The second name finds the file the first one made, as on a diskette.
    {"CopyWildcardNamesEqualButForCaseMeetOnTheDrive", "COPY *.dat B:", 0, "DUP.DAT\ndup.dat\n        2 file(s) copied\n",
     {{"drive-b/DUP.DAT", "lower\n"}, {"drive-b/dup.dat", kGone}}},
    {"CopyReadOnlyDrive", "COPY spring1 R:", 1, str("Access denied - spring1\n", kNone),
     {{"drive-r/spring1", "old\n"}}, unprivileged(env({"DOSDRIVE_R=../drive-r"}))},
    {"CopyFullDrive", "COPY big B:", 1, str("Insufficient disk space\n", kNone), {{"drive-b/BIG", "old\n"}},
     fileSizeLimit(8192)},
    {"CopyToNameTheDriveCannotHold", kCopyToLongName.c_str(), 1, str("File creation error\n", kNone), {}},
    {"CopyNoParameter", "COPY", 1, "Required parameter missing\n", {}},
    {"CopyTooManyParameters", "COPY a b c", 1, "Too many parameters - c\n", {}},
    {"CopyRefusesParentPath", "COPY ..\\victim B:", 1, "Invalid parameter - ..\\victim\n", {{"drive-b/victim", kGone}}},
    {"CopyRefusesSlashInTarget", "COPY spring1 B:../x", 1, "Invalid parameter - B:../x\n", {{"x", kGone}}},
    {"CopyRefusesAbsolutePath", "COPY /etc/hostname B:", 1, "Invalid parameter - /etc/hostname\n", {}},
    {"CopyShowsControlsAsGlyphs", "COPY a\x1b[2J\x07 B:", 1, str("File not found - a\u2190[2J\u2022\n", kNone), {}},
    {"CopyShowsUtf8IntoAPipeWhateverTheLocale", "COPY a\x1b[2J B:", 1, str("File not found - a\u2190[2J\n", kNone), {},
     env({"LC_ALL=C"})},
    // DEL and ERASE
    {"DelOneFile", "DEL spring1", 0, "", {{"kit/spring1", kGone}, {"kit/Summer2", "summer two\n"}}},
    {"DelCaseBlind", "del SUMMER2", 0, "", {{"kit/Summer2", kGone}, {"kit/spring1", "spring one\n"}}},
    {"DelWildcardTakesMatchesOnly", "del *.tif", 0, "",
     {{"kit/a.tif", kGone}, {"kit/B.TIF", kGone}, {"kit/c.tiff", "picture\n"}, {"kit/spring1", "spring one\n"}}},
    {"DelNoMatch", "DEL *.gif", 1, "File not found\n", {}},
    {"DelMissingFile", "DEL nothing", 1, "File not found\n", {}},
    {"EraseOnDrive", "ERASE c:spring1", 0, "", {{"drive-c/SPRING1", kGone}}},
    {"DelRemovesLinkNotTarget", "DEL b:trap", 0, "", {{"victim", "victim\n"}, {"drive-b/trap", kGone}}},
    {"DelAllAsksAndKeepsOnNo", "DEL *.*", 0, "All files in directory will be deleted!\nAre you sure (Y/N)?\n",
     {{"kit/spring1", "spring one\n"}}, input("n\n")},
    {"DelAllOnYes", "DEL C:*.*", 0, "All files in directory will be deleted!\nAre you sure (Y/N)?\n",
     {{"drive-c/SPRING1", kGone}}, input("Y\n")},
    {"DelRefusesPath", "DEL ../victim", 1, "Invalid parameter - ../victim\n", {{"victim", "victim\n"}}},
    {"DelUnmappedDrive", "DEL Q:x", 1, "Invalid drive specification\n", {}},
    // Programs
    {"ProgramBesideDoscmdFirst", "Hello a  b", 3, "beside a b\n", {}},
    {"ProgramOnPath", "ONPATH x", 0, "path x\n", {}},
    {"ProgramNameMatchBlind", "mixed", 0, "mixed\n", {}},
    {"ProgramGetsTheConsole", "cat-in", 0, "keys\n", {}, input("keys\n")},
    {"ProgramInCurrentDirectoryNotRun", "here", 127, kBad, {{"kit/ran", kGone}},
     env({"PATH=:.:here:/usr/bin:/bin"})},
    {"AbsolutePathEntryOfCurrentDirectoryNotSearched", "here", 127, kBad, {{"kit/ran", kGone}},
     env({"PATH=/usr/bin:/bin:CURRENT"})},
    {"ProgramWithPathNotRun", "../kit/here", 127, kBad, {{"kit/ran", kGone}}},
    // No shell ever reads a program that is not one: it just does not start.
    {"ProgramThatCannotStart", "noshebang", 126, kBad, {{"kit/hacked", kGone}}},
    {"UnknownCommand", "nosuch arg", 127, kBad, {}},
    {"EmptyLine", "  \t ", 0, "", {}},
};

// Test names carry the case's name; parameters print as their line.
// Control bytes print escaped, so that test listings stay plain text.
// A very long line prints as its start and its length.
void PrintTo(const LineCase& c, std::ostream* os) {
    constexpr std::size_t kShownBytes = 40;
    const std::string_view line(c.line);
    *os << '"';
    for (const char* p = c.line; *p != '\0' && p < c.line + kShownBytes; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 32 || b == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            *os << hex;
        } else {
            *os << *p;
        }
    }
    *os << '"';
    if (line.size() > kShownBytes) *os << "... (" << line.size() << " bytes)";
}

class DoscmdLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(DoscmdLines, PrintsReturnsAndLeavesFiles) {
    const LineCase& c = GetParam();
    Layout l;
    populate(l);
    RunOptions options = c.options;
    for (std::string& e : options.env) {
        if (const auto at = e.find("CURRENT"); at != std::string::npos) e.replace(at, 7, (l / "kit").string());
    }
    const RunResult r = run(l, {"/C", c.line}, options);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode(), c.status);
    for (const FileAfter& f : c.after) EXPECT_EQ(readFile(l / f.path), f.content) << f.path;
    // A copy never leaves a temporary file behind, whatever happened.
    for (const auto& e : fs::recursive_directory_iterator(l.root)) {
        EXPECT_EQ(e.path().filename().string().rfind(".doscmd-", 0), std::string::npos) << e.path();
    }
}

INSTANTIATE_TEST_SUITE_P(, DoscmdLines, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// DEL *.* lists its files before it asks; one taken away meanwhile (by
// another program) is not there, which DOS words "File not found".
TEST(DoscmdDel, FileGoneSinceTheListingIsNotFound) {
    Layout l;
    writeFile(l / "drive-c/keep", "k\n");
    writeFile(l / "drive-c/went", "w\n");
    const Started s = start(l, {"/C", "DEL C:*.*"}, {});
    std::string out;
    char buf[256];
    while (out.find("(Y/N)?") == std::string::npos) {
        const ssize_t n = read(s.out, buf, sizeof buf);
        ASSERT_GT(n, 0) << out;
        out.append(buf, static_cast<std::size_t>(n));
    }
    fs::remove(l / "drive-c/went");
    ASSERT_EQ(write(s.in, "Y\n", 2), 2);
    close(s.in);
    out += drain(s.out);
    close(s.err);
    int status = 0;
    waitpid(s.pid, &status, 0);
    EXPECT_EQ(out, "All files in directory will be deleted!\nAre you sure (Y/N)?\nFile not found\n");
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(l / "drive-c/keep"));
}

TEST(DoscmdUsage, BadArgumentsGetTheUsageText) {
    Layout l;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"/C"}, {"/X", "DEL x"}, {"/C", "DEL x", "extra"}}) {
        const RunResult r = run(l, args);
        EXPECT_EQ(r.err, "usage: doscmd /C LINE\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.exitCode(), 2);
    }
}

}  // namespace
}  // namespace doscmdtest
