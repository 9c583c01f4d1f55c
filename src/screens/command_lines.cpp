// Every command line the program can run, and the sequences made of them.
#include "screens/command_lines.hpp"

#include <string>

#include "catalogue/catalogue.hpp"

namespace qzv {
namespace {

// The lines, as typed at the prompt; a release's member name follows the
// forms that end in a blank.
constexpr std::string_view kLogoShow[] = {"pkunzip show", "slide kstlogo", "del *.tif"};
constexpr std::string_view kGeneralHelp = "pkunzip prod -cm helpfile";

struct ModeLines {
    std::string_view release;  // + member
    std::string_view help;
};
constexpr ModeLines kModeLines[] = {
    /* Read */ {"pkunzip prod -cm ", "pkunzip prod -cm helpfile"},
    /* Print */ {"pkunzip prod -p ", "pkunzip prod -cm prinhelp"},
    /* Copy */ {"pkunzip prod ", "pkunzip prod -cm copyhelp"},
};
constexpr std::string_view kCopy = "COPY ";  // + member + " B:" or " C:"
constexpr std::string_view kDelete = "DEL ";  // + member

constexpr const ModeLines& linesOf(ActionMode mode) { return kModeLines[static_cast<int>(mode)]; }

std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string s;
    s.reserve(a.size() + b.size() + c.size());
    s.append(a).append(b).append(c);
    return s;
}

}  // namespace

CommandSequence logoShowLines() { return {{std::begin(kLogoShow), std::end(kLogoShow)}}; }

CommandSequence generalHelpLines() { return {{std::string(kGeneralHelp)}}; }

CommandSequence helpLines(ActionMode mode) { return {{std::string(linesOf(mode).help)}}; }

CommandSequence releaseLines(ActionMode mode, const CatalogueItem& item) {
    return {{joined(linesOf(mode).release, item.member)}};
}

CommandSequence copyRelease(const CatalogueItem& item, std::string_view driveLetter) {
    const std::string_view member = item.member;
    return {{joined(linesOf(ActionMode::Copy).release, member),
             joined(kCopy, member, driveLetter == "B" ? " B:" : " C:"), joined(kDelete, member)},
            true};
}

}  // namespace qzv
