// The progress line of a command-line run on a terminal: what it says
// (lines counted or copied, part files made, percent) and when it may be
// shown (not before the run has taken half a second, then at most ten
// times a second). It stands on standard error and is erased at the end.
#ifndef TNCSPLIT_SPLITTER_FACES_PROGRESS_LINE_H_
#define TNCSPLIT_SPLITTER_FACES_PROGRESS_LINE_H_

#include <string>

#include "splitter/job/job_steps.h"

// How long a run goes before its progress is shown, and the least time
// between two updates, in milliseconds.
constexpr long kProgressDelayMs = 500;
constexpr long kProgressIntervalMs = 100;

// Decides, from a monotonic clock in milliseconds, whether an update is due.
class ProgressGate {
 public:
  explicit ProgressGate(long long startMs) : startMs_(startMs) {}
  // True when the run is old enough and the last update (if any) is at
  // least the interval back; that time then counts as the last update.
  bool due(long long nowMs);

 private:
  long long startMs_;
  long long lastMs_ = 0;
  bool shown_ = false;
};

// The progress text, without a line end: while counting,
// "tncsplit: 120000 lines counted"; while copying,
// "tncsplit: 50000 of 99998 lines copied, 3 part files, 50%".
std::string progressText(const SplitJob& job, bool copying);

// What puts the text on the terminal's line, covering what stood there:
// CR, the text, erase to the end of the line.
std::string progressUpdate(const std::string& text);

// What erases the line again: CR, erase to the end of the line.
std::string progressErase();

#endif  // TNCSPLIT_SPLITTER_FACES_PROGRESS_LINE_H_
