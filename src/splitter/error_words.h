// Errors in words: what each run-time error number means in plain words,
// which file it concerns (told by the failing operation's place and the
// job's names), and the one line a failure leaves on standard error, as
// "tncsplit: PROG.H: no such file (error 53)".
#ifndef TNCSPLIT_SPLITTER_ERROR_WORDS_H_
#define TNCSPLIT_SPLITTER_ERROR_WORDS_H_

#include <string>

#include "splitter/driver.h"
#include "textio/run_error.h"

// The program's name at the start of every line it writes on stderr.
constexpr char kProgramName[] = "tncsplit";

// What went wrong, in a few plain words, without the file.
std::string errorWords(const RunError& error, const SplitJob& job);

// The file the failing operation worked on: the source as named, or the
// part file being created, written or closed; empty when no file is
// concerned (the line limit, the screen, memory).
std::string fileConcerned(const RunError& error, const SplitJob& job);

// "tncsplit: FILE: WORDS (error N)\n", without "FILE: " when no file is
// concerned.
std::string errorLine(const RunError& error, const SplitJob& job);

#endif  // TNCSPLIT_SPLITTER_ERROR_WORDS_H_
