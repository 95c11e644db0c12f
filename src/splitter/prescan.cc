#include "splitter/prescan.h"

#include "textio/console.h"
#include "textio/line_files.h"
#include "textio/number_text.h"
#include "textio/run_error.h"

namespace {

// The largest line count a stored number holds exactly: 2^24. One more line
// would be counted as the same number, and the copy would stop short of
// the source's end while reporting success.
constexpr StoredNumber kLargestExactCount = 16777216.0f;

}  // namespace

void preScanSource(SplitJob& job, Console& console) {
  openForInput(kSourceFile, job.sourceName);
  std::string line;
  while (!atEnd(kSourceFile)) {
    checkTermination(console);
    readLine(kSourceFile, line);
    if (job.sourceLineCount >= kLargestExactCount) {
      throw RunError{6, kPlacePreScan};
    }
    job.sourceLineCount = storeNumber(job.sourceLineCount + WorkingValue(1));
    if (job.sourceLineCount == 2) {
      job.setupLines[0] = line;
    } else if (job.sourceLineCount == 3) {
      job.setupLines[1] = line;
    }
  }
  closeAllFiles();
}
