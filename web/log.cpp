// The server's log.
#include "log.hpp"

#include "vocabulary/descriptors.hpp"

namespace qzvweb {

void logLine(const std::string& text) { qzv::writeAll(2, "qzv-web: " + text + "\n"); }

}  // namespace qzvweb
