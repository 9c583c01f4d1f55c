// Code page 437 documents made into terminal rows and printer text.
#include "text.hpp"

#include "vocabulary/cp437.hpp"

namespace qzv::pkunzip {
namespace {

constexpr unsigned char kCtrlZ = 0x1A;
constexpr int kTabStop = 8;

std::string_view beforeCtrlZ(std::string_view doc) {
    const auto end = doc.find(static_cast<char>(kCtrlZ));
    return end == std::string_view::npos ? doc : doc.substr(0, end);
}

}  // namespace

std::vector<std::string> documentRows(std::string_view doc, const Glyphs& glyphs, int width) {
    std::vector<std::string> rows;
    std::string row;
    int column = 0;
    bool open = false;  // a line has begun that has not ended yet
    auto endRow = [&] {
        rows.push_back(std::move(row));
        row.clear();
        column = 0;
    };
    auto put = [&](std::string_view g) {
        if (width > 0 && column == width) endRow();
        row += g;
        ++column;
        open = true;
    };
    const std::string_view text = beforeCtrlZ(doc);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRow();
            open = false;
        } else if (c == '\t') {
            do put(" ");
            while (column % kTabStop != 0 && (width == 0 || column < width));
        } else {
            put(glyphs[c]);
        }
    }
    if (open) endRow();
    return rows;
}

std::string printText(std::string_view doc) {
    std::string out;
    for (const char ch : beforeCtrlZ(doc)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r' || c == '\n' || c == '\t' || c == '\f')
            out += ch;
        else
            out += cp437::utf8(c);
    }
    return out;
}

}  // namespace qzv::pkunzip
