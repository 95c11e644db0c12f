// The job's steps that every face runs, and the face they run through: the
// line limit with its part-count guard, the copy loop over the source with
// its part boundaries, and JobFace, the seam to the 25x80 dialogue or the
// command line, which is told of every line and part and decides whether
// the run goes on.
#ifndef TNCSPLIT_SPLITTER_JOB_JOB_STEPS_H_
#define TNCSPLIT_SPLITTER_JOB_JOB_STEPS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "splitter/job/split_job.h"

class DirectoryLock;

class JobFace {
 public:
  virtual ~JobFace() = default;
  // Before up to `lines` source lines are passed over in the pre-scan, or
  // before each line is copied: ends the run (by throwing) when it is to
  // stop here.
  virtual void eachLine(const SplitJob& job, std::size_t lines) = 0;
  // A part file that the source continues is whole and closed: job still
  // describes it (partSuffix, and lineNumber the number of the first line
  // of its closing block); the next part file is not created yet.
  virtual void partFinished(const SplitJob& job) = 0;
  // A source line has been copied into the current part file:
  // job.copiedCount is its 1-based line number in the source, and the
  // captures hold what it set.
  virtual void lineCopied(const SplitJob&, std::string_view) {}
  // One of the source's last two lines, which are never copied (the final
  // block stands for them): told after the last part is closed.
  virtual void lineLeftOut(const SplitJob&, std::string_view) {}
  // A continuation part's opening block is written: job.axisText is where
  // it brought the tool back to, job.partSuffix names the part.
  virtual void partStarted(const SplitJob&) {}
};

// How a tool has the copy run; the default is the split itself.
struct CopyOptions {
  // A dry run: every part file is opened on the system's null device, and
  // the part directory is looked at but not locked.
  bool dryRun = false;
  // A restart: the part that begins at source line keptFrom (a cut) is the
  // first one written, as part keptPartNumber with the program number
  // keptProgramNumber (those of the part of the whole split that holds the
  // line); the part before it goes to the null device. 1: every part kept.
  std::uint32_t keptFrom = 1;
  StoredNumber keptPartNumber = 1;
  StoredNumber keptProgramNumber = 0;
  // Cuts planned elsewhere (--safe-cuts), each the first source line of a
  // continuation part, ascending; none: the line limit's (listCuts).
  std::optional<std::vector<std::uint32_t>> plannedCuts;
};

// The second answer, as a number, into job.lineLimit: stored, rounded down,
// less kAnswerOverLimit. A run that would need more part files than three
// suffix characters name is refused here (RunError 58), before any part
// file.
void storeLineLimit(SplitJob& job, WorkingValue answer);

// Whether the current part takes no more copied lines: at the next cut of
// job.cutBefore. Looked at after each copied line that is not the last.
bool partIsFull(const SplitJob& job);

// Whether the part file job.partNumber names is written under its name:
// not in a dry run, nor before a restart's first kept part. The plan, the
// verbose lines and the words after a stop ask the same.
bool partKept(const SplitJob& job, const CopyOptions& options);

// Closes the full part and opens the next: closing block, close, the face
// told of the finished part, line number 6, next part number and suffix,
// create the next part file, opening block (the first part a restart
// keeps with the program number it stands in for).
void startNextPart(SplitJob& job, JobFace& face, const CopyOptions& options = CopyOptions());

// Refuses a source of fewer than three lines (RunError 62), then opens the
// source, takes the part directory's lock (held until partDirectory goes;
// a dry run only looks at the directory) and the first part file, and
// copies the source into the part files, through every cut, to the final
// block and the checked close of the last part. job.cutBefore is left
// with the cuts made.
void copySource(SplitJob& job, JobFace& face, DirectoryLock& partDirectory,
                const CopyOptions& options = CopyOptions());

#endif  // TNCSPLIT_SPLITTER_JOB_JOB_STEPS_H_
