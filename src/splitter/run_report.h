// What a run leaves on standard error once it is over, whichever face ran
// it: the run-time error in words, and the warning about part files left
// from an earlier run.
#ifndef TNCSPLIT_SPLITTER_RUN_REPORT_H_
#define TNCSPLIT_SPLITTER_RUN_REPORT_H_

#include <string>

#include "splitter/driver.h"
#include "textio/run_error.h"

// How a run ended.
struct RunOutcome {
  int status = 0;          // the exit status
  bool failed = false;     // ended by a run-time error
  RunError error{0, 0};    // which, when failed
  bool copyBegun = false;  // the copy loop was entered
  bool signalled = false;  // ended by SIGTERM or SIGHUP
};

// The highest part number this run reached: 0 before the copy. A part file
// that could not be created counts as reached: the error line names it.
int highestPartMade(const SplitJob& job, const RunOutcome& outcome);

// The lines of reportAfterRun, for a test to look at.
std::string afterRunText(const SplitJob& job, const RunOutcome& outcome);

// Writes afterRunText to fd (nothing when fd is -1 or the text is empty).
void reportAfterRun(const SplitJob& job, const RunOutcome& outcome, int fd);

// Writes all of text to fd, going on after a signal; a closed or broken
// output just ends it.
void writeText(int fd, const std::string& text);

#endif  // TNCSPLIT_SPLITTER_RUN_REPORT_H_
