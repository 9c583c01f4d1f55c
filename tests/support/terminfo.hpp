// The key sequences that the terminfo entries of common terminals list, read
// with infocmp: the sweep that every reader of the terminal's keys passes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vocabulary/keys.hpp"

extern char** environ;

namespace qzv::terminfo {

struct Capability {
    std::string name;
    std::string value;  // the bytes, terminfo escapes decoded
};

// Decodes a terminfo string value: \E \e, ^X, \\ \, \: \^, \s \n \l \r \t
// \b \f, \0 (a null, stored as 0200) and octal \NNN.
inline std::string decodeTerminfo(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '^' && i + 1 < text.size()) {
            const char x = text[++i];
            out += x == '?' ? '\x7f' : static_cast<char>(x & 0x1F);
        } else if (c == '\\' && i + 1 < text.size()) {
            const char x = text[++i];
            switch (x) {
            case 'E': case 'e': out += static_cast<char>(kEsc); break;
            case 's': out += ' '; break;
            case 'n': case 'l': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            default:
                if (x >= '0' && x <= '7') {
                    int code = 0;
                    std::size_t n = 0;
                    for (; n < 3 && i + n < text.size() && text[i + n] >= '0' && text[i + n] <= '7'; ++n) {
                        code = code * 8 + (text[i + n] - '0');
                    }
                    i += n - 1;
                    out += static_cast<char>(code == 0 ? 0200 : code);
                } else {
                    out += x;  // \\ \, \: \^ and any other escaped byte
                }
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Runs `infocmp -1 -x term` without a shell; its standard output, or a
// failure with a message that names the package to install.
inline std::string runInfocmp(const std::string& term, std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string prog = "infocmp", one = "-1", ext = "-x", name = term;
    char* argv[] = {prog.data(), one.data(), ext.data(), name.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "infocmp", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        error = std::string("cannot run infocmp (install Debian's ncurses-bin, scripts/setup): ") +
                std::strerror(rc);
        return {};
    }
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty()) {
        error = "no terminfo entry for " + term +
                " (install Debian's ncurses-term, scripts/setup installs it)";
        return {};
    }
    return output;
}

// The k... string capabilities of `infocmp -1` output whose value starts
// with Esc; kmous is left out, being only the prefix of a mouse report.
inline std::vector<Capability> escapeKeys(const std::string& listing) {
    std::vector<Capability> caps;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] != '\t') continue;  // comments, the names line
        line.erase(0, 1);
        if (!line.empty() && line.back() == ',') line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line[0] != 'k') continue;
        Capability cap{line.substr(0, eq), decodeTerminfo(line.substr(eq + 1))};
        if (cap.name == "kmous" || cap.value.empty() || cap.value[0] != static_cast<char>(kEsc)) continue;
        caps.push_back(std::move(cap));
    }
    return caps;
}

// The terminals swept, as test parameters, and their names as test names.
inline constexpr const char* kTerminals[] = {"xterm", "xterm-256color", "linux", "rxvt-unicode", "screen",
                                             "tmux", "vt220", "putty", "konsole", "gnome"};

inline std::string testName(const char* term) {
    std::string name = term;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

}  // namespace qzv::terminfo
