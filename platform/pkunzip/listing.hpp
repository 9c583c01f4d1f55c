// The members of an archive as its central directory lists them, and the
// checks a member passes before any of its bytes are taken.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzv::pkunzip {

struct Entry {
    std::string name;        // the stored bytes, as they are
    char type = '-';         // '-' file, 'd' directory, 'l' link, '?' another kind
    bool encrypted = false;
    std::uint64_t size = 0;  // uncompressed, as the archive claims
    std::uint16_t method = 0;  // the zip method number: 0 Store, 8 Deflate, ...
    std::uint32_t crc = 0;     // CRC-32 of the uncompressed bytes, as the archive claims
    std::uint64_t localOffset = 0;     // where its local header begins in the file (~0: unknown)
    std::uint64_t compressedSize = 0;  // as the directory claims
    std::uint16_t flags = 0;           // the general purpose flags
};

// Most bytes taken from one member (a release is a few KiB; this stops an
// archive that unpacks without end).
inline constexpr std::uint64_t kMaxMemberBytes = 16u << 20;

// Most bytes taken from all the members of one run into files or print jobs
// (a whole kit is a few hundred KiB; this stops an archive of many members
// that each stay under kMaxMemberBytes).
inline constexpr std::uint64_t kMaxTotalBytes = 256u << 20;

// The longest member name unzip takes whole: it cuts longer ones short.
inline constexpr std::size_t kMostNameBytes = 4095;

// Members named like pkunzip's own temporary files (".pkunzip-PID-N",
// letters in any case) are refused, so that no member can take the place of
// another's temporary.
inline constexpr std::string_view kTempPrefix = ".pkunzip-";

// Most members an archive may hold: more than any diskette's archive can
// (every member takes at least 78 bytes of headers; 1.44 MB holds fewer
// than 19 000), so a longer directory is not a kit's.
inline constexpr std::uint64_t kMaxMembers = 20000;

// Most bytes of a central directory read (20 000 members with names of 255
// bytes and their extra fields take some 6 MiB).
inline constexpr std::uint64_t kMaxDirectoryBytes = 16u << 20;

struct Directory {
    enum class Status { Ok, NotZip, TooMany };
    Status status = Status::NotZip;
    std::uint64_t count = 0;     // members the archive says it holds
    std::vector<Entry> entries;  // when Ok
};

// Reads `length` bytes at `offset` of the archive; fewer at its end.
using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t length)>;

// The central directory of an archive of `size` bytes: its end record found
// from the end of the file (an archive comment may follow it), Zip64 end
// records followed, data before the archive (a self-extractor's) allowed for.
Directory readDirectory(std::uint64_t size, const ReadAt& read);

// readDirectory over an archive held in memory.
Directory parseDirectory(std::string_view archive);

// The CRC-32 of the zip format after `crc` has taken `data` (start from 0).
std::uint32_t crc32(std::uint32_t crc, std::string_view data);

// The method's name for messages: "Store", "Shrink", "Reduce" for 2 to 5,
// "Implode", "Deflate", ...; "method N" when it is not known.
std::string methodName(std::uint16_t method);

// "the Reduce method", or "method 99" for one that has no name.
std::string methodWords(std::uint16_t method);

// Why the member cannot be written as a file in the current directory,
// worded to follow "member NAME " ("is a symbolic link; not taken"), or
// nothing if it can: links, directories and other special members, names
// with a directory part (/ or \), empty, "." and "..", names holding a NUL
// byte, longer than kMostNameBytes or beginning with kTempPrefix, encrypted
// members, members claiming more than kMaxMemberBytes and methods unzip
// cannot unpack.
std::optional<std::string> refusal(const Entry& entry);

// Why the member's local header (read with `read`) is not where the
// directory says or disagrees with it, worded like refusal's, or nothing
// when it agrees: its signature, name and method, and, unless they follow
// the data, its CRC-32 and sizes. unzip trusts the local header for some of these, so a lie there
// would have it unpack other bytes than the directory describes.
std::optional<std::string> localHeaderFault(const Entry& entry, const ReadAt& read);

// The member name as an unzip pattern: wildcard characters and the
// backslash escaped, a leading '-' too; a byte above 127 becomes '?', since
// unzip may match names of DOS archives after converting them to another
// character set. matchesPattern says which names such a pattern takes.
std::string unzipPattern(std::string_view name);

// True when unzip's match of `pattern` (as unzipPattern makes them, case
// counting) takes the member `name`.
bool matchesPattern(std::string_view pattern, std::string_view name);

}  // namespace qzv::pkunzip
