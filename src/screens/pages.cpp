// The catalogue pages: browse pages, READ and PRINT pages, copy mode and its drive screen.
#include <algorithm>
#include <array>
#include <cstdint>

#include "catalogue/catalogue.hpp"
#include "console/console.hpp"
#include "furniture/boxes.hpp"
#include "furniture/chrome.hpp"
#include "screens/choices.hpp"
#include "screens/command_lines.hpp"
#include "screens/screens.hpp"

namespace qzv {

std::string_view modeWordOf(ActionMode mode) {
    switch (mode) {
        case ActionMode::Read: return "READ";
        case ActionMode::Print: return "PRINTED";
        case ActionMode::Copy: break;
    }
    return "COPIED TO";
}

namespace {

constexpr Placement kDriveTexts[] = {
    {2, 20, "Which drive do you want a file copied to?"},
    {3, 18, "(you can change your mind on the next screen)"},
    {5, 13, "1"},
    {5, 19, "Drive B"},
    {7, 13, "2"},
    {7, 19, "Drive C"},
    {19, 13, "B -"},
    {19, 19, "BEEKEY - back to the INDEX"},
};

enum class BrowseKey : std::uint8_t { Read, Print, Copy, Quit, Next, Back, Help };
using B = BrowseKey;
// Pages 1 to 4 go on to the next page with T; page 5, the last, has no T.
// clang-format off
constexpr auto kBrowseKeys = choiceTable<BrowseKey>("RPCQTBHrpcqtbh",
    B::Read, B::Print, B::Copy, B::Quit, B::Next, B::Back, B::Help,
    B::Read, B::Print, B::Copy, B::Quit, B::Next, B::Back, B::Help);
constexpr auto kLastBrowseKeys = choiceTable<BrowseKey>("RPCQBHrpcqbh",
    B::Read, B::Print, B::Copy, B::Quit, B::Back, B::Help,
    B::Read, B::Print, B::Copy, B::Quit, B::Back, B::Help);
// clang-format on

enum class DriveKey : std::uint8_t { DriveB, DriveC, Back };
constexpr auto kDriveKeys = choiceTable<DriveKey>("12B12b", DriveKey::DriveB, DriveKey::DriveC, DriveKey::Back,
                                                  DriveKey::DriveB, DriveKey::DriveC, DriveKey::Back);

// A key of an action page acts on the release of its row, or is one of the
// page's commands.
enum class ActionKey : std::uint8_t { Release, Back, Help, Quit };
struct ActionOutcome {
    ActionKey key = ActionKey::Release;
    const CatalogueItem* item = nullptr;  // the release, for ActionKey::Release
};

// The keys of the action pages of one page, made from the catalogue: the
// page's release letters with B, H and Q in alphabetical order, then the
// same in lower case, each with its outcome.
struct ActionKeys {
    static constexpr std::size_t kCapacity = 2 * (16 + 3);
    std::array<char, kCapacity> letters{};
    std::array<ActionOutcome, kCapacity> outcomes{};
    std::size_t size = 0;
    constexpr std::string_view keys() const { return {letters.data(), size}; }
    constexpr ActionOutcome at(int position) const { return outcomes[static_cast<std::size_t>(position - 1)]; }
};

constexpr char lowerCase(char c) { return static_cast<char>(c - 'A' + 'a'); }

constexpr ActionKeys makeActionKeys(int page) {
    ActionKeys k;
    for (char c : {'B', 'H', 'Q'}) k.letters[k.size++] = c;
    for (const CatalogueItem& item : Catalogue)
        if (item.page == page) k.letters[k.size++] = item.letter;
    std::sort(k.letters.begin(), k.letters.begin() + static_cast<std::ptrdiff_t>(k.size));
    const std::size_t half = k.size;
    for (std::size_t i = 0; i < half; ++i) {
        const char c = k.letters[i];
        ActionOutcome outcome;
        if (c == 'B') outcome.key = ActionKey::Back;
        if (c == 'H') outcome.key = ActionKey::Help;
        if (c == 'Q') outcome.key = ActionKey::Quit;
        for (const CatalogueItem& item : Catalogue)
            if (item.page == page && item.letter == c) outcome.item = &item;
        k.outcomes[i] = outcome;
        k.letters[half + i] = lowerCase(c);
        k.outcomes[half + i] = outcome;
    }
    k.size = 2 * half;
    return k;
}

constexpr std::array<ActionKeys, kPages> kActionKeys = {
    makeActionKeys(1), makeActionKeys(2), makeActionKeys(3), makeActionKeys(4), makeActionKeys(5)};

// Every position of every action page has exactly one outcome: a release of
// that page under its own letter, or a command; no letter stands twice (a
// release letter B, H or Q would take a command's key).
constexpr bool actionKeysAreComplete() {
    for (int page = 1; page <= kPages; ++page) {
        const ActionKeys& k = kActionKeys[static_cast<std::size_t>(page - 1)];
        const std::string_view keys = k.keys();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const ActionOutcome& o = k.outcomes[i];
            const char upper = i < keys.size() / 2 ? keys[i] : keys[i - keys.size() / 2];
            const bool release = o.item != nullptr;
            if (release != (o.key == ActionKey::Release)) return false;
            if (release && (o.item->page != page || o.item->letter != upper)) return false;
            if (keys.find(keys[i]) != i) return false;
        }
    }
    return true;
}
static_assert(actionKeysAreComplete(), "an action page's key has no outcome, or two");

}  // namespace

std::string_view actionChoices(int page) {
    return page >= 1 && page <= kPages ? kActionKeys[static_cast<std::size_t>(page - 1)].keys() : std::string_view();
}

KeyWait drawBrowsePage(Console& con, int page) {
    con.clearScreen();
    drawBrowseButtons(con, page);
    drawSquares(con, page);
    drawCategoryLabels(con, page);
    showTitles(con, page);
    return {KeyWait::Kind::Choice, page < kPages ? kBrowseKeys.keys : kLastBrowseKeys.keys};
}

Decision decideBrowsePage(const ProgramState& state, int page, int position) {
    using Id = NextScreen::Id;
    switch (page < kPages ? kBrowseKeys.at(position) : kLastBrowseKeys.at(position)) {
        case BrowseKey::Read: return {{Id::ActionPage, page, ActionMode::Read}, state};
        case BrowseKey::Print: return {{Id::ActionPage, page, ActionMode::Print}, state};
        case BrowseKey::Copy: return {{Id::CopyMode, page}, state};
        case BrowseKey::Next: return {{Id::BrowsePage, page + 1}, state};
        case BrowseKey::Back:
            return {page > 1 ? NextScreen{Id::BrowsePage, page - 1} : NextScreen{Id::MainMenu}, state};
        case BrowseKey::Help: return {{Id::GeneralHelp}, state};
        case BrowseKey::Quit: break;
    }
    return {{Id::Quit}, state};
}

KeyWait drawActionPage(Console& con, const ProgramState& state, int page) {
    con.clearScreen();
    drawLetters(con, page);
    drawActionHeader(con, state.modeWord, state.driveLetter);
    drawActionButtons(con);
    drawCategoryLabels(con, page);
    showTitles(con, page);
    return {KeyWait::Kind::Choice, actionChoices(page)};
}

Decision decideActionPage(const ProgramState& state, ActionMode mode, int page, int position) {
    using Id = NextScreen::Id;
    // After a line the page is shown again; in copy mode the drive is asked again first.
    const NextScreen again =
        mode == ActionMode::Copy ? NextScreen{Id::CopyMode, page} : NextScreen{Id::ActionPage, page, mode};
    const ActionOutcome outcome = kActionKeys[static_cast<std::size_t>(page - 1)].at(position);
    switch (outcome.key) {
        case ActionKey::Release:
            if (mode == ActionMode::Copy) return {again, state, copyRelease(*outcome.item, state.driveLetter)};
            return {again, state, releaseLines(mode, *outcome.item)};
        case ActionKey::Back: return {{Id::BrowsePage, page}, state};
        case ActionKey::Help: return {again, state, helpLines(mode)};
        case ActionKey::Quit: break;
    }
    return {{Id::Quit}, state};
}

Decision enterCopyPage(const ProgramState& state, int page) {
    Decision d{{NextScreen::Id::DriveScreen}, state};
    d.state.screen = ScreenCode{ScreenCode::Mode::Copy, page};
    d.state.copyPage = page;
    return d;
}

KeyWait drawDriveScreen(Console& con) {
    con.clearScreen();
    drawFrame(con);
    drawTwoOptionBox(con);
    writeTexts(con, kDriveTexts);
    return {KeyWait::Kind::Choice, kDriveKeys.keys};
}

Decision decideDriveScreen(const ProgramState& state, int position) {
    Decision d{{NextScreen::Id::ActionPage, state.copyPage.value_or(1), ActionMode::Copy}, state};
    switch (kDriveKeys.at(position)) {
        case DriveKey::DriveB: d.state.driveLetter = "B"; break;
        case DriveKey::DriveC: d.state.driveLetter = "C"; break;
        case DriveKey::Back: return {{NextScreen::Id::BrowsePage, 1}, state};
    }
    d.state.modeWord = modeWordOf(ActionMode::Copy);
    return d;
}

}  // namespace qzv
