// Glyph tables for a terminal's character set: UTF-8, ASCII look-alikes for
// the graphics, the locale's own bytes for text characters.
#include "vocabulary/glyphs.hpp"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "vocabulary/cp437.hpp"

namespace qzv {
namespace {

// The one byte in which the character set of `cd` writes the glyph of code
// `c`, or 0 when it has no such byte that is printable (no control byte,
// 8-bit ones included).
char oneByteIn(iconv_t cd, std::uint8_t c) {
    const std::string_view in = cp437::utf8(c);
    char* from = const_cast<char*>(in.data());
    std::size_t fromLeft = in.size();
    char out[8];
    char* to = out;
    std::size_t toLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
    if (iconv(cd, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1) || fromLeft != 0) return 0;
    if (iconv(cd, nullptr, nullptr, &to, &toLeft) == static_cast<std::size_t>(-1)) return 0;
    if (to - out != 1) return 0;
    const auto b = static_cast<unsigned char>(out[0]);
    // C0, DEL and C1 are controls whatever the set puts there: KOI8-R has
    // box pieces and signs at 0x80-0x9F, but a terminal takes 0x9B for CSI.
    return b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F) ? 0 : out[0];
}

// Codes whose glyph is printable ASCII (the space of code 0 included).
bool isAscii(std::uint8_t c) {
    const char32_t u = cp437::toUnicode(c);
    return u >= 0x20 && u < 0x7F;
}

}  // namespace

bool isUtf8Codeset(const char* codeset) {
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void Glyphs::set(std::uint8_t c, std::string_view bytes) {
    length_[c] = static_cast<std::uint8_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes_[c][i] = bytes[i];
}

const Glyphs& Glyphs::utf8() {
    static const Glyphs table = [] {
        Glyphs g;
        g.utf8_ = true;
        for (int c = 0; c < 256; ++c) g.set(static_cast<std::uint8_t>(c), cp437::utf8(static_cast<std::uint8_t>(c)));
        return g;
    }();
    return table;
}

const Glyphs& Glyphs::ascii() {
    static const Glyphs table = [] {
        Glyphs g;
        for (int c = 0; c < 256; ++c) {
            const char a = cp437::ascii(static_cast<std::uint8_t>(c));
            g.set(static_cast<std::uint8_t>(c), std::string_view(&a, 1));
        }
        return g;
    }();
    return table;
}

Glyphs Glyphs::forCodeset(const char* codeset) {
    if (isUtf8Codeset(codeset)) return utf8();
    Glyphs g = ascii();
    if (codeset == nullptr) return g;
    const iconv_t cd = iconv_open(codeset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return g;
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        if (isAscii(c) || cp437::isGraphic(c)) continue;
        if (const char b = oneByteIn(cd, c)) g.set(c, std::string_view(&b, 1));
    }
    iconv_close(cd);
    return g;
}

Glyphs Glyphs::forLocale() {
    std::setlocale(LC_CTYPE, "");
    return forCodeset(nl_langinfo(CODESET));
}

}  // namespace qzv
