// Fuzzes the extractor's handling of what it is told: its command line, the
// central directory of an archive, and the member names it takes from it. A
// member that is not refused must be safe to write as one file of the
// current directory, and its unzip pattern must match that name, and only
// names of its length that differ from it in bytes above 127.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing.hpp"
#include "options.hpp"

namespace {

using namespace qzv::pkunzip;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "pkunzip: %s\n", what.c_str());
    std::abort();
}

bool special(char c) { return c == '*' || c == '?' || c == '[' || c == ']' || c == '\\'; }

// The name as the file system would take it: up to its first NUL byte.
std::string_view asPath(const std::string& name) { return std::string_view(name.c_str()); }

void checkEntry(const Entry& e) {
    const auto why = refusal(e);
    if (why) {
        if (why->empty()) fault("a refusal without a reason");
        return;
    }
    const std::string_view path = asPath(e.name);
    if (path != e.name) fault("a NUL byte in a name taken");
    if (path.empty() || path == "." || path == "..") fault("a name taken that is no file name");
    if (path.find_first_of("/\\") != std::string_view::npos) fault("a name taken with a folder part");
    if (e.type != '-' || e.encrypted || e.size > kMaxMemberBytes) fault("a member taken that must be refused");

    // The pattern: every special character escaped, a byte above 127 a '?',
    // the literal text the name.
    const std::string pattern = unzipPattern(e.name);
    if (pattern.starts_with('-')) fault("a pattern unzip would take for an option");
    std::string literal;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            if (++i == pattern.size()) fault("a pattern ending in a lone backslash");
            literal += pattern[i];
        } else if (pattern[i] == '?') {
            if (literal.size() >= e.name.size() || static_cast<unsigned char>(e.name[literal.size()]) < 128)
                fault("a wildcard in the pattern of " + e.name + " where its byte is ASCII");
            literal += e.name[literal.size()];
        } else if (special(pattern[i])) {
            fault("an unescaped wildcard in the pattern of " + e.name);
        } else {
            literal += pattern[i];
        }
    }
    if (literal != e.name) fault("the pattern does not stand for the name");
    if (!matchesPattern(pattern, e.name)) fault("the pattern does not match its own name");
}

// A local header found to agree begins with its signature and holds the
// directory's name, in the bytes of the archive `text`.
void checkAgreeingHeader(const Entry& e, std::string_view text) {
    if (e.localOffset > text.size() || text.size() - e.localOffset < 30 + e.name.size())
        fault("a local header taken that lies outside the archive");
    const std::string_view head = text.substr(static_cast<std::size_t>(e.localOffset), 30 + e.name.size());
    if (head.substr(0, 4) != "PK\x03\x04") fault("a local header taken without its signature");
    if (head.substr(30) != e.name) fault("a local header taken with another name than the directory's");
}

// The command line as the usage line has it, read slowly.
struct Expected {
    bool ok = false;
    Command cmd;
};

Expected expectedCommand(const std::vector<std::string>& args) {
    Expected x;
    bool c = false, m = false, p = false, options = true, archive = false;
    for (const std::string& a : args) {
        if (options && a == "--") {
            options = false;
            continue;
        }
        if (options && a.size() > 1 && a[0] == '-') {
            for (char l : a.substr(1)) {
                if (l == 'c' || l == 'C') c = true;
                else if (l == 'm' || l == 'M') m = true;
                else if (l == 'p' || l == 'P') p = true;
                else return x;  // an unknown option
            }
            continue;
        }
        if (!archive) x.cmd.archive = a;
        else x.cmd.members.push_back(a);
        archive = true;
    }
    if (x.cmd.archive.empty()) return x;
    if (p && (c || m)) return x;
    if (m && !c) return x;
    x.cmd.mode = p ? Mode::Print : !c ? Mode::Extract : m ? Mode::Paged : Mode::Console;
    x.ok = true;
    return x;
}

void checkCommand(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>("pkunzip")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::string error;
    const auto cmd = parseCommand(static_cast<int>(args.size() + 1), argv.data(), error);
    const Expected want = expectedCommand(args);
    if (cmd.has_value() != want.ok) fault("the command line is taken when it should not be, or not when it should");
    if (!cmd) {
        if (error.empty()) fault("a refused command line without a message");
        for (char ch : error)
            if (static_cast<unsigned char>(ch) < 0x20) fault("a control byte in the message");
        return;
    }
    if (cmd->archive != want.cmd.archive || cmd->members != want.cmd.members || cmd->mode != want.cmd.mode)
        fault("the command line is read wrongly");
}

}  // namespace

// Input: read three ways at once: as an archive's central directory; line by
// line as member names; and, split at NUL bytes, as the extractor's arguments.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const Directory dir = parseDirectory(text);
    if (dir.status == Directory::Status::Ok) {
        if (dir.entries.size() != dir.count || dir.count > kMaxMembers) fault("a directory of another length than it says");
        const ReadAt read = [&](std::uint64_t offset, std::size_t length) {
            return offset < text.size() ? std::string(text.substr(static_cast<std::size_t>(offset), length)) : std::string();
        };
        for (const Entry& e : dir.entries) {
            checkEntry(e);
            if (!localHeaderFault(e, read)) checkAgreeingHeader(e, text);
        }
    }

    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t nl = std::min(text.find('\n', start), text.size());
        Entry e;
        e.name = std::string(text.substr(start, nl - start));
        checkEntry(e);
        start = nl + 1;
    }

    std::vector<std::string> args;
    start = 0;
    while (start < text.size() && args.size() < 64) {
        const std::size_t nul = std::min(text.find('\0', start), text.size());
        args.emplace_back(text.substr(start, nul - start));
        start = nul + 1;
    }
    checkCommand(args);
    return 0;
}
