// Download names and the text of copied releases: names that every file
// system takes, whatever the title holds; the release in UTF-8 with LF.
#include "names.hpp"

#include <gtest/gtest.h>

namespace qzvweb::names {
namespace {

struct NameCase {
    const char* member;
    const char* title;
    const char* want;
};

TEST(Names, TitlesBecomeNamesEveryFileSystemTakes) {
    const NameCase cases[] = {
        {"summer2", "Night Fishing Tips For Summer Walleyes", "summer2 - Night Fishing Tips For Summer Walleyes.txt"},
        {"spring6", "Spring Crappie Fishing With Kestra's \"Flick\" Jig", "spring6 - Spring Crappie Fishing With Kestra's 'Flick' Jig.txt"},
        {"pro03", "Pre-Spawn Bass: Tips", "pro03 - Pre-Spawn Bass - Tips.txt"},
        {"pro04", "Why? And/Or <How> *Now*|Here\\", "pro04 - Why And-Or How Now-Here-.txt"},
        {"fall1", "  Trailing dots and blanks...  ", "fall1 - Trailing dots and blanks.txt"},
        {"fall2", "Tab\tand\x01" "control", "fall2 - Tab andcontrol.txt"},
        {"fall3", "50\xc2\xb0" "F water, \xc2\xbd oz. jigs", "fall3 - 50\xc2\xb0" "F water, \xc2\xbd oz. jigs.txt"},
        {"prod1", "", "prod1.txt"},
        {"con", "", "_con.txt"},
        {"../..", "", "-.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(fileName(c.member, c.title, ".txt"), c.want) << c.title;
}

TEST(Names, LongNamesAreCutAtAWholeCharacterAndKeepTheirExtension) {
    std::string title;
    for (int i = 0; i < 100; ++i) title += "\xc3\xa9";  // é, two bytes each
    const std::string name = fileName("pro01", title, ".pdf");
    EXPECT_LE(name.size(), 150u);
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_EQ((stem.size() - std::string("pro01 - ").size()) % 2, 0u) << "a character was cut in two";
}

TEST(Names, ContentDispositionCarriesTheUtf8NameAndAnAsciiOne) {
    EXPECT_EQ(contentDisposition("fall3 - 50\xc2\xb0" "F's \"best\".txt"),
              "attachment; filename=\"fall3 - 50_F's _best_.txt\"; filename*=UTF-8''fall3%20-%2050%C2%B0F%27s%20%22best%22.txt");
    EXPECT_EQ(urlSegment("a b/\xc2\xbd.txt"), "a%20b%2F%C2%BD.txt");
}

TEST(Names, ReleaseTextIsUtf8WithLfLineEnds) {
    // ° ½ ¼ é in code page 437; CR LF and a lone CR; a form feed and a tab
    // kept; nothing after Ctrl-Z.
    const std::string cp437 = "50\xf8" "F, \xab oz., \xac mile, caf\x82\r\nnext\rlast\f\tend\r\n\x1anot text";
    EXPECT_EQ(releaseText(cp437), "50\xc2\xb0" "F, \xc2\xbd oz., \xc2\xbc mile, caf\xc3\xa9\nnext\nlast\f\tend\n");
}

TEST(Names, HeadlineIsTheFirstLineThatIsNotBlank) {
    EXPECT_EQ(headline("\n   \n  Night Fishing Tips  \nFOR IMMEDIATE RELEASE\n"), "Night Fishing Tips");
    EXPECT_EQ(headline("\f\n\n"), "");
    EXPECT_EQ(headline(std::string(300, 'x')).size(), 100u);
}

}  // namespace
}  // namespace qzvweb::names
