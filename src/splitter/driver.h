// The job: SplitJob, the one record of a run's state, and runJob, the whole
// run from the first screen to the exit status: banner, the two questions,
// the pre-scan, the copy loop over the source and the completion screen.
#ifndef TNCSPLIT_SPLITTER_DRIVER_H_
#define TNCSPLIT_SPLITTER_DRIVER_H_

#include <string>

#include "textio/number_text.h"

class Console;

// Source on file number 1, the current part file on file number 2.
constexpr int kSourceFile = 1;
constexpr int kPartFile = 2;

// Every number is a stored (single-precision) number, the counters too;
// they count exactly up to 16,777,216 lines.
struct SplitJob {
  std::string sourceName;            // as the operator typed it
  StoredNumber lineLimit = 0;        // answer rounded down, minus 5
  StoredNumber sourceLineCount = 0;  // lines of the source
  StoredNumber copiedCount = 0;      // source lines copied so far
  StoredNumber lineNumber = 0;       // number of the next copied line
  StoredNumber partNumber = 1;       // ordinal of the current part file
  std::string partSuffix = "1--";    // extension of the current part file
  StoredNumber programNumber = 0;
  std::string programNumberText;
  std::string setupLines[2];  // the source's second and third lines
  std::string axisLetters[3] = {"X", "Y", "Z"};
  std::string axisText[3];    // last captured value text of X, Y, Z
  StoredNumber axisValue[3] = {0, 0, 0};
  // What the capture has taken since axisText and axisValue were last
  // settled (settleAxisValues, before a part boundary reads them): the run
  // of at most nine value characters after each letter, and whether it has
  // still to become the axis's text, and its value the axis's register.
  char axisRun[3][9] = {};
  unsigned char axisRunLength[3] = {0, 0, 0};
  bool axisTextDue[3] = {false, false, false};
  bool axisValueDue[3] = {false, false, false};
  std::string currentLine;  // the source line just read
  std::string outputLine;   // currentLine renumbered
};

// The whole run; returns the exit status: 0 after a normal end or a break,
// the error number after a run-time error report.
int runJob(Console& console);

#endif  // TNCSPLIT_SPLITTER_DRIVER_H_
