// The extractor's command line: the archive, the mode and the member names.
#include "options.hpp"

#include <string_view>

#include "qzvplatform.hpp"

namespace qzv::pkunzip {

// Goes through the arguments once, gathering option letters as flags, and settles the mode only
// after the last one, so options may come before or after the archive. Repeated letters change
// nothing, and a lone "-" counts as a word, not an option.
std::optional<Command> parseCommand(int argc, char** argv, std::string& error) {
    Command cmd;
    bool c = false, m = false, p = false, haveArchive = false, options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;  // what follows are names, even if they begin with '-'
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            for (const char letter : arg.substr(1)) {
                switch (letter) {
                    case 'c': case 'C': c = true; break;
                    case 'm': case 'M': m = true; break;
                    case 'p': case 'P': p = true; break;
                    default:
                        error = "pkunzip: unknown option -" + platform::displayName(std::string_view(&letter, 1));
                        return std::nullopt;
                }
            }
        } else if (!haveArchive) {
            cmd.archive = std::string(arg);
            haveArchive = true;
        } else {
            cmd.members.emplace_back(arg);
        }
    }
    if (!haveArchive || cmd.archive.empty()) {
        error = "pkunzip: no archive named";
        return std::nullopt;
    }
    // "-cm" and "-c -m" both give Paged, while "-m" alone is refused. "-pm" fails the first test
    // because c is not set, so the choice of mode below never sees p together with another letter.
    if ((m && !c) || (p && c)) {
        error = "pkunzip: use -c, -cm or -p, one of them";
        return std::nullopt;
    }
    cmd.mode = p ? Mode::Print : c ? (m ? Mode::Paged : Mode::Console) : Mode::Extract;
    return cmd;
}

}  // namespace qzv::pkunzip
