// The interpreter: one command line, its built-in commands and programs.
//
// DOS's messages go to standard output, as the DOS interpreter wrote them to
// the console; only the usage text of doscmd itself goes to standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qzv::doscmd {

// Runs one command line and returns its exit status: the built-in COPY,
// DEL or ERASE (any case), else a program found by name.
int runLine(std::string_view line);

// COPY SOURCE [TARGET]; 0 when every file was copied, 1 otherwise.
int copyCommand(const std::vector<std::string>& args);

// DEL PATTERN (also ERASE); 0 when every match was removed, 1 otherwise.
int delCommand(const std::vector<std::string>& args);

// Writes `text` and a newline to standard output.
void say(std::string_view text);

// Removes the half-written copy, if any; safe in a signal handler.
void removePartialCopy();

}  // namespace qzv::doscmd
