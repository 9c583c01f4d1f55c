// The server's log: one line at a time on standard error.
#pragma once

#include <string>

namespace qzvweb {

// One line to stderr with the server's name in front, in one write so that
// lines never mix; never a key or a screen's contents.
void logLine(const std::string& text);

}  // namespace qzvweb
