// The demo kit's writer: UTF-8 sources to code page 437 documents with CR LF.
#include "kitwriter.hpp"

#include <array>

#include "vocabulary/cp437.hpp"

namespace qzv::kit {
namespace {

// The inverse of the code page's glyph table, for the codes a document may hold.
struct InverseTable {
    // Code c sits at index c - 128, so code 0x80 is entry 0 and code 0xFF is entry 127.
    std::array<std::pair<char32_t, std::uint8_t>, 128> high{};
    InverseTable() {
        for (int c = 128; c < 256; ++c) {
            const auto code = static_cast<std::uint8_t>(c);
            high[c - 128] = {cp437::toUnicode(code), code};
        }
    }
};

// The table is built on the first call and shared by all later ones.
const InverseTable& inverseTable() {
    static const InverseTable table;
    return table;
}

// Decodes one UTF-8 character at `pos`, advancing it; none for a malformed,
// overlong or surrogate sequence.
std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    int extra = 0;
    char32_t u = 0;
    // The smallest value that needs this many bytes. C0 80 decodes to 0, which is below 0x80, so
    // it is refused as overlong.
    char32_t least = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, u = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, u = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, u = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    // pos + extra is the index of the character's last byte, so it must lie below the size before
    // the loop reads that far.
    if (pos + extra >= s.size()) return std::nullopt;  // cut short at the end
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        u = (u << 6) | (b & 0x3F);
    }
    if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return std::nullopt;
    // Only a fully accepted character moves pos; after a failure it still points at the lead byte.
    pos += extra + 1;
    return u;
}

// "U+00E9" for error messages.
std::string codePointName(char32_t u) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string digits;
    // Digits are put in front, lowest first, until the value is used up and there are at least
    // four: 0xE9 gives 00E9, 0x1F600 gives 1F600.
    for (char32_t v = u; v != 0 || digits.size() < 4; v >>= 4) digits.insert(digits.begin(), kHex[v & 0xF]);
    return "U+" + digits;
}

}  // namespace

// Printable ASCII maps to itself; anything else is searched for among the 128 high codes, so
// control characters and 127 find nothing.
std::optional<std::uint8_t> fromUnicode(char32_t u) {
    if (u >= 32 && u < 127) return static_cast<std::uint8_t>(u);
    for (const auto& [unicode, code] : inverseTable().high) {
        if (unicode == u) return code;
    }
    return std::nullopt;
}

std::string encodeDocument(std::string_view source) {
    if (source.empty()) throw SourceError(0, "the text is empty");
    std::string out;
    out.reserve(source.size() + source.size() / 40);
    int line = 1;
    // Counts characters, not UTF-8 bytes, since it grows once per decoded character; an é takes
    // one column.
    int column = 0;
    std::size_t pos = 0;
    while (pos < source.size()) {
        const auto u = nextCodePoint(source, pos);
        if (!u) throw SourceError(line, "not valid UTF-8");
        if (*u == U'\n') {
            out += "\r\n";
            ++line;
            column = 0;
            continue;
        }
        // These tests come before fromUnicode, which would also turn the characters down but could
        // not say why.
        if (*u == U'\r') throw SourceError(line, "CR in the source (line ends are LF alone)");
        if (*u == U'\t') throw SourceError(line, "a tab (use blanks)");
        if (*u < 32 || *u == 127) throw SourceError(line, "control character " + codePointName(*u));
        const auto code = fromUnicode(*u);
        if (!code) throw SourceError(line, "character " + codePointName(*u) + " has no code page 437 form");
        if (++column > kMaxColumns) {
            throw SourceError(line, "line wider than " + std::to_string(kMaxColumns) + " characters");
        }
        out += static_cast<char>(*code);
    }
    if (column != 0) out += "\r\n";  // a last line without its LF still ends with CR LF
    return out;
}

std::string headline(const CatalogueItem& item) {
    std::string shown(item.title);
    // Positions count from 1, so position 1 changes shown[0]; a 0 or a position past the title's
    // end is skipped.
    for (const auto p : item.quotePositions) {
        if (p != 0 && p <= shown.size()) shown[p - 1] = '"';
    }
    return shown;
}

std::string releaseDocument(const CatalogueItem& item, std::string_view source) {
    const std::string title = headline(item);
    // Without an LF, find gives npos and substr takes the whole source as the first line.
    const auto firstLine = source.substr(0, source.find('\n'));
    if (firstLine == title) throw SourceError(1, "the source repeats the headline, which the writer adds");
    // The title is added as it stands, outside encodeDocument, so line numbers in a SourceError
    // count from the source's own first line.
    return title + "\r\n" + encodeDocument(source);
}

}  // namespace qzv::kit
