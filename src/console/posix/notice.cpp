// The notice shown in place of the screens on a terminal too small for them.
#include "console/posix/notice.hpp"

#include <algorithm>
#include <string_view>

namespace qzv {
namespace {

// `text` in lines of at most `width` characters, broken between words; a
// word longer than a line is broken where the line ends.
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() <= width) {
            line += ' ';
            line += word;
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        while (word.size() > width) {
            lines.emplace_back(word.substr(0, width));
            word.remove_prefix(width);
        }
        line = word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace

std::vector<std::string> smallTerminalNotice(int columns, int rows, int neededColumns, int neededRows) {
    const std::string size = std::to_string(neededColumns) + " x " + std::to_string(neededRows);
    const std::string forms[] = {
        "QZV needs a terminal of at least " + size + ".",
        "At least " + size + ".",
        std::to_string(neededColumns) + "x" + std::to_string(neededRows),
    };
    // The last column stays free: a character there makes some terminals
    // scroll on the bottom row.
    if (columns < 2 || rows < 1) return {};
    const std::size_t width = static_cast<std::size_t>(columns) - 1;
    const std::size_t height = static_cast<std::size_t>(rows);
    std::vector<std::string> lines;
    for (const std::string& form : forms) {
        lines = wrap(form, width);
        if (lines.size() <= height) return lines;
    }
    lines.resize(height);
    return lines;
}

}  // namespace qzv
