// The interpreter: one command line, its built-in commands and programs.
//
// DOS's messages go to standard output, as the DOS interpreter wrote them to
// the console; only the usage text of doscmd itself goes to standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qzv::doscmd {

// How a line ended: its exit status, and whether a failure is one the
// interpreter itself reported (a program it ran reports its own).
struct LineEnd {
    int status = 0;
    bool ownFailure = false;
};

// Runs one command line: the built-in COPY, DEL or ERASE (any case), else
// a program found by name.
LineEnd runLine(std::string_view line);

// COPY SOURCE [TARGET]; 0 when every file was copied, 1 otherwise.
int copyCommand(const std::vector<std::string>& args);

// DEL PATTERN (also ERASE); 0 when every match was removed, 1 otherwise.
// `nothingMatched`, if given, is set when a wildcard pattern matched no
// file: "File not found", and the line goes on as DOS's did.
int delCommand(const std::vector<std::string>& args, bool* nothingMatched = nullptr);

// Writes `text` and a newline to standard output.
void say(std::string_view text);

// Removes the half-written copy, if any; safe in a signal handler.
void removePartialCopy();

}  // namespace qzv::doscmd
