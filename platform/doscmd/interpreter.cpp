// The interpreter: dispatch of one command line to a built-in or a program.
#include "interpreter.hpp"

#include <unistd.h>

#include <cerrno>

#include "line.hpp"
#include "qzvplatform.hpp"
#include "vocabulary/descriptors.hpp"

namespace qzv::doscmd {
namespace {

constexpr std::string_view kBadCommand = "Bad command or file name";

// Runs program `word` with `args`; its exit status (or death by its signal).
int runProgram(const std::string& word, const std::vector<std::string>& args) {
    // A word with a path or drive in it is never run: only bare names are looked up.
    const bool bare = word.find_first_of("/\\:") == std::string::npos;
    const auto path = bare ? platform::findProgram(word) : std::nullopt;
    if (!path) {
        say(kBadCommand);
        return 127;
    }
    std::vector<std::string> argv{path->substr(path->rfind('/') + 1)};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = platform::spawnChild(*path, argv);
    if (pid < 0) {
        say(kBadCommand);
        return 126;
    }
    return platform::exitStatusOf(platform::waitChild(pid));
}

}  // namespace

void say(std::string_view text) {
    std::string out(text);
    out += '\n';
    writeAll(STDOUT_FILENO, out);  // a closed output takes the message away unseen
}

int runLine(std::string_view line) {
    std::vector<std::string> words = splitLine(line);
    if (words.empty()) return 0;
    const std::string word = words.front();
    words.erase(words.begin());
    if (platform::equalsIgnoreCase(word, "COPY")) return copyCommand(words);
    if (platform::equalsIgnoreCase(word, "DEL") || platform::equalsIgnoreCase(word, "ERASE")) {
        return delCommand(words);
    }
    return runProgram(word, words);
}

}  // namespace qzv::doscmd
