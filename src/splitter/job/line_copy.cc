#include "splitter/job/line_copy.h"

#include <string>

#include "splitter/job/axis_words.h"
#include "splitter/job/line_scan.h"
#include "splitter/job/program_number.h"
#include "splitter/job/renumber.h"
#include "textio/files/line_files.h"

void copyLine(SplitJob& job, std::string_view line) {
  // The scan is made into the job's record itself, not copied there.
  const LineScan& scan = job.currentScan = scanLine(line);
  captureProgramNumber(job, line, scan);
  captureAxisWords(job, line, scan);
  // One buffer for every line of the run: its room is taken once.
  static std::string renumbered;
  writeLine(kPartFile, renumberInto(renumbered, line, scan.digits, job.lineNumber));
}
