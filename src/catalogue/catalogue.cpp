// The catalogue's look-ups and the title display; the table is in table.hpp.
#include "catalogue/catalogue.hpp"

#include "console/console.hpp"
#include "furniture/boxes.hpp"

namespace qzv {
namespace {

// Indexed by row - 5, so row 5 is A and row 13 is Z. No letter repeats, so a key matches at most
// one row.
constexpr std::array<char, 16> kRowLetters = {'A', 'D', 'F', 'G', 'I', 'J', 'K', 'L',
                                              'Z', 'M', 'N', 'S', 'U', 'V', 'W', 'Y'};

// Positions count from 1, so a zero in the first slot can only mean no quotation marks.
constexpr bool hasQuotes(const CatalogueItem& item) { return item.quotePositions[0] != 0; }

// Where each page's items begin in the table.
constexpr std::array<std::size_t, kPages + 1> pageStarts() {
    std::array<std::size_t, kPages + 1> starts{};
    std::size_t i = 0;
    for (int page = 1; page <= kPages; ++page) {
        starts[page - 1] = i;
        while (i < Catalogue.size() && Catalogue[i].page == page) ++i;
    }
    // One entry past the last page, so every page's length is the next start minus its own. The
    // starts come to 0, 14, 29, 43, 59, 65.
    starts[kPages] = i;
    return starts;
}
constexpr auto kPageStarts = pageStarts();

// The invariants of the table, checked by the compiler.
constexpr bool tableIsSound() {
    constexpr std::array<std::size_t, kPages> perPage = {14, 15, 14, 16, 6};
    for (int page = 1; page <= kPages; ++page)
        if (kPageStarts[page] - kPageStarts[page - 1] != perPage[page - 1]) return false;
    // The scan stops at the first item out of page order, which would leave this end short of the
    // table.
    if (kPageStarts[kPages] != Catalogue.size()) return false;
    for (std::size_t i = 0; i < Catalogue.size(); ++i) {
        const CatalogueItem& item = Catalogue[i];
        // The row range is tested first because it bounds the index into the letters.
        if (item.row < 5 || item.row > 20 || item.letter != kRowLetters[item.row - 5]) return false;
        if (i > 0 && Catalogue[i - 1].page == item.page && Catalogue[i - 1].row >= item.row) return false;
        const std::string_view t = item.title;
        if (t.size() < 11 || t.size() > 63 || t.front() == ' ' || t.back() == ' ') return false;
        for (char ch : t)
            if (ch < 32 || ch > 126 || ch == '"') return false;
        if (hasQuotes(item)) {
            const auto [a, b] = item.quotePositions;
            // b is held within the title before t[b - 1] is read; b - a > 1 keeps at least one
            // character between the marks.
            if (!(a < b && b <= t.size() && t[a - 1] == ' ' && t[b - 1] == ' ' && b - a > 1)) return false;
        } else if (item.quotePositions[1] != 0) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j)
            if (Catalogue[j].member == item.member) return false;
    }
    return true;
}
static_assert(tableIsSound(), "the catalogue table breaks one of its invariants");

}  // namespace

std::span<const CatalogueItem> itemsOnPage(int page) {
    // Any other page gives an empty span, so findItem finds nothing and showTitles writes nothing.
    if (page < 1 || page > kPages) return {};
    return std::span(Catalogue).subspan(kPageStarts[page - 1], kPageStarts[page] - kPageStarts[page - 1]);
}

// Null when no item of the page has the letter, as for L on page 1.
const CatalogueItem* findItem(int page, char key) {
    const char upper = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
    for (const CatalogueItem& item : itemsOnPage(page))
        if (item.letter == upper) return &item;
    return nullptr;
}

char rowLetter(int row) { return row >= 5 && row <= 20 ? kRowLetters[row - 5] : '\0'; }

void showTitles(Console& console, int page) {
    for (const CatalogueItem& item : itemsOnPage(page)) {
        console.writeAt(item.row, 14, item.title);
        // The marks go over the title's blanks, so the title must be written first. Position 1 is
        // column 14, hence 13 + p: position 38 lands in column 51.
        if (hasQuotes(item))
            for (std::uint8_t p : item.quotePositions) console.writeAt(item.row, 13 + p, Boxes.quoteMark);
    }
}

}  // namespace qzv
