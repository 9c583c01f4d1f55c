// slide NAME: shows the pictures NAME*.tif of the current directory, in name
// order, each full screen for a few seconds or until a key; Esc ends the show.
// When standard output is not a terminal it writes one line per picture and
// does not wait.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pictures.hpp"
#include "qzvplatform.hpp"
#include "render.hpp"
#include "screen.hpp"

namespace {

using namespace qzv;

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
    return platform::displayName(name) + " (" + std::to_string(picture.width) + "x" +
           std::to_string(picture.height) + ")";
}

// Without a terminal: one line per picture, nothing drawn, no waiting.
int listShow(const std::vector<std::string>& pictures) {
    int status = 0;
    for (const std::string& name : pictures) {
        const slide::Loaded loaded = slide::loadPicture(name);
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

// On the terminal: each picture full screen until its time is up or a key.
// Messages wait until the main screen is back, or they would vanish with
// the alternate screen.
int screenShow(const std::vector<std::string>& pictures) {
    std::vector<std::string> messages;
    const bool readKeys = isatty(STDIN_FILENO) != 0;
    const long milliseconds = millisecondsPerPicture();
    slide::beginShow(readKeys);
    for (const std::string& name : pictures) {
        const slide::Loaded loaded = slide::loadPicture(name);
        if (!loaded.picture) {
            messages.push_back(platform::displayName(name) + ": " + loaded.error);
            continue;
        }
        const slide::Size size = slide::terminalSize();
        slide::showRows(slide::renderRows(*loaded.picture,
                                          {size.columns, size.rows, platform::localeIsUtf8()}));
        if (slide::waitForKey(milliseconds) == slide::Wait::Escape) break;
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
