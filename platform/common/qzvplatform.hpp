// What the stand-ins (doscmd, pkunzip, slide) share: finding a program,
// running it as a child with the terminal's signals handled, a key wait in
// raw mode over the terminal guard, the pause after a failure, and showing
// file and member names safely on the console.
//
// Nothing here ever hands a line or a name to a shell: programs are found by
// name in known directories and started with posix_spawn and an argv.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/glyphs.hpp"
#include "vocabulary/terminal_guard.hpp"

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
// a signal handler or from waitChild: remove a temporary file. It must be
// async-signal-safe. (The terminal guard gives the terminal back before it.)
using CleanupHook = void (*)();

// Installs the terminal guard and the handlers of SIGTERM, SIGHUP, SIGINT and SIGQUIT (once; a later
// call only replaces the hook). While a child is being waited for, SIGTERM,
// SIGHUP and SIGQUIT are passed on to each child and remembered; SIGINT is
// left to them (the terminal sends it to the whole foreground group). At any
// other time the signal is passed on to every child, they are reaped, the
// hook runs and the process dies by the signal at once (the guard's
// dieBySignal: the terminal given back, no core file). The guard sets the
// soft core-file limit to 0, so that no child either drops a core file into
// the kit or onto a drive. spawnChild calls this with no hook if the program
// has not.
void installSignalHandling(CleanupHook hook = nullptr);

// installSignalHandling with the hook already given, unless it is installed.
void ensureSignalHandling();

// True once SIGTERM, SIGHUP, SIGINT (or another signal installSignalHandling
// handles) has reached this process, also while a child ran: the program is
// being ended, so it must not stop to wait for the user.
bool signalReceived();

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

// ---- The terminal ------------------------------------------------------

// Raw mode of `profile` on terminal `fd` while it lives, through the
// terminal guard, with a stop from outside noted for the key wait (which
// gives the terminal back, stops, and takes it again on continuing). The
// mode found is given back (TCSADRAIN, so keys typed ahead stay) when it
// goes, and before the process dies by a signal. Nothing when `fd` is no
// terminal. One at a time.
class RawMode {
public:
    RawMode(int fd, guard::Profile profile);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

private:
    bool active_ = false;
};

// For a program ending with a failure it has described: when standard input
// and output are both a terminal, "Press any key to continue . . ." and one
// key (typed ahead or not; nothing is flushed) in raw mode; after a stop and
// a continue the prompt is shown again and still takes one key. Nothing at all,
// no prompt and no byte read, when either is no terminal or once
// signalReceived().
void pauseAfterFailure();

// ---- Showing names -------------------------------------------------------

// True when the locale's character set (LC_CTYPE from the environment,
// read once) is UTF-8.
bool localeIsUtf8();

// The glyphs for what is written to `fd`: the locale's (glyphs for it
// read once) when `fd` is a terminal; UTF-8 for a pipe or a file, whatever
// the locale, as the browser's transcript is.
const Glyphs& consoleGlyphs(int fd);

// `name` as it may be shown: printable ASCII as it is, every other byte
// (controls, DEL, codes above 127) as its code page 437 glyph in `glyphs`.
// No control byte ever comes through.
std::string displayName(std::string_view name, const Glyphs& glyphs);

// displayName for standard output.
std::string displayName(std::string_view name);

}  // namespace qzv::platform
