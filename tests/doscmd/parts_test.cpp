// The pieces under doscmd: operands and wildcards, and the shared platform
// library (name choice, program lookup, safe display of names).
#include <gtest/gtest.h>

#include <cstdlib>

#include "harness.hpp"
#include "line.hpp"
#include "qzvplatform.hpp"

namespace doscmdtest {
namespace {

using qzv::doscmd::Operand;
using qzv::doscmd::matchesPattern;
using qzv::doscmd::parseOperand;
using qzv::doscmd::splitLine;
namespace platform = qzv::platform;
using qzv::Glyphs;

// Spaces and tabs separate words, and runs of them, leading or trailing ones included, yield no
// empty word. Characters special to a shell stay inside their word.
TEST(DoscmdLine, SplitsOnBlanksOnly) {
    EXPECT_EQ(splitLine("  pkunzip prod\t-cm  spring1 "),
              (std::vector<std::string>{"pkunzip", "prod", "-cm", "spring1"}));
    EXPECT_TRUE(splitLine(" \t ").empty());
    EXPECT_EQ(splitLine("a;b|c>d"), (std::vector<std::string>{"a;b|c>d"}));
}

// An accepted operand keeps its name's case, while its drive letter comes back in upper case:
// "c:NAME" gives 'C' and "NAME".
TEST(DoscmdLine, OperandsAreBareNamesWithAnOptionalDrive) {
    struct Case {
        const char* text;
        // The outer nullopt means the text is refused. Drive 0 means no drive was given, and an
        // empty name is valid after a drive, as in "B:".
        std::optional<std::pair<char, std::string>> parsed;
    };
    const Case cases[] = {
        {"spring1", {{0, "spring1"}}},    {"B:", {{'B', ""}}},          {"c:NAME", {{'C', "NAME"}}},
        {"*.tif", {{0, "*.tif"}}},        {"a.b.c", {{0, "a.b.c"}}},
        {"", std::nullopt},               {"../x", std::nullopt},       {"..", std::nullopt},
        {".", std::nullopt},              {"B:.", std::nullopt},        {"B:..", std::nullopt},
        {"/etc/passwd", std::nullopt},    {"a/b", std::nullopt},        {"\\x", std::nullopt},
        {"B:\\x", std::nullopt},          {"x..y", std::nullopt},       {"1:x", std::nullopt},
        {"B:x:y", std::nullopt},          {"BB:x", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Operand> op = parseOperand(c.text);
        // Ends the test on a mismatch, so past this line c.parsed holds a value whenever op does.
        ASSERT_EQ(op.has_value(), c.parsed.has_value()) << c.text;
        if (op) {
            EXPECT_EQ(op->drive, c.parsed->first) << c.text;
            EXPECT_EQ(op->name, c.parsed->second) << c.text;
        }
    }
    // The explicit length keeps the NUL in the view; built from the bare literal, it would end
    // after "a".
    EXPECT_FALSE(parseOperand(std::string_view("a\0b", 3)));
}

// A "?" takes exactly one character, so "kstlogo?.tif" fails on "kstlogo12.tif". A final ".*" also
// matches a name without a dot, as "spring1.*" does "SPRING1", but "*.tif" still needs its dot.
TEST(DoscmdLine, WildcardsMatchCaseBlind) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.tif", "kstlogo1.tif", true}, {"*.tif", "KSTLOGO1.TIF", true}, {"*.tif", "a.tiff", false},
        {"*.tif", "tif", false},         {"*.tif", "a.b.tif", true},      {"*.*", "spring1", true},
        {"*.*", "a.b", true},            {"*", "anything.x", true},       {"kstlogo?.tif", "kstlogo12.tif", false},
        {"kstlogo?.tif", "kstlogo2.TIF", true}, {"spring*", "spring10", true}, {"spring*", "summer1", false},
        {"spring1.*", "SPRING1", true},  {"a*b*c", "axxbyyc", true},      {"a*b*c", "axxbyy", false},
        {"?", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DoscmdPlatform, PickNamePrefersExactThenFirstInByteOrder) {
    const std::vector<std::string> names{"spring1", "SPRING1", "Spring1", "summer1"};
    EXPECT_EQ(platform::pickName(names, "Spring1"), "Spring1");
    // No exact match here, so byte order decides among three candidates: 'S' (0x53) sorts before
    // 's' (0x73), then 'P' before 'p', giving "SPRING1" although "spring1" is listed first.
    EXPECT_EQ(platform::pickName(names, "SPRing1"), "SPRING1");
    EXPECT_EQ(platform::pickName(names, "fall1"), std::nullopt);
}

TEST(DoscmdPlatform, DisplayNameNeverLetsAControlThrough) {
    // The NUL is added as a char, because a literal converted to a string would end at it.
    const std::string raw = std::string("a\x1b[31m\x07\x7f\x9b") + '\0' + "z";
    const Glyphs latin1 = Glyphs::forCodeset("ISO-8859-1");
    EXPECT_EQ(platform::displayName(raw, Glyphs::utf8()), "a\u2190[31m\u2022\u2302\u00A2 z");
    EXPECT_EQ(platform::displayName(raw, Glyphs::ascii()), "a?[31m??? z");
    // Latin-1 has the cent sign that byte 0x9b shows as, but not the arrow, bullet or house, which
    // become "?".
    EXPECT_EQ(platform::displayName(raw, latin1), "a?[31m??\xA2 z");
    for (const Glyphs* glyphs : {&Glyphs::utf8(), &Glyphs::ascii(), &latin1}) {
        // The unsigned type matters: as negative chars, the bytes of UTF-8 glyphs would count as
        // below 32.
        for (unsigned char c : platform::displayName(raw, *glyphs)) EXPECT_FALSE(c < 32 || c == 127) << int(c);
    }
}

TEST(DoscmdPlatform, FindProgramTakesExecutablesOfAbsolutePathEntries) {
    Layout l;
    writeProgram(l / "path/Tool", "");
    writeProgram(l / "path/TOOL", "");
    writeFile(l / "bin/tool", "not executable\n");   // earlier on PATH, but not a program
    writeProgram(l / "kit/tool", "");                // only reachable through a relative entry
    fs::create_directory(l / "path/dirtool");
    // Mixes a relative entry, an empty one and two absolute ones.
    const std::string path = "kit:" + (l / "bin").string() + "::" + (l / "path").string();
    setenv("PATH", path.c_str(), 1);
    // From here the relative entry "kit" names a real folder, so searching it would find kit/tool.
    ASSERT_EQ(chdir(l.root.c_str()), 0);
    // bin/tool is passed over despite its exact name; in path/, "TOOL" precedes "Tool" in byte
    // order.
    EXPECT_EQ(platform::findProgram("tool"), (l / "path/TOOL").string());
    EXPECT_EQ(platform::findProgram("Tool"), (l / "path/Tool").string());
    // Directories usually carry execute bits too, so a permission check alone would not rule this
    // one out.
    EXPECT_EQ(platform::findProgram("dirtool"), std::nullopt);
    EXPECT_EQ(platform::findProgram("kit/tool"), std::nullopt);
    EXPECT_EQ(platform::findProgram(".."), std::nullopt);
    EXPECT_EQ(platform::findProgram(""), std::nullopt);
    // Later tests in this process must not inherit the temporary layout as their working
    // directory.
    ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
}  // namespace doscmdtest
