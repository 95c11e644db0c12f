// Program-number capture: a source line that holds "PGM" names the program
// that the part files belong to. The digits after the marker (one character
// after it skipped) replace the job's program number, as text and value.
#ifndef TNCSPLIT_SPLITTER_JOB_PROGRAM_NUMBER_H_
#define TNCSPLIT_SPLITTER_JOB_PROGRAM_NUMBER_H_

#include <string_view>

#include "splitter/job/line_scan.h"
#include "splitter/job/split_job.h"

// Digits of a program number taken at most.
constexpr std::size_t kMaxProgramDigits = 7;

// On the first "PGM" of the line (capitals only), sets programNumberText to
// the 0 to 7 digits that start four characters after the "P" and
// programNumber to their value (0 for none). A line without the marker
// changes nothing.
void captureProgramNumber(SplitJob& job, std::string_view line);

// The same, with the line's "PGM" as its scan found it.
void captureProgramNumber(SplitJob& job, std::string_view line, const LineScan& scan);

#endif  // TNCSPLIT_SPLITTER_JOB_PROGRAM_NUMBER_H_
