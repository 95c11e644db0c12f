// The part-file sequence: the names "TNC_____.1--", "TNC_____.2--", ...,
// and the generated lines at every cut, so that each part file is a whole
// program for the control: the closing block (retract, stop, end program),
// the opening block of a continuation part (begin the next program, the
// source's set-up lines, back to the last X/Y, two-step Z approach) and the
// final block of the last part (stop, end program). All of it is written
// with writeLine on kPartFile; the same lines as text are there for a
// dry run's plan and for the check of written part files.
#ifndef TNCSPLIT_SPLITTER_JOB_PART_FILES_H_
#define TNCSPLIT_SPLITTER_JOB_PART_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "splitter/job/split_job.h"

// The first copied line of a continuation part; its opening block takes the
// numbers 0 to 5.
constexpr StoredNumber kFirstContinuationLine = 6;
// Height above the last Z value from which the opening block approaches it.
constexpr WorkingValue kApproachHeight = 20;
// The Z the closing block retracts to, as its text after the letter.
constexpr std::string_view kRetractText = "+100.";

// The stem of every part file name: 8 characters and the point.
constexpr std::string_view kPartFileStem = "TNC_____.";

// First three characters of bare(partNumber) + "---": "2--", "10-", "100".
std::string partSuffixFor(StoredNumber partNumber);

// "TNC_____." + suffix.
std::string partFileName(std::string_view suffix);

// Where the current part file goes: job.partDirectory + its name.
std::string partFilePath(const SplitJob& job);

// The three closing lines, numbered lineNumber, +1, +2: retract to Z+100.,
// STOP M30, END PGM with programNumberText.
void writeClosingBlock(SplitJob& job);
std::vector<std::string> closingBlockLines(const SplitJob& job);

// The Z value text of the opening block's approach line (its fifth):
// sign and magnitude of 20 above the last Z, "+17" for a Z text of "-3".
// Read after settleAxisValues.
std::string approachText(const SplitJob& job);

// Advances the program number, then writes the six opening lines: BEGIN
// PGM, the two set-up lines, the X/Y move, the Z approach from 20 above the
// last Z and the move down to it.
void writeOpeningBlock(SplitJob& job);
// The six lines themselves, for a program number already advanced.
std::vector<std::string> openingBlockLines(const SplitJob& job);

// The two last lines of the last part, numbered lineNumber + 1 and + 2:
// STOP M30 and END PGM with programNumberText.
void writeFinalBlock(SplitJob& job);
std::vector<std::string> finalBlockLines(const SplitJob& job);

// The lines of the part file that job describes once its closing block or
// its final block is written: both end on line number lineNumber + 2.
long partLineCount(const SplitJob& job);

#endif  // TNCSPLIT_SPLITTER_JOB_PART_FILES_H_
