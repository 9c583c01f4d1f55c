// The command lines: every release in every mode, the help lines and the logo show.
#include <gtest/gtest.h>

#include "catalogue/catalogue.hpp"
#include "journey.hpp"

namespace qzv {
namespace {

using testing::Journey;
using testing::toBrowsePage;

std::vector<std::string> releaseLines(std::string_view prefix, bool copy, std::string_view drive) {
    std::vector<std::string> all;
    for (const CatalogueItem& item : Catalogue) {
        const std::string m(item.member);
        if (copy) {
            all.push_back("pkunzip prod " + m);
            all.push_back("COPY " + m + std::string(drive));
            all.push_back("DEL " + m);
        } else {
            all.push_back(std::string(prefix) + m);
        }
    }
    return all;
}

// Walks every page in a mode and presses every release letter, lower case on
// even pages, so both cases are checked; copy mode answers the drive each time.
std::vector<std::string> walkAllReleases(const std::string& modeKey, const std::string& driveKey) {
    std::vector<std::string> recorded;
    for (int page = 1; page <= kPages; ++page) {
        std::string keys = toBrowsePage(page) + modeKey + driveKey;
        for (const CatalogueItem& item : itemsOnPage(page)) {
            const char letter = page % 2 ? item.letter : static_cast<char>(item.letter - 'A' + 'a');
            keys += letter + driveKey;
        }
        Journey journey(keys);
        journey.run();
        recorded.insert(recorded.end(), journey.commands.lines.begin(), journey.commands.lines.end());
    }
    return recorded;
}

TEST(Commands, EveryReleaseInEveryMode) {
    EXPECT_EQ(walkAllReleases("r", ""), releaseLines("pkunzip prod -cm ", false, ""));
    EXPECT_EQ(walkAllReleases("p", ""), releaseLines("pkunzip prod -p ", false, ""));
    EXPECT_EQ(walkAllReleases("c", "1"), releaseLines("", true, " B:"));
    EXPECT_EQ(walkAllReleases("C", "2"), releaseLines("", true, " C:"));
}

TEST(Commands, HelpLinesAndTheLogoShow) {
    struct Case {
        std::string keys;
        std::vector<std::string> lines;
    } cases[] = {
        {"1", {"pkunzip show", "slide kstlogo", "del *.tif"}},
        {"2h", {"pkunzip prod -cm helpfile"}},
        {toBrowsePage(3) + "h", {"pkunzip prod -cm helpfile"}},
        {toBrowsePage(2) + "rh", {"pkunzip prod -cm helpfile"}},
        {toBrowsePage(2) + "pH", {"pkunzip prod -cm prinhelp"}},
        {toBrowsePage(2) + "c2h", {"pkunzip prod -cm copyhelp"}},
    };
    for (const Case& c : cases) {
        Journey journey(c.keys);
        journey.run();
        EXPECT_EQ(journey.commands.lines, c.lines) << c.keys;
    }
}

// The screen is cleared before a sequence and not between its lines: the
// console hands over once per sequence, on a blank screen, cursor at 1,1.
TEST(Commands, ASequenceRunsOnOneClearedScreen) {
    Journey journey(toBrowsePage(1) + "c1M");
    journey.run();
    ASSERT_EQ(journey.commands.lines.size(), 3u);
    ASSERT_EQ(journey.display.handOvers.size(), 1u);
    EXPECT_EQ(journey.display.handOvers[0], Grid{});
    EXPECT_EQ(journey.display.handOverCursor[0], std::make_pair(1, 1));
    EXPECT_EQ(journey.display.takeBacks, 1);
}

}  // namespace
}  // namespace qzv
