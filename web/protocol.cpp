// What the page and the server say to each other.
#include "protocol.hpp"

#include <charconv>
#include <vector>

namespace qzvweb::protocol {

namespace {

// A decimal side of a pixel size, 1 to kMaxPixels, with nothing else in it.
std::optional<unsigned short> side(std::string_view text) {
    unsigned value = 0;
    // Five characters are enough for kMaxPixels and keep the number far inside an unsigned.
    // Leading zeros pass within that length: "00640" is 640, while "000640" is refused.
    if (text.empty() || text.size() > 5) return std::nullopt;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the check on its end is what
    // refuses "640a". The upper bound also makes the cast below lossless.
    if (err != std::errc{} || end != text.data() + text.size() || value == 0 || value > kMaxPixels) return std::nullopt;
    return static_cast<unsigned short>(value);
}

// One bad side discards both, so a caller never gets a size half given and half default.
std::optional<PixelSize> pixels(std::string_view w, std::string_view h) {
    auto x = side(w), y = side(h);
    if (!x || !y) return std::nullopt;
    return PixelSize{*x, *y};
}

}  // namespace

// Upper case is refused, so a token has a single spelling and can be compared as plain text.
bool isToken(std::string_view s) {
    return s.size() == kTokenLength && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<PixelSize> parseQueryPixels(std::string_view text) {
    // The first 'x' splits. In "640x400x2" the height becomes "400x2", which side() refuses.
    auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    return pixels(text.substr(0, x), text.substr(x + 1));
}

VisitorText parseVisitorText(std::string_view text) {
    // "px W H", single spaces.
    if (text.substr(0, 3) != "px ") return {};
    text.remove_prefix(3);
    auto space = text.find(' ');
    // Any further space stays in the height and fails there, so "px 640 400 " gives no size.
    if (space == std::string_view::npos) return {};
    return {pixels(text.substr(0, space), text.substr(space + 1))};
}

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // Without the cast, where char is signed, the bytes of UTF-8 text from 0x80 up would be
        // negative and be dropped as control bytes.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string startMessage(bool printing) {
    return "{\"t\":\"" + std::string(kind::kStart) + "\"" + (printing ? "" : ",\"print\":false") + "}";
}

std::string fileMessage(std::string_view fileKind, std::string_view name, std::string_view url, std::string_view title,
                        std::string_view originalName, std::string_view originalUrl) {
    std::string out = "{\"t\":\"" + std::string(kind::kFile) + "\",\"kind\":" + jsonString(fileKind) + ",\"name\":" +
                      jsonString(name) + ",\"url\":" + jsonString(url);
    if (!title.empty()) out += ",\"title\":" + jsonString(title);
    // The URL alone decides: an original name given without one is left out.
    if (!originalUrl.empty())
        out += ",\"original\":{\"name\":" + jsonString(originalName) + ",\"url\":" + jsonString(originalUrl) + "}";
    return out + "}";
}

std::string endMessage(std::string_view why, long keepSeconds) {
    std::string out = "{\"t\":\"" + std::string(kind::kEnd) + "\",\"why\":" + jsonString(why);
    // Zero is still written, as "keep":0.
    if (keepSeconds >= 0) out += ",\"keep\":" + std::to_string(keepSeconds);
    return out + "}";
}

std::string fullMessage(std::string_view why) { return "{\"t\":\"" + std::string(kind::kFull) + "\",\"why\":" + jsonString(why) + "}"; }

std::string busyMessage(int sessions) {
    return "{\"t\":\"" + std::string(kind::kBusy) + "\",\"sessions\":" + std::to_string(sessions) + "}";
}

bool hasRepeatedField(std::string_view query) {
    std::vector<std::string_view> names;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto part = query.substr(0, amp);
        // A field without '=' counts by its whole text, so "t&t=1" repeats t. Empty fields count
        // too: "a=1&&&b=2" holds two with an empty name and is reported as repeated.
        const auto name = part.substr(0, part.find('='));
        for (auto seen : names)
            if (seen == name) return true;
        names.push_back(name);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return false;
}

std::string queryValue(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        auto amp = query.find('&');
        auto part = query.substr(0, amp);
        // The '=' must follow the key at once, so "token=1" does not answer for "t". The size test
        // comes first to keep the index in range. Values are returned as written, with no
        // percent-decoding, and a missing field looks the same as an empty one.
        if (part.size() > key.size() && part.substr(0, key.size()) == key && part[key.size()] == '=')
            return std::string(part.substr(key.size() + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

}  // namespace qzvweb::protocol
