// Code page 437 documents made into terminal rows and printer text.
#include "text.hpp"

#include "vocabulary/cp437.hpp"

namespace qzv::pkunzip {
namespace {

// Bytes become glyphs that are gathered per row and handed to callbacks, or UTF-8 returned
// directly for the printer. RowBuilder keeps its column and line state between feeds, so a
// document may be split anywhere; finish() must follow the last feed to end an open row. Both ways
// stop for good at Ctrl-Z.
constexpr char kCtrlZ = 0x1A;
constexpr int kTabStop = 8;

}  // namespace

RowBuilder::RowBuilder(const Glyphs& glyphs, int width, std::function<void(std::string_view)> text,
                       std::function<void()> rowEnd, std::function<void()> rowBegin)
    : table_(&glyphs), width_(width), text_(std::move(text)), rowEnd_(std::move(rowEnd)), rowBegin_(std::move(rowBegin)) {}

void RowBuilder::beginRow() {
    begun_ = true;
    if (rowBegin_) rowBegin_();
}

void RowBuilder::put(std::string_view g) {
    // Wraps only when another glyph comes: at width 80, a line of exactly 80 glyphs and its CR LF
    // make one row, not two.
    if (width_ > 0 && column_ >= width_) endRow();
    if (!begun_) beginRow();
    glyphs_ += g;
    ++column_;
    open_ = true;
}

void RowBuilder::endRow() {
    // True for an empty line, where no put() has begun the row.
    if (!begun_) beginRow();
    begun_ = false;
    if (!glyphs_.empty()) text_(glyphs_);
    glyphs_.clear();
    rowEnd_();
    column_ = 0;
}

void RowBuilder::feed(std::string_view bytes) {
    for (const char ch : bytes) {
        if (ended_) break;
        const auto c = static_cast<unsigned char>(ch);
        // afterCr_ outlives the call, so a CR ending one piece and an LF opening the next still
        // end one line.
        const bool crLf = afterCr_ && c == '\n';
        afterCr_ = c == '\r';
        if (crLf) continue;
        if (ch == kCtrlZ) {
            ended_ = true;
        } else if (c == '\r' || c == '\n') {
            endRow();
            open_ = false;
        } else if (c == '\t') {
            // At least one space: from column 8 a Tab goes to 16. It stops at the right edge
            // instead of wrapping.
            do put(" ");
            while (column_ % kTabStop != 0 && (width_ == 0 || column_ < width_));
        } else {
            put((*table_)[c]);
        }
    }
    // Hands on an unfinished row's piece; column_ stays, so the next feed continues that row.
    if (!glyphs_.empty()) text_(glyphs_);
    glyphs_.clear();
}

void RowBuilder::finish() {
    if (open_) endRow();
    open_ = false;
}

std::vector<std::string> documentRows(std::string_view doc, const Glyphs& glyphs, int width) {
    // Each row end opens a new string, so the last is always surplus and is popped; an empty
    // document gives no rows.
    std::vector<std::string> rows(1);
    RowBuilder b(glyphs, width, [&](std::string_view t) { rows.back() += t; }, [&] { rows.emplace_back(); });
    b.feed(doc);
    b.finish();
    rows.pop_back();
    return rows;
}

std::string PrintText::feed(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        if (ch == kCtrlZ) ended_ = true;
        if (ended_) break;
        if (ch == '\r' || ch == '\n' || ch == '\t' || ch == '\f')
            out += ch;
        else
            out += cp437::utf8(static_cast<unsigned char>(ch));
    }
    return out;
}

std::string printText(std::string_view doc) { return PrintText().feed(doc); }

}  // namespace qzv::pkunzip
