// The one key the pager takes at each stop, read from standard input without
// taking any byte behind it.
#pragma once

#include <functional>

#include "vocabulary/keys.hpp"
#include "vocabulary/terminal_guard.hpp"

namespace qzv::pkunzip {

// What a key at a page stop means.
enum class PageKey {
    Next,  // Space or any other key: the next page
    Stop,  // Esc, Q or Ctrl-C: stop showing the document
    End,   // no more keys: the rest is shown without stops
};

// What `key` means at a page stop.
PageKey meaning(Key key);

// Reads one key from `fd`: one byte when it is not a terminal; on a terminal
// the browser's key grammar decides where a key ends (an escape sequence's
// bytes arriving within kEscapeTimeMs of each other). Bytes are read one at
// a time and only while a key or an escape sequence is unfinished, so every
// sequence begun is read to its end (and dropped, when a key before it in
// the same burst stops the pager) and nothing behind it is taken. End of
// input or a read error gives PageKey::End. On a terminal, a signal noted
// meanwhile (a stop and continue, a resize) goes to `onSignal` once the
// terminal guard has acted on it.
PageKey readPageKey(int fd, bool terminal, const std::function<void(const guard::Events&)>& onSignal = {});

}  // namespace qzv::pkunzip
