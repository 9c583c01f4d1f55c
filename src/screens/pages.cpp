// The catalogue pages: browse pages, READ and PRINT pages, copy mode and its drive screen.
#include <algorithm>
#include <array>
#include <string>

#include "catalogue/catalogue.hpp"
#include "console/commands.hpp"
#include "console/console.hpp"
#include "furniture/boxes.hpp"
#include "furniture/chrome.hpp"
#include "screens/screens.hpp"

namespace qzv {
namespace {

// What each action mode fixes.
struct ModeTraits {
    std::string_view modeWord;
    std::string_view releaseCommand;  // followed by the member name (READ, PRINT)
    std::string_view helpCommand;
    ScreenCode::Mode screenMode;
};

constexpr ModeTraits traits(ActionMode mode) {
    switch (mode) {
        case ActionMode::Read: return {"READ", "pkunzip prod -cm ", "pkunzip prod -cm helpfile", ScreenCode::Mode::Read};
        case ActionMode::Print: return {"PRINTED", "pkunzip prod -p ", "pkunzip prod -cm prinhelp", ScreenCode::Mode::Print};
        case ActionMode::Copy: break;
    }
    return {"COPIED TO", "pkunzip prod ", "pkunzip prod -cm copyhelp", ScreenCode::Mode::Copy};
}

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

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The key of an action page: a release, or one of B, H, Q.
struct ActionKey {
    const CatalogueItem* item;  // null for B, H, Q
    char command;
};

ActionKey readActionKey(Io io, int page) {
    const std::string_view choices = actionChoices(page);
    const char key = choices[io.console.readChoice(choices) - 1];
    const CatalogueItem* item = findItem(page, key);
    return {item, item ? '\0' : upper(key)};
}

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

Screen enterBrowsePage(Io io, int page) {
    Console& con = io.console;
    resetState(io.state);
    io.state.screen = ScreenCode{ScreenCode::Mode::Browse, page};
    con.clearScreen();
    drawBrowseButtons(con, page);
    drawSquares(con, page);
    drawCategoryLabels(con, page);
    showTitles(con, page);
    const std::string_view choices = page < kPages ? "RPCQTBHrpcqtbh" : "RPCQBHrpcqbh";
    switch (upper(choices[con.readChoice(choices) - 1])) {
        case 'R': return {Screen::Id::ActionPage, page, ActionMode::Read};
        case 'P': return {Screen::Id::ActionPage, page, ActionMode::Print};
        case 'C': return {Screen::Id::CopyMode, page};
        case 'T': return {Screen::Id::BrowsePage, page + 1};
        case 'B': return page > 1 ? Screen{Screen::Id::BrowsePage, page - 1} : Screen{Screen::Id::MainMenu};
        case 'H': return {Screen::Id::GeneralHelp};
        default: return {Screen::Id::Quit};
    }
}

void drawActionPage(Io io, int page) {
    Console& con = io.console;
    drawLetters(con, page);
    drawActionHeader(con, io.state.modeWord, io.state.driveLetter);
    drawActionButtons(con);
    drawCategoryLabels(con, page);
    showTitles(con, page);
}

Screen enterActionPage(Io io, ActionMode mode, int page) {
    Console& con = io.console;
    const ModeTraits t = traits(mode);
    io.state.modeWord = t.modeWord;
    io.state.screen = ScreenCode{t.screenMode, page};
    con.clearScreen();
    drawActionPage(io, page);
    const ActionKey key = readActionKey(io, page);
    const Screen again{Screen::Id::ActionPage, page, mode};
    if (key.item) {
        con.clearScreen();
        const std::string line = std::string(t.releaseCommand) + std::string(key.item->member);
        runSequence(con, io.commands, {line});
        return again;
    }
    switch (key.command) {
        case 'B': return {Screen::Id::BrowsePage, page};
        case 'H':
            con.clearScreen();
            runSequence(con, io.commands, {t.helpCommand});
            return again;
        default: return {Screen::Id::Quit};
    }
}

Screen enterCopyPage(Io io, int page) {
    io.state.screen = ScreenCode{ScreenCode::Mode::Copy, page};
    io.state.copyPage = page;
    return {Screen::Id::DriveScreen};
}

Screen enterDriveScreen(Io io) {
    Console& con = io.console;
    con.clearScreen();
    drawFrame(con);
    drawTwoOptionBox(con);
    writeTexts(con, kDriveTexts);
    const int position = con.readChoice("12B12b");
    con.clearScreen();
    if (position == 3 || position == 6) return {Screen::Id::BrowsePage, 1};
    io.state.driveLetter = position == 1 || position == 4 ? "B" : "C";
    io.state.modeWord = traits(ActionMode::Copy).modeWord;
    return {Screen::Id::CopyPage, io.state.copyPage.value_or(1)};
}

void copyRelease(Io io, const CatalogueItem& item) {
    Console& con = io.console;
    const std::string member(item.member);
    const std::string extract = std::string(traits(ActionMode::Copy).releaseCommand) + member;
    const std::string copy = "COPY " + member + (io.state.driveLetter == "B" ? " B:" : " C:");
    const std::string remove = "DEL " + member;
    con.clearScreen();
    runSequence(con, io.commands, {extract, copy, remove});
}

Screen enterCopyActionPage(Io io, int page) {
    Console& con = io.console;
    con.clearScreen();
    drawActionPage(io, page);
    const ActionKey key = readActionKey(io, page);
    const Screen again{Screen::Id::CopyMode, page};
    if (key.item) {
        copyRelease(io, *key.item);
        return again;
    }
    switch (key.command) {
        case 'B': return {Screen::Id::BrowsePage, page};
        case 'H':
            con.clearScreen();
            runSequence(con, io.commands, {traits(ActionMode::Copy).helpCommand});
            return again;
        default: return {Screen::Id::Quit};
    }
}

}  // namespace qzv
