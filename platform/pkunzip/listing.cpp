// Reading an archive's central directory and judging each member before
// extraction.
#include "listing.hpp"

#include "qzvplatform.hpp"

#include <sys/stat.h>

#include <array>

namespace qzv::pkunzip {
namespace {

// Finds a zip archive's end record, reads the central directory it points to into entries, and
// judges whether a member can be taken. readDirectory works through findEnd and parseEntries and
// gets its bytes from the caller's ReadAt, so a file and a memory buffer are handled alike.
// refusal looks at the directory entry alone, while localHeaderFault goes back to the archive to
// compare the local header with that entry. The little-endian readers u16, u32 and u64 check no
// bounds, so the length has to be checked before they are called.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kEntrySize = 46;
constexpr std::size_t kMostCommentBytes = 0xFFFF;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint64_t kUnknownOffset = ~std::uint64_t{0};

std::uint16_t u16(std::string_view s, std::size_t at) {
    // Without the casts a byte of 0x80 or more would be negative where char is signed, and its
    // sign bits would overwrite the upper byte.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      (static_cast<unsigned char>(s[at + 1]) << 8));
}
std::uint32_t u32(std::string_view s, std::size_t at) {
    return u16(s, at) | (static_cast<std::uint32_t>(u16(s, at + 2)) << 16);
}
std::uint64_t u64(std::string_view s, std::size_t at) {
    return u32(s, at) | (static_cast<std::uint64_t>(u32(s, at + 4)) << 32);
}

// The kind of member its attributes say: a Unix mode in the upper half when
// one is there (whatever system made the archive), else the DOS attributes.
char typeOf(std::uint32_t external) {
    // For example, 0x81A40000 gives the mode 0x81A4, octal 100644, which is a plain file.
    const std::uint32_t mode = external >> 16;
    switch (mode & S_IFMT) {
        case 0: return (external & kDosDirectory) != 0 ? 'd' : '-';
        case S_IFREG: return '-';
        case S_IFDIR: return 'd';
        case S_IFLNK: return 'l';
        default: return '?';
    }
}

struct EndRecord {
    std::uint64_t at = 0;  // where the end record begins
    std::uint64_t count = 0;
    std::uint64_t dirSize = 0;
    std::uint64_t dirOffset = 0;
    bool zip64 = false;
};

// The last end record of the archive, Zip64's followed where its fields
// are full.
std::optional<EndRecord> findEnd(std::uint64_t size, const ReadAt& read) {
    if (size < kEndSize) return std::nullopt;
    // The comment's length is a 16-bit field, so the record begins within the last 22 + 65535
    // bytes; a smaller archive is read whole.
    const std::uint64_t tailStart = size > kEndSize + kMostCommentBytes ? size - kEndSize - kMostCommentBytes : 0;
    const std::string tail = read(tailStart, static_cast<std::size_t>(size - tailStart));
    if (tail.size() < kEndSize) return std::nullopt;
    // Testing before decrementing lets the scan reach 0 without wrapping: a tail of 22 bytes is
    // tried at position 0 alone. Going backwards makes the last signature in the file win.
    for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        if (u32(tail, at) != kEndSignature) continue;
        EndRecord end;
        end.at = tailStart + at;
        end.count = u16(tail, at + 10);
        end.dirSize = u32(tail, at + 12);
        end.dirOffset = u32(tail, at + 16);
        if (end.count != 0xFFFF && end.dirSize != 0xFFFFFFFF && end.dirOffset != 0xFFFFFFFF) return end;
        // A full field may also be a true value, such as exactly 65535 members. With no Zip64
        // locator right before the end record, the fields are therefore taken as they stand.
        if (end.at < kZip64LocatorSize) return end;
        const std::string locator = read(end.at - kZip64LocatorSize, kZip64LocatorSize);
        if (locator.size() < kZip64LocatorSize || u32(locator, 0) != kZip64LocatorSignature) return end;
        const std::string end64 = read(u64(locator, 8), kZip64EndSize);
        if (end64.size() < kZip64EndSize || u32(end64, 0) != kZip64EndSignature) return std::nullopt;
        end.count = u64(end64, 32);
        end.dirSize = u64(end64, 40);
        end.dirOffset = u64(end64, 48);
        end.zip64 = true;
        return end;
    }
    return std::nullopt;
}

// The local header's offset in a directory entry's Zip64 extra field (ID 1,
// which holds the sizes that are full in the entry, then the offset), or
// kUnknownOffset when there is none.
std::uint64_t zip64Offset(std::string_view extra, bool sizeFull, bool compressedFull) {
    // Each block is a 2-byte ID, a 2-byte length and that many bytes of data; a block that claims
    // more than is left ends the search.
    while (extra.size() >= 4) {
        const std::size_t length = u16(extra, 2);
        if (extra.size() - 4 < length) break;
        if (u16(extra, 0) == 1) {
            // With only the uncompressed size full, the offset lies 8 bytes into the data, so the
            // block must hold at least 16 bytes.
            const std::size_t at = (sizeFull ? 8 : 0) + (compressedFull ? 8 : 0);
            return length >= at + 8 ? u64(extra, 4 + at) : kUnknownOffset;
        }
        extra.remove_prefix(4 + length);
    }
    return kUnknownOffset;
}

// Reads exactly `count` records, and one bad record voids the whole list. The caller must have
// limited `count` first, since the memory for all entries is reserved before any record is
// checked.
std::optional<std::vector<Entry>> parseEntries(std::string_view dir, std::uint64_t count) {
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (dir.size() - at < kEntrySize || u32(dir, at) != kEntrySignature) return std::nullopt;
        const std::size_t nameLength = u16(dir, at + 28);
        const std::size_t rest = nameLength + u16(dir, at + 30) + u16(dir, at + 32);
        // Name, extra field and comment must fit in what is left. This also keeps `at` from
        // passing the end of `dir`, so the subtractions here cannot wrap.
        if (dir.size() - at - kEntrySize < rest) return std::nullopt;
        Entry e;
        const std::uint16_t flags = u16(dir, at + 8);
        e.encrypted = (flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0;
        e.method = u16(dir, at + 10);
        e.crc = u32(dir, at + 16);
        // 0xFFFFFFFF sends the size to a Zip64 field: more than is ever taken.
        e.size = u32(dir, at + 24);
        e.type = typeOf(u32(dir, at + 38));
        e.flags = flags;
        e.compressedSize = u32(dir, at + 20);
        e.localOffset = u32(dir, at + 42);
        if (e.localOffset == 0xFFFFFFFF)
            e.localOffset = zip64Offset(dir.substr(at + kEntrySize + nameLength, u16(dir, at + 30)),
                                        u32(dir, at + 24) == 0xFFFFFFFF, u32(dir, at + 20) == 0xFFFFFFFF);
        e.name = std::string(dir.substr(at + kEntrySize, nameLength));
        entries.push_back(std::move(e));
        at += kEntrySize + rest;
    }
    return entries;
}

}  // namespace

// The status starts as NotZip, so every early return but the one for too many members reports
// that. `count` is already set by then and may be nonzero although `entries` is empty.
Directory readDirectory(std::uint64_t size, const ReadAt& read) {
    Directory d;
    const auto end = findEnd(size, read);
    if (!end) return d;
    d.count = end->count;
    if (end->count > kMaxMembers) {
        d.status = Directory::Status::TooMany;
        return d;
    }
    // The directory has to end at or before the end record; this also bounds the size that is read
    // into memory below.
    if (end->dirSize > kMaxDirectoryBytes || end->dirSize > end->at) return d;
    // Data before the archive moves the directory from where the end record
    // says it is to just before that record, as unzip allows.
    const std::uint64_t before = end->zip64 ? kZip64EndSize + kZip64LocatorSize : 0;
    std::optional<std::vector<Entry>> entries;
    // The stated offset is tried first. With 1000 bytes before the archive, a stated offset of
    // 5000, a size of 300 and the end record at 6300, the second place is 6000, and each local
    // offset then grows by 1000.
    for (const std::uint64_t at : {end->dirOffset, end->at - before - end->dirSize}) {
        // The two Zip64 records take 76 bytes more, so the subtraction for the second place can
        // wrap; that place is then skipped.
        if (end->at < before + end->dirSize && at != end->dirOffset) continue;
        const std::string dir = read(at, static_cast<std::size_t>(end->dirSize));
        if (dir.size() != end->dirSize) continue;
        if ((entries = parseEntries(dir, end->count))) {
            // Data before the archive moves every local header as far.
            for (Entry& e : *entries)
                if (e.localOffset != kUnknownOffset) e.localOffset += at - end->dirOffset;
            break;
        }
    }
    if (!entries) return d;
    d.entries = std::move(*entries);
    d.status = Directory::Status::Ok;
    return d;
}

Directory parseDirectory(std::string_view archive) {
    return readDirectory(archive.size(), [&](std::uint64_t offset, std::size_t length) {
        // substr throws for an offset past the end, so such a read gives an empty string, which
        // the callers treat as a short read. A length that is too great is cut by substr itself.
        if (offset >= archive.size()) return std::string();
        return std::string(archive.substr(static_cast<std::size_t>(offset), length));
    });
}

// The value is inverted on entry and again on return, so calls can be chained: the result for one
// block is passed in with the next and gives the same CRC as both blocks at once.
std::uint32_t crc32(std::uint32_t crc, std::string_view data) {
    // Built once, on the first call: each entry is what eight single-bit steps make of that byte
    // value, so the loop below can take a whole byte at a time.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (const char ch : data) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string methodName(std::uint16_t m) {
    switch (m) {
        case 0: return "Store";
        case 1: return "Shrink";
        case 2: case 3: case 4: case 5: return "Reduce";
        case 6: return "Implode";
        case 7: return "Tokenize";
        case 8: return "Deflate";
        case 9: return "Deflate64";
        case 12: return "BZip2";
        case 14: return "LZMA";
        case 97: return "WavPack";
        case 98: return "PPMd";
        default: return "method " + std::to_string(m);
    }
}

std::string methodWords(std::uint16_t m) {
    const std::string name = methodName(m);
    return name.starts_with("method ") ? name : "the " + name + " method";
}

namespace {

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    // substr cuts at the end of a shorter name instead of throwing.
    return platform::equalsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace

// The first reason found is the one reported, so an encrypted directory is refused as a directory.
// The size tested here is the directory's claim, not a count of unpacked bytes.
std::optional<std::string> refusal(const Entry& e) {
    auto notTaken = [](const char* why) { return std::string(why) + "; not taken"; };
    if (e.type == 'l') return notTaken("is a symbolic link");
    if (e.type == 'd' || e.name.ends_with('/')) return notTaken("is a directory");
    if (e.type != '-') return notTaken("is not a plain file");
    // A NUL byte would cut the name short when it is used as a path.
    if (e.name.empty()) return notTaken("has an empty name");
    if (e.name == "." || e.name == ".." || e.name.find('\0') != std::string::npos)
        return notTaken("has no usable name");
    if (e.name.size() > kMostNameBytes)
        return "has a name of " + std::to_string(e.name.size()) + " bytes, more than unzip takes (" +
               std::to_string(kMostNameBytes) + "); not taken";
    if (startsWithIgnoringCase(e.name, kTempPrefix)) return notTaken("has the name of a temporary file of pkunzip");
    if (e.name.find_first_of("/\\") != std::string::npos) return notTaken("names a folder or path");
    if (e.encrypted) return notTaken("is encrypted");
    // The limit is spelled out in the text, so the two must change together. A size of 0xFFFFFFFF,
    // which stands for a Zip64 value, is refused here too.
    if (e.size > kMaxMemberBytes) return notTaken("is larger than 16 MiB");
    switch (e.method) {
        case 0: case 1: case 6: case 8: case 9: case 12: break;  // what unzip unpacks
        default: return "uses " + methodWords(e.method) + ", which cannot be unpacked here";
    }
    return std::nullopt;
}

std::optional<std::string> localHeaderFault(const Entry& e, const ReadAt& read) {
    constexpr std::uint32_t kLocalSignature = 0x04034b50;
    constexpr std::size_t kLocalSize = 30;
    constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
    const std::string head =
        e.localOffset == kUnknownOffset ? std::string() : read(e.localOffset, kLocalSize + e.name.size());
    // A short read is caught before any field is looked at, and an unknown offset arrives here as
    // an empty string.
    if (head.size() != kLocalSize + e.name.size() || u32(head, 0) != kLocalSignature)
        return std::string("has no local header where the archive's directory says; not taken");
    const bool agrees = [&] {
        // The length field is compared as well because `head` holds only as many name bytes as the
        // directory gives: a local "A.TXTX" would otherwise pass for "A.TXT".
        if (u16(head, 26) != e.name.size() || std::string_view(head).substr(kLocalSize) != e.name) return false;
        if (u16(head, 8) != e.method) return false;
        // With this flag the CRC and sizes follow the data and the local fields need not hold
        // them, so the comparison ends with the name and method.
        if ((u16(head, 6) & kFlagDataDescriptor) != 0 || (e.flags & kFlagDataDescriptor) != 0) return true;
        // Sizes of 0xFFFFFFFF are in a Zip64 field of either header.
        auto same = [](std::uint64_t local, std::uint64_t central) {
            return local == central || local == 0xFFFFFFFF || central == 0xFFFFFFFF;
        };
        return u32(head, 14) == e.crc && same(u32(head, 18), e.compressedSize) && same(u32(head, 22), e.size);
    }();
    if (agrees) return std::nullopt;
    return std::string("has a local header that does not agree with the archive's directory; not taken");
}

// For example, "-A[1].TXT" becomes "\-A\[1\].TXT"; a '-' further on stays as it is.
std::string unzipPattern(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (static_cast<unsigned char>(c) > 127) {
            out += '?';
            continue;
        }
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\' || (c == '-' && i == 0)) out += '\\';
        out += c;
    }
    return out;
}

// Pattern and name advance together, one name character for each pattern character or escaped
// pair, so no backtracking is needed. An unescaped '*' is compared as a plain character, since
// unzipPattern never makes one.
bool matchesPattern(std::string_view pattern, std::string_view name) {
    std::size_t n = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p, ++n) {
        if (n == name.size()) return false;
        if (pattern[p] == '?') {
            if (name[n] == '/') return false;
            continue;
        }
        // A backslash at the very end has nothing to escape and is compared as itself.
        if (pattern[p] == '\\' && p + 1 < pattern.size()) ++p;
        if (pattern[p] != name[n]) return false;
    }
    return n == name.size();
}

}  // namespace qzv::pkunzip
