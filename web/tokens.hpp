// Unguessable names: 128 random bits as 32 hexadecimal digits.
#pragma once

#include <string>

namespace qzvweb {

std::string randomToken();

}  // namespace qzvweb
