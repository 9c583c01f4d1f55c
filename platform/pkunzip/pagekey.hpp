// The one key the pager takes at each stop, read from standard input without
// taking any byte behind it.
#pragma once

#include <string_view>

namespace qzv::pkunzip {

// What a key at a page stop means.
enum class PageKey {
    Next,  // Space or any other key: the next page
    Stop,  // Esc, Q or Ctrl-C: stop showing the document
    End,   // no more keys: the rest is shown without stops
};

// Whether `seq`, which starts with Esc, is a whole key: a lone Esc is not
// yet (more may follow); Esc and one byte is whole unless the byte opens a
// CSI (`[`), SS3 (`O`) or another Esc; a CSI ends at its final byte
// (0x40 to 0x7E, or rxvt's `$`), the Linux console's `Esc [ [ x` after x.
bool escapeComplete(std::string_view seq);

// What the key `seq` (one byte, or a whole escape sequence) means.
PageKey meaning(std::string_view seq);

// How long the rest of an escape sequence may take to arrive, in ms.
inline constexpr int kEscapeTimeMs = 50;

// Reads one key from `fd`: one byte when it is not a terminal; on a terminal
// the whole escape sequence of a key (bytes arriving within the escape
// time), so that none of it is left for the next reader. End of input or a
// read error gives PageKey::End.
PageKey readPageKey(int fd, bool terminal);

}  // namespace qzv::pkunzip
