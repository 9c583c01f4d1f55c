// The catalogue pages: browse pages, READ and PRINT pages, copy mode and its drive screen.
#include <algorithm>
#include <array>
#include <string>

#include "catalogue/catalogue.hpp"
#include "console/console.hpp"
#include "furniture/boxes.hpp"
#include "furniture/chrome.hpp"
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

}  // namespace

std::string_view actionChoices(int page) {
    static const auto strings = [] {
        std::array<std::string, kPages + 1> s;
        for (int p = 1; p <= kPages; ++p) {
            std::string letters = "BHQ";
            for (const CatalogueItem& item : itemsOnPage(p)) letters += item.letter;
            std::sort(letters.begin(), letters.end());
            std::string lower = letters;
            for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
            s[p] = letters + lower;
        }
        return s;
    }();
    return page >= 1 && page <= kPages ? std::string_view(strings[page]) : std::string_view();
}

KeyWait drawBrowsePage(Console& con, int page) {
    con.clearScreen();
    drawBrowseButtons(con, page);
    drawSquares(con, page);
    drawCategoryLabels(con, page);
    showTitles(con, page);
    return {KeyWait::Kind::Choice, page < kPages ? "RPCQTBHrpcqtbh" : "RPCQBHrpcqbh"};
}

Decision decideBrowsePage(const ProgramState& state, int page, char key) {
    using Id = NextScreen::Id;
    switch (key) {
        case 'R': return {{Id::ActionPage, page, ActionMode::Read}, state};
        case 'P': return {{Id::ActionPage, page, ActionMode::Print}, state};
        case 'C': return {{Id::CopyMode, page}, state};
        case 'T': return {{Id::BrowsePage, page < kPages ? page + 1 : page}, state};
        case 'B': return {page > 1 ? NextScreen{Id::BrowsePage, page - 1} : NextScreen{Id::MainMenu}, state};
        case 'H': return {{Id::GeneralHelp}, state};
        case 'Q': return {{Id::Quit}, state};
        default: return {{Id::BrowsePage, page}, state};
    }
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

Decision decideActionPage(const ProgramState& state, ActionMode mode, int page, char key) {
    using Id = NextScreen::Id;
    // After a line the page is shown again; in copy mode the drive is asked again first.
    const NextScreen again =
        mode == ActionMode::Copy ? NextScreen{Id::CopyMode, page} : NextScreen{Id::ActionPage, page, mode};
    if (const CatalogueItem* item = findItem(page, key)) {
        if (mode == ActionMode::Copy) return {again, state, copyRelease(*item, state.driveLetter)};
        return {again, state, releaseLines(mode, *item)};
    }
    switch (key) {
        case 'B': return {{Id::BrowsePage, page}, state};
        case 'H': return {again, state, helpLines(mode)};
        case 'Q': return {{Id::Quit}, state};
        default: return {{Id::ActionPage, page, mode}, state};
    }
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
    return {KeyWait::Kind::Choice, "12B12b"};
}

Decision decideDriveScreen(const ProgramState& state, char key) {
    Decision d{{NextScreen::Id::ActionPage, state.copyPage.value_or(1), ActionMode::Copy}, state};
    switch (key) {
        case '1': d.state.driveLetter = "B"; break;
        case '2': d.state.driveLetter = "C"; break;
        case 'B': return {{NextScreen::Id::BrowsePage, 1}, state};
        default: return {{NextScreen::Id::DriveScreen}, state};
    }
    d.state.modeWord = modeWordOf(ActionMode::Copy);
    return d;
}

}  // namespace qzv
