// Case-blind name comparison and safe display of names on the console.
#include "qzvplatform.hpp"

#include <unistd.h>

#include <algorithm>

namespace qzv::platform {
namespace {

// Only ASCII letters fold, whatever the locale. The key of NameIndex in builtins.cpp folds the
// same way and must keep agreeing with this.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The glyphs of the locale's character set, read once.
const Glyphs& localeGlyphs() {
    static const Glyphs glyphs = Glyphs::forLocale();
    return glyphs;
}

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal takes no end for `b` and would read past a
    // shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::optional<std::string> pickName(const std::vector<std::string>& names,
                                    std::string_view wanted) {
    std::optional<std::string> best;
    for (const std::string& name : names) {
        if (name == wanted) return name;
        // Keeping the smallest match makes the result independent of input order: for "Readme",
        // both "readme" and "README" match and "README" wins, as 'R' (82) sorts before 'r' (114).
        if (equalsIgnoreCase(name, wanted) && (!best || name < *best)) best = name;
    }
    return best;
}

bool localeIsUtf8() { return localeGlyphs().isUtf8(); }

const Glyphs& consoleGlyphs(int fd) { return fd >= 0 && ::isatty(fd) ? localeGlyphs() : Glyphs::utf8(); }

std::string displayName(std::string_view name, const Glyphs& glyphs) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        // Where char is signed, a byte above 127 would otherwise be a negative index into
        // `glyphs`.
        const auto c = static_cast<std::uint8_t>(ch);
        if (c >= 32 && c < 127) {
            out += ch;
        } else {
            out += glyphs[c];
        }
    }
    return out;
}

std::string displayName(std::string_view name) { return displayName(name, consoleGlyphs(STDOUT_FILENO)); }

}  // namespace qzv::platform
