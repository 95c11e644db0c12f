// Axis-word capture: the last X, Y and Z values the source has reached, so
// that a continuation part can bring the tool back there. For each axis the
// first occurrence of its letter in a line decides: a value right after it
// is kept as text and number; no value there sets the number to 0 and keeps
// the text. The text and its number reach axisText and axisValue only when
// they are looked at, at a part boundary, not on every line that passes.
#ifndef TNCSPLIT_SPLITTER_JOB_AXIS_WORDS_H_
#define TNCSPLIT_SPLITTER_JOB_AXIS_WORDS_H_

#include <string_view>

#include "splitter/job/line_scan.h"
#include "splitter/job/split_job.h"

// Characters of a value taken at most.
constexpr std::size_t kMaxValueLength = 9;

// A value character: "+", ",", "-", ".", "/" or a digit (codes 43 to 57).
inline bool isValueCharacter(char c) { return c >= '+' && c <= '9'; }

// The captures of every axis letter the scan of the line found.
void captureAxisWords(SplitJob& job, std::string_view line, const LineScan& scan);

// The same, the line scanned here.
void captureAxisWords(SplitJob& job, std::string_view line);

// axis 0, 1, 2 = X, Y, Z; tail is what follows the letter, maybe empty.
// A tail that starts with a value character gives the axis its text (the
// run of value characters, at most nine) and the value of that text; any
// other tail sets the value to 0 and leaves the text. A text taken is kept
// in axisRun until settleAxisValues.
void captureAxisValue(SplitJob& job, int axis, std::string_view tail);

// Gives every axis the text and register its captures have left: the run
// taken last as axisText, and the value of it as axisValue unless a failed
// capture has set the register to 0 since. Called before anything reads
// axisText or axisValue.
void settleAxisValues(SplitJob& job);

#endif  // TNCSPLIT_SPLITTER_JOB_AXIS_WORDS_H_
