// Writes zip archives the way a hostile or broken tool might: any name, any
// mode, wrong CRCs, false sizes and methods, the encryption flag, duplicate
// entries, local headers that disagree with the directory.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qzv::test {

struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = false;
    std::uint32_t unixMode = 0100644;  // S_IFLNK | 0777 for a link (data: its target)
    bool encrypted = false;           // the flag only: unzip must not be asked
    bool badCrc = false;
    std::int64_t claimedSize = -1;    // uncompressed size to claim (-1: the true one)
    std::int64_t crcOfFirst = -1;     // the CRC-32 claimed is that of the first N bytes (-1: of all)
    int method = -1;                  // the method number to claim (-1: Store or Deflate as packed)
    std::string localName = {};       // the local header's name, when it differs from the directory's
    bool zip64Offset = false;         // the directory gives the local header's offset in a Zip64 field
};

inline std::string deflateRaw(const std::string& in) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The bytes of a zip archive holding `entries` in that order.
inline std::string zipArchive(const std::vector<ZipEntry>& entries) {
    std::string out, central;
    auto u16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& s, std::uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    for (const auto& e : entries) {
        std::string body = e.deflate ? deflateRaw(e.data) : e.data;
        if (e.encrypted) body = std::string(12, '\x5a') + body;
        const std::size_t summed = e.crcOfFirst >= 0 ? static_cast<std::size_t>(e.crcOfFirst) : e.data.size();
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(summed)));
        if (e.badCrc) crc ^= 0x5a5a5a5a;
        const auto usize = static_cast<std::uint32_t>(e.claimedSize >= 0 ? e.claimedSize : e.data.size());
        const unsigned flags = e.encrypted ? 1 : 0;
        const unsigned method = e.method >= 0 ? static_cast<unsigned>(e.method) : e.deflate ? 8 : 0;
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::string& localName = e.localName.empty() ? e.name : e.localName;
        std::string extra;  // of the directory's entry
        if (e.zip64Offset) {
            u16(extra, 1), u16(extra, 8), u32(extra, offset), u32(extra, 0);
        }
        auto common = [&](std::string& s, const std::string& name, std::size_t extraSize) {
            u16(s, 20), u16(s, flags), u16(s, method), u16(s, 0), u16(s, 0x5821);  // version, flags, method, time, date
            u32(s, crc), u32(s, static_cast<std::uint32_t>(body.size())), u32(s, usize);
            u16(s, static_cast<unsigned>(name.size())), u16(s, static_cast<unsigned>(extraSize));
        };
        u32(out, 0x04034b50);
        common(out, localName, 0);
        out += localName + body;
        u32(central, 0x02014b50);
        u16(central, (3u << 8) | 20);  // made on Unix, so the mode below counts
        common(central, e.name, extra.size());
        u16(central, 0), u16(central, 0), u16(central, 0);  // comment, disk, internal attributes
        u32(central, e.unixMode << 16);
        u32(central, e.zip64Offset ? 0xFFFFFFFFu : offset);
        central += e.name + extra;
    }
    const auto centralAt = static_cast<std::uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0), u16(out, 0);
    u16(out, static_cast<unsigned>(entries.size())), u16(out, static_cast<unsigned>(entries.size()));
    u32(out, static_cast<std::uint32_t>(central.size())), u32(out, centralAt);
    u16(out, 0);
    return out;
}

}  // namespace qzv::test
