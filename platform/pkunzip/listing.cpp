// Parsing unzip's member listing and judging each member before extraction.
#include "listing.hpp"

#include <array>
#include <cctype>
#include <charconv>

namespace qzv::pkunzip {
namespace {

// Splits off the next blank-separated word of `rest`.
std::string_view nextWord(std::string_view& rest) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const auto end = rest.find(' ');
    const auto word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return word;
}

std::optional<Entry> parseLine(std::string_view line) {
    // mode version host size kind method date time name
    std::array<std::string_view, 8> w;
    std::string_view rest = line;
    for (auto& word : w) {
        word = nextWord(rest);
        if (word.empty()) return std::nullopt;
    }
    if (rest.size() < 2 || rest[0] != ' ') return std::nullopt;
    Entry e;
    e.name = std::string(rest.substr(1));
    e.type = w[0][0];
    if (w[4].size() != 2) return std::nullopt;
    e.encrypted = std::isupper(static_cast<unsigned char>(w[4][0])) != 0;
    const auto [end, err] = std::from_chars(w[3].data(), w[3].data() + w[3].size(), e.size);
    if (err != std::errc{} || end != w[3].data() + w[3].size()) return std::nullopt;
    e.method = std::string(w[5]);
    return e;
}

}  // namespace

std::optional<std::vector<Entry>> parseListing(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    }
    // "Archive: ...", "Zip file size: ..., number of entries: N", the
    // members, and a closing line of totals.
    if (lines.size() < 2 || !lines[0].starts_with("Archive:") || !lines[1].starts_with("Zip file size:"))
        return std::nullopt;
    std::vector<Entry> entries;
    if (lines.size() >= 3 && lines[2].starts_with("Empty zipfile")) return entries;
    if (lines.size() < 3) return std::nullopt;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        auto e = parseLine(lines[i]);
        if (!e) return std::nullopt;
        entries.push_back(std::move(*e));
    }
    return entries;
}

std::string methodName(std::string_view m) {
    if (m.starts_with("re:")) return "Reduce";
    if (m.starts_with("i4:") || m.starts_with("i8:")) return "Implode";
    if (m.starts_with("def")) return "Deflate";
    if (m == "stor") return "Store";
    if (m == "shrk") return "Shrink";
    if (m == "tokn") return "Tokenize";
    if (m == "dfl64" || m == "df64") return "Deflate64";
    if (m == "bzp2") return "BZip2";
    if (m == "lzma") return "LZMA";
    if (m == "ppmd") return "PPMd";
    if (m == "wavp") return "WavPack";
    return std::string(m);
}

std::optional<std::string> refusal(const Entry& e) {
    if (e.type == 'l') return "is a symbolic link";
    if (e.type == 'd' || e.name.ends_with('/')) return "is a directory";
    if (e.type != '-') return "is not a plain file";
    // A NUL byte would cut the name short when it is used as a path.
    if (e.name.empty() || e.name == "." || e.name == ".." || e.name.find('\0') != std::string::npos)
        return "has no usable name";
    if (e.name.find_first_of("/\\") != std::string::npos) return "names a folder or path";
    if (e.encrypted) return "is encrypted";
    if (e.size > kMaxMemberBytes) return "is larger than 16 MiB";
    return std::nullopt;
}

std::string unzipPattern(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\' || (c == '-' && i == 0)) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace qzv::pkunzip
