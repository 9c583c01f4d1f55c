// slide NAME: shows the pictures NAME*.tif of the current directory, in name
// order, each full screen for a few seconds or until a key; Esc ends the show.
// When standard output is not a terminal it writes one line per picture and
// does not wait.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pictures.hpp"
#include "qzvplatform.hpp"
#include "render.hpp"
#include "screen.hpp"
#include "vocabulary/about.hpp"

namespace {

using namespace qzv;

constexpr std::string_view kHelp =
    "usage: slide NAME\n"
    "Shows the pictures NAME*.tif of the current directory full screen, each\n"
    "for three seconds or until a key; Esc ends the show. See slide(1).\n";

// How long a picture stays when no key comes.
constexpr double kSecondsPerPicture = 3.0;

// The time a picture stays: SLIDE_SECONDS (0 to 3600, fractions allowed)
// lets tests run a show quickly; anything else keeps the constant.
long millisecondsPerPicture() {
    const char* text = std::getenv("SLIDE_SECONDS");
    double seconds = kSecondsPerPicture;
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (*end == '\0' && value >= 0 && value <= 3600) seconds = value;
    }
    return static_cast<long>(seconds * 1000);
}

void complain(const std::string& what) { std::fprintf(stderr, "slide: %s\n", what.c_str()); }

std::string pictureLine(const std::string& name, const slide::Picture& picture) {
    return platform::displayName(name) + " (" + std::to_string(picture.fileWidth) + "x" +
           std::to_string(picture.fileHeight) + ")";
}

// Without a terminal: one line per picture, nothing drawn, no waiting.
int listShow(const std::vector<std::string>& pictures) {
    int status = 0;
    for (const std::string& name : pictures) {
        const slide::Loaded loaded = slide::loadPicture(name, {});
        if (loaded.picture) {
            std::printf("slide: %s\n", pictureLine(name, *loaded.picture).c_str());
            std::fflush(stdout);
        } else {
            complain(platform::displayName(name) + ": " + loaded.error);
            status = 1;
        }
    }
    return status;
}

// The environment as the choice of a mode needs it.
slide::Surroundings surroundings() {
    auto text = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v == nullptr ? "" : v);
    };
    slide::Surroundings around;
    around.forced = slide::forcedMode(std::getenv("SLIDE_GRAPHICS"));
    around.term = text("TERM");
    around.termProgram = text("TERM_PROGRAM");
    around.multiplexer = !text("TMUX").empty() || !text("STY").empty() ||
                         around.term.rfind("screen", 0) == 0 || around.term.rfind("tmux", 0) == 0;
    return around;
}

// How the show draws: the mode, and for pixels a cell's size.
struct Drawing {
    slide::Mode mode = slide::Mode::Symbols;
    slide::PixelSize cell;  // from the terminal's answers, where its size has none; 0 x 0: none
};

// Decides the show's mode, asking the terminal when that can tell more. A
// cell no real terminal has counts as none.
Drawing chooseDrawing() {
    const slide::Surroundings around = surroundings();
    const slide::Size size = slide::terminalSize();
    Drawing drawing;
    std::optional<slide::ReplyReader> answers;
    if (slide::worthAsking(around, size.cell.width > 0)) answers = slide::askTerminal();
    drawing.mode = slide::chooseMode(around, answers ? &*answers : nullptr);
    slide::PixelSize cell;
    if (answers && answers->cell()) {
        cell = *answers->cell();
    } else if (answers && answers->textArea()) {
        cell = {answers->textArea()->width / size.columns, answers->textArea()->height / size.rows};
    }
    if (slide::realCell(cell)) drawing.cell = cell;
    return drawing;
}

// Draws one picture on the whole screen in the show's way; a message when
// it cannot be read.
std::optional<std::string> drawPicture(const std::string& name, const Drawing& drawing) {
    const slide::Size size = slide::terminalSize();
    const slide::PixelSize cell = size.cell.width > 0 ? size.cell : drawing.cell;
    const bool pixels = drawing.mode != slide::Mode::Symbols && slide::realCell(cell);
    if (!pixels) {
        // Text cells drawn from 8 x 14 pixels each, as the PC's were, on
        // no more cells than a picture is ever drawn on.
        const int columns = std::min(size.columns, slide::kMostColumns);
        const int rows = std::min(size.rows, slide::kMostRows);
        const slide::Limit limit{static_cast<std::uint32_t>(columns) * 8, static_cast<std::uint32_t>(rows) * 14};
        const slide::Loaded loaded = slide::loadPicture(name, limit);
        if (!loaded.picture) return platform::displayName(name) + ": " + loaded.error;
        slide::useMode(slide::Mode::Symbols);
        slide::showRows(slide::renderRows(*loaded.picture, {columns, rows, platform::localeIsUtf8()}),
                        columns < size.columns || rows < size.rows);
        return std::nullopt;
    }
    // No more pixels than the picture is drawn on; libchafa scales to the area.
    const slide::Limit limit{
        static_cast<std::uint32_t>(std::min<long long>(1LL * size.columns * cell.width, slide::kMostPictureWidth)),
        static_cast<std::uint32_t>(std::min<long long>(1LL * size.rows * cell.height, slide::kMostPictureHeight))};
    const slide::Loaded loaded = slide::loadPicture(name, limit);
    if (!loaded.picture) return platform::displayName(name) + ": " + loaded.error;
    const slide::Placement place = slide::fitPicture(loaded.picture->fileWidth, loaded.picture->fileHeight,
                                                     size.columns, size.rows, cell, drawing.mode);
    slide::useMode(drawing.mode);
    slide::showImage(slide::renderPixels(*loaded.picture, drawing.mode, place, cell), place.column, place.row);
    return std::nullopt;
}

// On the terminal: each picture full screen until its time is up or a key;
// drawn again at once after a resize or a stop.
// Messages wait until the main screen is back, or they would vanish with
// the alternate screen.
int screenShow(const std::vector<std::string>& pictures) {
    std::vector<std::string> messages;
    const bool readKeys = isatty(STDIN_FILENO) != 0;
    const auto perPicture = std::chrono::milliseconds(millisecondsPerPicture());
    slide::beginShow(readKeys);
    const Drawing drawing = chooseDrawing();
    for (const std::string& name : pictures) {
        if (auto message = drawPicture(name, drawing)) {
            messages.push_back(*message);
            continue;
        }
        const auto deadline = std::chrono::steady_clock::now() + perPicture;
        slide::Wait wait = slide::waitForKey(deadline);
        while (wait == slide::Wait::Redraw) {
            drawPicture(name, drawing);
            wait = slide::waitForKey(deadline);
        }
        if (wait == slide::Wait::Escape) break;
    }
    slide::endShow();
    for (const std::string& message : messages) complain(message);
    return messages.empty() ? 0 : 1;
}

// The show for the command line; its exit status.
int run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: slide NAME\n");
        return 2;
    }
    const std::string set = argv[1];
    if (!slide::isSetName(set)) {
        complain("not a picture set name: " + platform::displayName(set));
        return 2;
    }
    const auto names = slide::directoryNames(".");
    if (!names) {
        complain(std::string("cannot read the current directory: ") + std::strerror(errno));
        return 1;
    }
    const std::vector<std::string> pictures = slide::pictureSet(*names, set);
    // "--help" and "--version" are set names too: where no such pictures
    // are, they answer instead of failing.
    if (pictures.empty() && answerAbout(argc, argv, "slide", kHelp)) return 0;
    if (pictures.empty()) {
        complain("no pictures " + platform::displayName(set) + "*.tif");
        return 1;
    }
    try {
        return isatty(STDOUT_FILENO) ? screenShow(pictures) : listShow(pictures);
    } catch (const std::exception& e) {
        slide::endShow();
        complain(e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A failure's message waits for a key on a terminal, so that it is read
    // before the caller's screen comes back.
    const int status = run(argc, argv);
    if (status != 0) platform::pauseAfterFailure();
    return status;
}
