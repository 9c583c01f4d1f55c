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
LineEnd runProgram(const std::string& word, const std::vector<std::string>& args) {
    // A word with a path or drive in it is never run: only bare names are looked up.
    const bool bare = word.find_first_of("/\\:") == std::string::npos;
    const auto path = bare ? platform::findProgram(word) : std::nullopt;
    if (!path) {
        say(kBadCommand);
        return {127, true};
    }
    std::vector<std::string> argv{path->substr(path->rfind('/') + 1)};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = platform::spawnChild(*path, argv);
    if (pid < 0) {
        say(kBadCommand);
        return {126, true};
    }
    return {platform::exitStatusOf(platform::waitChild(pid)), false};
}

}  // namespace

void say(std::string_view text) {
    std::string out(text);
    out += '\n';
    writeAll(STDOUT_FILENO, out);  // a closed output takes the message away unseen
}

LineEnd runLine(std::string_view line) {
    std::vector<std::string> words = splitLine(line);
    if (words.empty()) return {};
    const std::string word = words.front();
    words.erase(words.begin());
    if (platform::equalsIgnoreCase(word, "COPY")) {
        const int status = copyCommand(words);
        return {status, status != 0};
    }
    if (platform::equalsIgnoreCase(word, "DEL") || platform::equalsIgnoreCase(word, "ERASE")) {
        bool nothingMatched = false;
        const int status = delCommand(words, &nothingMatched);
        return {status, status != 0 && !nothingMatched};
    }
    return runProgram(word, words);
}

}  // namespace qzv::doscmd
