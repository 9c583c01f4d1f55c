// Fuzzes the interpreter's line handling: splitting into words, file
// operands, wildcard matching (against a slow reference matcher), and the
// built-in COPY and DEL run for real over a small drive layout whose
// symbolic links and folders lead elsewhere. Nothing outside the current
// directory and the drives' directories may change, nothing may come in
// through a link, and no half-written file may stay behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter.hpp"
#include "line.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qzv::doscmd;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "doscmd: %s\n", what.c_str());
    std::abort();
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool blank(char c) { return c == ' ' || c == '\t'; }

// Whole-name match by dynamic programming: '*' any run, '?' one character,
// letters case-blind.
bool referenceGlob(std::string_view p, std::string_view n) {
    // m[i][j]: the first i pattern characters match the first j name characters.
    std::vector<std::vector<bool>> m(p.size() + 1, std::vector<bool>(n.size() + 1, false));
    m[0][0] = true;
    for (std::size_t i = 1; i <= p.size(); ++i)
        for (std::size_t j = 0; j <= n.size(); ++j) {
            if (p[i - 1] == '*') m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
            else if (j > 0) m[i][j] = m[i - 1][j - 1] && (p[i - 1] == '?' || lower(p[i - 1]) == lower(n[j - 1]));
        }
    return m[p.size()][n.size()];
}

// As DOS: "NAME.*" also takes NAME with no extension at all.
bool referenceMatch(std::string_view p, std::string_view n) {
    if (referenceGlob(p, n)) return true;
    return p.size() >= 2 && p.ends_with(".*") && n.find('.') == std::string_view::npos &&
           referenceGlob(p.substr(0, p.size() - 2), n);
}

void checkWords(std::string_view line, const std::vector<std::string>& words) {
    std::string joined, nonBlank;
    for (const auto& w : words) {
        if (w.empty()) fault("an empty word");
        for (char c : w)
            if (blank(c)) fault("a blank inside a word");
        joined += w;
    }
    for (char c : line)
        if (!blank(c)) nonBlank += c;
    if (joined != nonBlank) fault("the words are not the line's");
}

// An operand names a file in one directory, or the directory itself: never a path.
void checkOperand(std::string_view word) {
    const auto op = parseOperand(word);
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                              "0123456789_-*?") == std::string_view::npos;
    if (!op) {
        if (plain) fault("a plain name refused: " + std::string(word));
        return;
    }
    const std::string& name = op->name;
    if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos) fault("a path separator in " + name);
    if (name == "." || name.find("..") != std::string::npos) fault("a dot name: " + name);
    if (op->drive == 0) {
        if (name != word) fault("the name is not the word");
        if (name.empty()) fault("an empty name without a drive");
    } else {
        if (op->drive < 'A' || op->drive > 'Z') fault("not a drive letter");
        if (word.size() < 2 || word[1] != ':' || (word[0] != op->drive && word[0] != lower(op->drive)))
            fault("the drive is not the word's");
        if (name != word.substr(2)) fault("the name is not the word's after the drive");
    }
}

void checkMatch(std::string_view pattern, std::string_view name) {
    if (pattern.size() > 200 || name.size() > 200) return;
    if (matchesPattern(pattern, name) != referenceMatch(pattern, name))
        fault("wildcard match differs for " + std::string(pattern) + " against " + std::string(name));
    if (hasWildcard(pattern) != (pattern.find_first_of("*?") != std::string_view::npos)) fault("hasWildcard");
    if (matchesEverything(pattern) && !referenceMatch(pattern, name)) fault("matchesEverything is not everything");
}

// ---- the built-ins over a drive layout ----------------------------------

// base/cur is the current directory, base/b and base/c drives B: and C:;
// base/outside must never change. Links in cur and b lead out of them.
struct Layout {
    fs::path base;
    int home = -1;  // the fuzzer's own directory
};

Layout& layout() {
    static Layout l = [] {
        Layout x;
        // In TMPDIR: libFuzzer may end without running atexit handlers, so
        // scripts/fuzz points TMPDIR at a folder of its own that it removes.
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzv-fuzz-doscmd-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) fault("mkdtemp");
        x.base = tmpl;
        x.home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (char d = 'A'; d <= 'Z'; ++d) unsetenv((std::string("DOSDRIVE_") + d).c_str());
        setenv("DOSDRIVE_B", (x.base / "b").c_str(), 1);
        setenv("DOSDRIVE_C", (x.base / "c").c_str(), 1);
        setenv("DOSDRIVE_D", (x.base / "missing").c_str(), 1);
        // DEL's question reads standard input; DOS's messages are not wanted.
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null, 0);
        dup2(null, 1);
        std::atexit([] { std::error_code ec; fs::remove_all(layout().base, ec); });
        return x;
    }();
    return l;
}

void writeFile(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

constexpr std::string_view kSecret = "secret outside the drives";

void resetLayout(const Layout& l) {
    std::error_code ec;
    for (const char* d : {"cur", "b", "c", "outside"}) fs::remove_all(l.base / d, ec);
    for (const char* d : {"cur", "b", "c", "outside", "cur/sub", "b/sub"}) fs::create_directory(l.base / d);
    writeFile(l.base / "outside/secret", kSecret);
    writeFile(l.base / "cur/spring1", "Spring release\r\n");
    writeFile(l.base / "cur/SPRING1.TXT", "upper case\r\n");
    writeFile(l.base / "cur/a.tif", "II*");
    writeFile(l.base / "b/old", "on the diskette\r\n");
    fs::create_symlink("../outside/secret", l.base / "cur/escape");
    fs::create_symlink("../outside", l.base / "cur/out");
    fs::create_symlink("../outside/secret", l.base / "b/escape");
    fs::create_symlink("/", l.base / "c/root");
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

void checkLayout(const Layout& l, std::string_view line) {
    const std::string at = " after: " + std::string(line);
    if (entries(l.base) != std::set<std::string>{"b", "c", "cur", "outside"}) fault("the layout's top changed" + at);
    if (entries(l.base / "outside") != std::set<std::string>{"secret"}) fault("outside changed" + at);
    std::ifstream secret(l.base / "outside/secret", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(secret)), std::istreambuf_iterator<char>());
    if (text != kSecret) fault("the secret outside changed" + at);
    for (const char* d : {"cur/sub", "b/sub"})
        if (!fs::is_directory(fs::symlink_status(l.base / d)) || !fs::is_empty(l.base / d))
            fault(std::string(d) + " changed" + at);
    for (const char* d : {"cur", "b", "c"})
        for (const auto& e : fs::directory_iterator(l.base / d)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(".doscmd-")) fault("a half-written copy stayed: " + name + at);
            if (e.is_symlink()) continue;
            if (e.is_regular_file()) {
                std::ifstream f(e.path(), std::ios::binary);
                const std::string body((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
                if (body == kSecret) fault("the secret came in through a link: " + name + at);
            }
        }
}

void runBuiltin(std::string_view line, const std::vector<std::string>& words) {
    if (words.empty()) return;
    std::string first;
    for (char c : words[0]) first += lower(c);
    if (first != "copy" && first != "del" && first != "erase") return;  // never run a program
    Layout& l = layout();
    resetLayout(l);
    if (chdir((l.base / "cur").c_str()) != 0) fault("chdir");
    runLine(line);
    if (fchdir(l.home) != 0) fault("fchdir");
    checkLayout(l, line);
}

}  // namespace

// Input: one command line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> words = splitLine(line);
    checkWords(line, words);
    for (const auto& w : words) checkOperand(w);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) checkMatch(words[i], words[i + 1]);
    // The file work is slow; a DOS line holds 127 characters at most anyway.
    if (size <= 127) runBuiltin(line, words);
    return 0;
}
