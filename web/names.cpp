// Download names and the text of copied releases.
#include "names.hpp"

#include "vocabulary/cp437.hpp"

#include <array>
#include <cctype>

namespace qzvweb::names {

namespace {

constexpr char kCtrlZ = 0x1a;
// This limit counts bytes, while kMaxHeadline below counts characters.
constexpr std::size_t kMaxNameBytes = 150;
constexpr std::size_t kMaxHeadline = 100;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The length of the UTF-8 character that starts with `lead`.
std::size_t charLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xf0) return 4;
    if (lead >= 0xe0) return 3;
    // A stray continuation byte (0x80 to 0xbf) counts as one, so a loop that steps by this length
    // still moves forward on text that is not valid UTF-8.
    return lead >= 0xc0 ? 2 : 1;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
    std::size_t from = 0;
    while (from < s.size() && (s[from] == ' ' || s[from] == '.')) ++from;
    return s.substr(from);
}

bool reservedOnWindows(std::string_view stem) {
    std::string upper;
    // Only the part before the first dot is compared, in capitals: "nul.txt" is tested as "NUL"
    // and so is reserved too.
    for (char c : stem.substr(0, stem.find('.'))) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::array<std::string_view, 4> fixed = {"CON", "PRN", "AUX", "NUL"};
    for (auto f : fixed)
        if (upper == f) return true;
    // COM1 to COM9 and LPT1 to LPT9 match; "COM0" fails on the digit and "COM10" on the length.
    return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) && upper[3] >= '1' &&
           upper[3] <= '9';
}

// `text` with each byte but ASCII letters, digits and those of `kept` as
// %XX.
std::string percentEncoded(std::string_view text, std::string_view kept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || kept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first: byte 0xE9 becomes %E9.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string releaseText(std::string_view cp437) {
    std::string out;
    // Code page 437's upper half takes two or three bytes a character in UTF-8, so an eighth is
    // added as a first guess; the string still grows when that is too little.
    out.reserve(cp437.size() + cp437.size() / 8);
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        const char c = cp437[i];
        if (c == kCtrlZ) break;
        if (c == '\r') {
            out += '\n';
            // Skips the LF of a CR LF pair, which would otherwise give a second line end.
            if (i + 1 < cp437.size() && cp437[i + 1] == '\n') ++i;
        } else if (c == '\n' || c == '\t' || c == '\f') {
            out += c;
        } else {
            out += qzv::cp437::utf8(static_cast<unsigned char>(c));
        }
    }
    return out;
}

std::string headline(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        // On the last line `end` is npos, and substr then takes all that is left.
        std::string_view line = text.substr(0, end);
        while (!line.empty() && (isBlank(line.front()) || line.front() == '\f')) line.remove_prefix(1);
        while (!line.empty() && (isBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty()) {
            std::string out;
            std::size_t chars = 0;
            // The loop counts characters while `i` moves by bytes, so 100 characters may be up to
            // 400 bytes. A character cut short at the line's end is no trouble: substr stops at
            // the end, and `i` passing the size ends the loop.
            for (std::size_t i = 0; i < line.size() && chars < kMaxHeadline; ++chars) {
                const std::size_t n = charLength(static_cast<unsigned char>(line[i]));
                out.append(line.substr(i, n));
                i += n;
            }
            return out;
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return {};
}

std::string safeName(std::string_view raw, std::string_view fallback) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        const std::size_t n = charLength(c);
        if (c >= 0x80) {
            // A character that does not fit ends the name here, so it is never split.
            if (out.size() + n > kMaxNameBytes) break;
            out.append(raw.substr(i, n));
            i += n;
            continue;
        }
        // The index moves on before the switch, so that the `continue` cases in it go to the next
        // byte; the default case therefore reads at i - 1.
        ++i;
        std::string_view piece;
        switch (c) {
            case '/': case '\\': case '|': piece = "-"; break;
            case ':': piece = " -"; break;
            case '"': piece = "'"; break;
            case '?': case '*': case '<': case '>': continue;
            case '\t': piece = " "; break;
            default:
                if (c < 0x20 || c == 0x7f) continue;
                piece = std::string_view(raw).substr(i - 1, 1);
        }
        for (char p : piece) {
            // Blanks are dropped at the start and after another blank, those that a replacement
            // brings included: both "a: b" and "a : b" become "a - b".
            if (p == ' ' && (out.empty() || out.back() == ' ')) continue;
            // This leaves the inner loop only; the outer one walks on, but with 150 bytes in `out`
            // nothing more is added.
            if (out.size() + 1 > kMaxNameBytes) break;
            out += p;
        }
    }
    out = trimmed(std::move(out));
    // A name of dots and blanks alone ends up here. The fallback is returned unchecked, so the
    // caller must pass one that is already a good file name.
    if (out.empty()) return std::string(fallback);
    if (reservedOnWindows(out)) out.insert(out.begin(), '_');
    return out;
}

std::string fileName(std::string_view member, std::string_view title, std::string_view ext) {
    // The cleaned member name serves twice: as the front of the whole name and as the fallback for
    // it.
    std::string m = safeName(member, "file");
    // The extension stays whole: the rest is cut to make room for it.
    std::string whole = title.empty() ? m : safeName(m + " - " + std::string(title), m);
    // `ext` must not be longer than 150 bytes, since this subtraction is unsigned.
    const std::size_t room = kMaxNameBytes - ext.size();
    if (whole.size() > room) {
        // whole[cut] is the first byte to go; while it is a continuation byte the cut moves back
        // to the character's start. With ".txt" the room is 146, and if byte 146 is the second of
        // a two-byte character, the cut falls to 145 and the character goes whole.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(whole[cut]) & 0xc0) == 0x80) --cut;
        // The cut may leave a blank or a dot at the end, so the name is trimmed again.
        whole = trimmed(whole.substr(0, cut));
    }
    return whole + std::string(ext);
}

std::string contentDisposition(std::string_view name) {
    std::string plain;
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const std::size_t n = charLength(c);
        // A whole non-ASCII character becomes one "_", as `i` moves by its full length. A double
        // quote or a backslash would end or escape the quoted string, so these are replaced too.
        plain += c < 0x80 && c >= 0x20 && c != '"' && c != '\\' ? static_cast<char>(c) : '_';
        i += n;
    }
    // RFC 5987's attr-char: letters, digits and !#$&+-.^_`|~ stand as they are.
    const std::string encoded = percentEncoded(name, "!#$&+-.^_`|~");
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

// A "/" in the name becomes %2F, which keeps the name within one segment.
std::string urlSegment(std::string_view name) { return percentEncoded(name, "-._~"); }

}  // namespace qzvweb::names
