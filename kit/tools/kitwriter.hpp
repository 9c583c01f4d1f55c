// The demo kit's writer: turns the kit's UTF-8 sources into the documents of
// the archive "prod", in code page 437 with CR LF line ends.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "catalogue/catalogue.hpp"

namespace qzv::kit {

// The widest line a document may hold: an 80th character would make the PC's
// screen wrap and show an empty line after it.
inline constexpr int kMaxColumns = 79;

// A fault in a source text, at a 1-based line (0 when it concerns the whole text).
class SourceError : public std::runtime_error {
public:
    SourceError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// The code page 437 code of Unicode character `u`, or none. Only the codes a
// document may hold have one: printable ASCII and the codes 128 to 255.
std::optional<std::uint8_t> fromUnicode(char32_t u);

// Converts `source` (UTF-8, LF line ends) to code page 437 with a CR LF after
// every line; throws SourceError for bad UTF-8, a CR, a tab or other control
// character, a character without a code page 437 form, a line wider than
// kMaxColumns, or an empty text.
std::string encodeDocument(std::string_view source);

// The headline of a release: its catalogue title with a quotation mark over
// each blank that its quote positions name.
std::string headline(const CatalogueItem& item);

// A release member: its headline, CR LF, then the encoded source; a source
// that begins with the headline itself is refused.
std::string releaseDocument(const CatalogueItem& item, std::string_view source);

}  // namespace qzv::kit
