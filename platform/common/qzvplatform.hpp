// What the stand-ins (doscmd, pkunzip, slide) share: finding a program,
// running it as a child with the terminal's signals handled, and showing file
// and member names safely on the console.
//
// Nothing here ever hands a line or a name to a shell: programs are found by
// name in known directories and started with posix_spawn and an argv.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzv::platform {

// ---- Names ---------------------------------------------------------------

// True when `a` and `b` are equal with ASCII letters compared case-blind,
// as names on a FAT diskette are.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Of `names`, the one that equals `wanted` case-blind: the exact match if
// there is one, else the first in byte order. Empty when none matches.
std::optional<std::string> pickName(const std::vector<std::string>& names,
                                    std::string_view wanted);

// ---- Program lookup ------------------------------------------------------

// The directories searched for programs, in order: the folder of the running
// executable (executableDirectory() of the vocabulary), then the
// absolute entries of PATH (confstr's default path when PATH is unset).
// Empty and relative entries are dropped (they would mean the current
// directory), and so is any entry that is the current directory itself, so a
// file on the diskette can never take the place of a tool.
std::vector<std::string> programDirectories();

// The full path of the program `name`: in each of programDirectories() in
// turn, the entries that equal `name` case-blind and are executable regular
// files (symbolic links to one count); among them pickName's choice. Empty
// when `name` is empty, ".", "..", holds '/' or NUL, or is found nowhere.
std::optional<std::string> findProgram(std::string_view name);

// ---- Running a child -----------------------------------------------------

// One descriptor of the child: `childFd` becomes a copy of the parent's
// `parentFd` (dup2 in the child; the parent's descriptor is left open).
struct Redirect {
    int childFd;
    int parentFd;
};

struct SpawnOptions {
    std::vector<Redirect> redirects;     // descriptors 0, 1, 2 unless redirected are inherited
    std::vector<std::string> unsetEnv;   // variables removed from the child's environment
};

// Called before the process dies by a signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT), from
// a signal handler or from waitChild: restore the terminal if the program
// changed it, remove a temporary file. It must be async-signal-safe.
using CleanupHook = void (*)();

// Installs the handlers of SIGTERM, SIGHUP, SIGINT and SIGQUIT (once; a later
// call only replaces the hook). While a child is being waited for, SIGTERM,
// SIGHUP and SIGQUIT are passed on to each child and remembered; SIGINT is
// left to them (the terminal sends it to the whole foreground group). At any
// other time the signal is passed on to every child, they are reaped, the
// hook runs and the process dies by the signal at once, SIGQUIT too without
// a core file. The soft core-file limit is set to 0, so that no
// child either drops a core file into the kit or onto a drive. spawnChild
// calls this with no hook if the program has not.
void installSignalHandling(CleanupHook hook = nullptr);

// Starts `path` with `argv` (argv[0] included) and the current environment
// less `options.unsetEnv`; in the child every signal is at its default and
// none is blocked. Returns the child's pid, or -1 with errno set (posix_spawn
// reports a failed exec too: ENOENT, EACCES, ENOEXEC, ...).
pid_t spawnChild(const std::string& path, const std::vector<std::string>& argv,
                 const SpawnOptions& options = {});

// Waits until child `pid` ends and returns its wait status (for WIFEXITED
// and friends). If SIGTERM, SIGHUP or SIGQUIT came while waiting and no other child is
// left, runs the hook and dies by that signal instead of returning.
int waitChild(pid_t pid);

// The exit status a stand-in should end with after a child's wait status:
// the child's own exit status; if the child died by a signal, this process
// dies by the same signal (no core file of its own) and does not return.
int exitStatusOf(int waitStatus);

// Dies by signal `sig`: its default action, unblocked, no core file.
[[noreturn]] void dieBySignal(int sig);

// ---- Showing names -------------------------------------------------------

// True when the locale's character set (LC_CTYPE from the environment,
// read once) is UTF-8.
bool localeIsUtf8();

// `name` as it may be shown on the console: printable ASCII as it is, every
// other byte (controls, DEL, codes above 127) as its code page 437 glyph,
// in UTF-8 when `utf8` is true, else as an ASCII look-alike. No control
// byte ever comes through.
std::string displayName(std::string_view name, bool utf8);

// displayName for the console's locale.
std::string displayName(std::string_view name);

}  // namespace qzv::platform
