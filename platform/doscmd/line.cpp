// Taking a command line apart: words, drive-letter operands, wildcards.
#include "line.hpp"

namespace qzv::doscmd {
namespace {

// Breaks a command line into words, turns a word into a drive letter and a bare name, and matches
// wildcard patterns against file names. The functions share no state and can be called in any
// order. Case is folded for A to Z only, so other bytes match just themselves.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Glob match of the whole of `name` against `pattern`, case-blind.
bool glob(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // The last star takes one more character and matching restarts behind it. For "*ab" on
            // "aab" the star first takes nothing, 'b' fails against the second 'a', then the star
            // takes one 'a' and the rest fits.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::vector<std::string> splitLine(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Trailing blanks leave `start` at the end of the line; the check keeps an empty word from
        // being added there.
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

std::optional<Operand> parseOperand(std::string_view text) {
    Operand op;
    if (text.size() >= 2 && text[1] == ':') {
        const char d = text[0];
        if (d >= 'a' && d <= 'z') {
            op.drive = static_cast<char>(d - 'a' + 'A');
        } else if (d >= 'A' && d <= 'Z') {
            op.drive = d;
        } else {
            return std::nullopt;
        }
        text.remove_prefix(2);
    }
    if (text.empty() && op.drive == 0) return std::nullopt;
    // The explicit length 4 keeps the NUL in the set; without it the literal would end before that
    // byte.
    if (text.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos ||
        text.find("..") != std::string_view::npos || text == ".") {
        return std::nullopt;
    }
    op.name = std::string(text);
    return op;
}

bool hasWildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool matchesEverything(std::string_view pattern) {
    return pattern == "*" || pattern == "*.*";
}

bool matchesPattern(std::string_view pattern, std::string_view name) {
    if (glob(pattern, name)) return true;
    // "README.*" fails on "README" for want of a dot, so the pattern is tried again as "README".
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           name.find('.') == std::string_view::npos &&
           glob(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace qzv::doscmd
