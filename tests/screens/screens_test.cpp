// Golden screens: each distinct screen compared whole with its hand-written picture.
#include <gtest/gtest.h>

#include "journey.hpp"

namespace qzv {
namespace {

using testing::golden;
using testing::Journey;
using testing::screenText;
using testing::toBrowsePage;

// The name serves twice: with ".txt" added it picks the golden picture, and with dashes replaced
// it labels the test.
struct GoldenCase {
    std::string name;
    std::string keys;  // from the start to the screen
};

// Gives 4 fixed screens and 2 for each of 5 pages, 14 cases in all. Action pages appear here in
// READ mode only; ActionHeaderOfEachMode checks the other modes against the same pictures.
std::vector<GoldenCase> goldenCases() {
    std::vector<GoldenCase> cases = {
        {"start-screen", ""},
        {"main-menu", "2"},
        {"how-to-screen", "2i"},
        {"drive-screen", toBrowsePage(1) + "c"},
    };
    for (int page = 1; page <= 5; ++page) {
        cases.push_back({"browse-page-" + std::to_string(page), toBrowsePage(page)});
        cases.push_back({"action-page-" + std::to_string(page), toBrowsePage(page) + "r"});
    }
    return cases;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, ScreenMatchesItsPicture) {
    const GoldenCase& c = GetParam();
    const std::string want = golden(c.name + ".txt");
    // An empty picture ends the case before the journey runs, so a blank result can't pass by
    // matching it.
    ASSERT_FALSE(want.empty()) << "no golden file for " << c.name;
    Journey journey(c.keys);
    journey.run();
    EXPECT_EQ(screenText(journey.last()), want);
}

INSTANTIATE_TEST_SUITE_P(Screens, Golden, ::testing::ValuesIn(goldenCases()),
                         [](const auto& param) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter name, so "browse-page-1" becomes "browse_page_1".
                             std::string n = param.param.name;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

// Splits at each newline and drops whatever follows the last one: "a\nb" gives just "a", and an
// empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// The action modes differ only in row 2.
TEST(Screens, ActionHeaderOfEachMode) {
    struct Case {
        std::string keys;
        std::string row2;
    } cases[] = {
        {"r", "                        SELECT ITEM TO BE READ"},
        {"p", "                        SELECT ITEM TO BE PRINTED"},
        {"c1", "                        SELECT ITEM TO BE COPIED TO B"},
        {"c2", "                        SELECT ITEM TO BE COPIED TO C"},
    };
    for (int page = 1; page <= 5; ++page) {
        const std::string picture = golden("action-page-" + std::to_string(page) + ".txt");
        for (const Case& c : cases) {
            Journey journey(toBrowsePage(page) + c.keys);
            journey.run();
            const Grid& g = journey.last();
            EXPECT_EQ(g.rowText(2), c.row2) << "page " << page << " keys " << c.keys;
            // Everything but row 2 is the READ picture.
            std::vector<std::string> rest = lines(screenText(g)), wantRest = lines(picture);
            // The erase below needs a second element, so a wrong row count has to stop the test
            // first.
            ASSERT_EQ(rest.size(), 25u);
            // Screen rows count from 1 and the vector from 0, so row 2 is element 1.
            rest.erase(rest.begin() + 1);
            wantRest.erase(wantRest.begin() + 1);
            EXPECT_EQ(rest, wantRest) << "page " << page << " keys " << c.keys;
        }
    }
}

TEST(Screens, CellsStatedOutright) {
    Journey copyB(toBrowsePage(3) + "c1");
    copyB.run();
    // Row 2 is 24 spaces and then the 29 characters of "SELECT ITEM TO BE COPIED TO B", which puts
    // the drive letter in column 24 + 29 = 53.
    EXPECT_EQ(copyB.last().at(2, 53), 'B');
    EXPECT_EQ(copyB.last().at(2, 52), ' ');

    Journey page1(toBrowsePage(1));
    page1.run();
    // A title of 63 characters ending at column 76 starts at column 14, and the four columns after
    // it must stay blank.
    EXPECT_NE(page1.last().at(6, 76), ' ') << "the 63-character title ends at column 76";
    for (int c = 77; c <= 80; ++c) EXPECT_EQ(page1.last().at(6, c), ' ');
    EXPECT_EQ(page1.last().at(19, 51), '"');
    EXPECT_EQ(page1.last().at(19, 57), '"');

    Journey page5(toBrowsePage(5));
    page5.run();
    for (int r = 21; r <= 23; ++r)
        for (int c = 20; c <= 35; ++c) EXPECT_EQ(page5.last().at(r, c), ' ') << "no TO NEXT SCREEN on page 5";
}

// Every screen writes only rows 1 to 23, columns 1 to 76, and only the allowed codes.
TEST(Screens, EveryFrameStaysInItsArea) {
    const std::string allowed = "\xB3\xB4\xBA\xBB\xBC\xBF\xC0\xC3\xC4\xC8\xC9\xCD\xD9\xDA\xFE";
    // One run gathers frames from many screens. In "ttttrbbbbb" the four t keys go forward through
    // the browse pages and r opens an action page; the first b leaves it and the other four step
    // back.
    Journey journey("2i " "rbpbc1b" "ttttrbbbbb" "hb" "h" "i tc2ah" "q");
    journey.run();
    // Without a minimum, a journey that stopped early would pass the loops below having checked
    // little or nothing.
    ASSERT_GT(journey.display.frames.size(), 15u);
    for (const Grid& g : journey.display.frames)
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                const std::uint8_t b = g.at(r, c);
                // Outside the area a cell must be a space. Inside it, codes 32 to 126 pass
                // unchecked and any other must be in the allowed list.
                if (r > 23 || c > 76) {
                    EXPECT_EQ(b, ' ') << r << "," << c;
                } else if (b < 32 || b > 126) {
                    EXPECT_NE(allowed.find(static_cast<char>(b)), std::string::npos) << "code " << int(b);
                }
            }
}

}  // namespace
}  // namespace qzv
