// The extractor's command line: the archive, the mode and the member names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qzv::pkunzip {

enum class Mode { Extract, Console, Paged, Print };

struct Command {
    Mode mode = Mode::Extract;
    std::string archive;
    std::vector<std::string> members;
};

inline constexpr const char* kUsage = "usage: pkunzip ARCHIVE [-c | -cm | -p] [--] [MEMBER...]";

// Parses argv[1] to argv[argc - 1]: option letters c, m, p in either case,
// grouped or not, anywhere before "--"; the first other word is the archive,
// the rest are member names. Nothing (and `error` worded for the user) when
// the line is not one of the accepted forms.
std::optional<Command> parseCommand(int argc, char** argv, std::string& error);

}  // namespace qzv::pkunzip
