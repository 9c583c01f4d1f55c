// Case-blind name comparison and safe display of names on the console.
#include "qzvplatform.hpp"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstring>

#include "vocabulary/cp437.hpp"

namespace qzv::platform {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::optional<std::string> pickName(const std::vector<std::string>& names,
                                    std::string_view wanted) {
    std::optional<std::string> best;
    for (const std::string& name : names) {
        if (name == wanted) return name;
        if (equalsIgnoreCase(name, wanted) && (!best || name < *best)) best = name;
    }
    return best;
}

bool localeIsUtf8() {
    static const bool utf8 = [] {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = nl_langinfo(CODESET);
        return codeset != nullptr &&
               (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }();
    return utf8;
}

std::string displayName(std::string_view name, bool utf8) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c >= 32 && c < 127) {
            out += ch;
        } else if (utf8) {
            out += cp437::utf8(c);
        } else {
            out += cp437::ascii(c);
        }
    }
    return out;
}

std::string displayName(std::string_view name) { return displayName(name, localeIsUtf8()); }

}  // namespace qzv::platform
