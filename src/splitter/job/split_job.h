// SplitJob: the one record of a run's state, from the two answers to the
// last part file, and the file numbers the job's files take. Data only: the
// steps that change it live in their own files.
#ifndef TNCSPLIT_SPLITTER_JOB_SPLIT_JOB_H_
#define TNCSPLIT_SPLITTER_JOB_SPLIT_JOB_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "splitter/job/line_scan.h"
#include "textio/numbers/number_text.h"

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
  // The source line just read: a view into the reader's buffer, whose
  // bytes last until the next read (only whether it is empty is looked at
  // after that).
  std::string_view currentLine;
  // Its one scan, made by the copy; the faces read the line's axis words
  // by it.
  LineScan currentScan;
  std::string partDirectory;  // "" for the current directory, else "DIR/"
  // The cuts of the run (copySource sets them): each the 1-based source
  // line a continuation part starts with, ascending. nextCut indexes the
  // next one.
  std::vector<std::uint32_t> cutBefore;
  std::size_t nextCut = 0;
};

#endif  // TNCSPLIT_SPLITTER_JOB_SPLIT_JOB_H_
