// What a run leaves on standard error once it is over, whichever face ran
// it: a run-time error in words ("tncsplit: PROG.H: no such file (error
// 53)"), which file it concerns, and the warning about part files left from
// an earlier run (the part files above the last one this run made, which
// would pass for its continuations; nothing is deleted).
#ifndef TNCSPLIT_SPLITTER_FACES_RUN_REPORT_H_
#define TNCSPLIT_SPLITTER_FACES_RUN_REPORT_H_

#include <string>
#include <string_view>

#include "splitter/job/split_job.h"
#include "splitter/job/stale_parts.h"
#include "splitter/job/words.h"
#include "textio/run_error.h"

// Errors in words.

// What went wrong, in a few plain words, without the file.
std::string errorWords(const RunError& error, const SplitJob& job);

// The file the failing operation worked on: the one the error names (the
// picture of --plot), the source as named, or the part file being created,
// written, closed or read back (--check); empty when no file is concerned
// (the line limit, the screen, memory).
std::string fileConcerned(const RunError& error, const SplitJob& job);

// "tncsplit: FILE: WORDS (error N)\n", without "FILE: " when no file is
// concerned.
std::string errorLine(const RunError& error, const SplitJob& job);

// The report itself.

// How a run ended.
struct RunOutcome {
  int status = 0;          // the exit status
  bool failed = false;     // ended by a run-time error
  RunError error{0, 0};    // which, when failed
  bool copyBegun = false;  // the copy loop was entered
  bool signalled = false;  // ended by SIGTERM or SIGHUP
  bool lockedOut = false;  // refused the part directory: another run holds it
  // The lines about cuts that break the program (cut_safety.h), set by the
  // face once the copy is done; told before the stale-part warning.
  std::string cutWarnings;
};

// The highest part number this run reached: 0 before the copy. A part file
// that could not be created counts as reached: the error line names it.
int highestPartMade(const SplitJob& job, const RunOutcome& outcome);

// The lines of reportAfterRun, for a test to look at.
std::string afterRunText(const SplitJob& job, const RunOutcome& outcome);

// Writes afterRunText to fd (nothing when fd is -1 or the text is empty).
void reportAfterRun(const SplitJob& job, const RunOutcome& outcome, int fd);

#endif  // TNCSPLIT_SPLITTER_FACES_RUN_REPORT_H_
