// Taking a command line apart: words, drive-letter operands, wildcards.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzv::doscmd {

// The blank-separated words of `line` (blanks: space and tab).
std::vector<std::string> splitLine(std::string_view line);

// A file operand of COPY or DEL: an optional drive letter and a bare name.
struct Operand {
    char drive = 0;    // 'A' to 'Z', or 0 for the current directory
    std::string name;  // a file name or wildcard; empty for "the drive itself"
};

// Parses "NAME", "B:" or "B:NAME" (drive letters in either case). Empty for
// anything that would name a path: '/', '\', "..", a name ".", a second ':',
// or a NUL byte.
std::optional<Operand> parseOperand(std::string_view text);

// True when `name` holds a wildcard character ('*' or '?').
bool hasWildcard(std::string_view name);

// True when the pattern stands for every file ("*", "*.*").
bool matchesEverything(std::string_view pattern);

// Case-blind wildcard match: '*' is any run of characters, '?' exactly one.
// As in DOS, "NAME.*" also matches NAME without an extension, so "*.*"
// matches every name.
bool matchesPattern(std::string_view pattern, std::string_view name);

}  // namespace qzv::doscmd
