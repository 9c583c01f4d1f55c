// The members of an archive as unzip's zipinfo mode lists them, and the
// checks a member passes before any of its bytes are taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzv::pkunzip {

struct Entry {
    std::string name;     // as listed (control bytes shown as ^X by unzip)
    char type = '-';      // first letter of the mode: '-' file, 'd' directory, 'l' link, ...
    bool encrypted = false;
    std::uint64_t size = 0;  // uncompressed, as the archive claims
    std::string method;   // zipinfo's word: stor, defN, shrk, i8:3, re:4, ...
};

// Most bytes taken from one member (a release is a few KiB; this stops an
// archive that unpacks without end).
inline constexpr std::uint64_t kMaxMemberBytes = 16u << 20;

// Parses the output of `unzip -Z -s`; nothing if a member line does not
// have the expected shape.
std::optional<std::vector<Entry>> parseListing(std::string_view text);

// The method's name for messages: "Reduce" for re:1 to re:4, "Deflate",
// "Shrink", "Implode", ...; zipinfo's own word when it is not known.
std::string methodName(std::string_view method);

// Why the member cannot be written as a file in the current directory, or
// nothing if it can: links, directories and other special members, names
// with a directory part (/ or \), empty, "." and "..", names holding a NUL
// byte, encrypted members and members claiming more than kMaxMemberBytes.
std::optional<std::string> refusal(const Entry& entry);

// The member name as an unzip pattern that matches only itself: wildcard
// characters and the backslash escaped, a leading '-' too.
std::string unzipPattern(std::string_view name);

}  // namespace qzv::pkunzip
