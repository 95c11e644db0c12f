#include "splitter/job/prescan.h"

#include <algorithm>
#include <cstdint>

#include "textio/files/line_files.h"
#include "textio/run_error.h"

namespace {

// The largest line count a stored number holds exactly: 2^24. One more line
// would be counted as the same number, and the copy would stop short of
// the source's end while reporting success.
constexpr std::uint32_t kLargestExactCount = 16777216;

// Lines counted between two looks at a termination signal: a few
// milliseconds of counting at most.
constexpr std::uint32_t kLinesBetweenChecks = 1u << 16;

}  // namespace

void preScanSource(SplitJob& job, JobFace& face) {
  openForInput(kSourceFile, job.sourceName);
  // Lines 1 to 3 are read as text, for the set-up lines; the rest are only
  // counted, block by block. The count is a whole number far below 2^32,
  // and exact as a stored number up to 2^24.
  std::uint32_t count = 0;
  std::string line;
  while (count < 3 && !atEnd(kSourceFile)) {
    face.eachLine(job, 1);
    readLine(kSourceFile, line);
    ++count;
    if (count == 2) {
      job.setupLines[0] = line;
    } else if (count == 3) {
      job.setupLines[1] = line;
    }
  }
  while (!atEnd(kSourceFile)) {
    job.sourceLineCount = static_cast<StoredNumber>(count);  // for the face
    // One line past the exact count is enough to know it is too many.
    const std::uint32_t most = std::min(kLinesBetweenChecks, kLargestExactCount + 1 - count);
    face.eachLine(job, most);
    count += static_cast<std::uint32_t>(skipLines(kSourceFile, most));
    if (count > kLargestExactCount) throw RunError{6, kPlacePreScan};
  }
  job.sourceLineCount = static_cast<StoredNumber>(count);
  closeAllFiles();
}
