// The job's steps that every face runs, and the face they run through: the
// line limit with its part-count guard, the copy loop over the source with
// its part boundaries, and JobFace, the seam to the 25x80 dialogue or the
// command line, which is told of every line and part and decides whether
// the run goes on.
#ifndef TNCSPLIT_SPLITTER_JOB_JOB_STEPS_H_
#define TNCSPLIT_SPLITTER_JOB_JOB_STEPS_H_

#include <cstddef>
#include <string_view>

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

// The second answer, as a number, into job.lineLimit: stored, rounded down,
// minus 5. A run that would need more part files than three suffix
// characters name is refused here (RunError 58), before any part file.
void storeLineLimit(SplitJob& job, WorkingValue answer);

// Whether the current part takes no more copied lines: by the line limit,
// or, with planned cuts, at the next planned cut. Looked at after each
// copied line that is not the last, with job.lineNumber already the next
// line's number.
bool partIsFull(const SplitJob& job);

// Whether the part file that begins after job.copiedCount source lines is
// written under its name: not in a dry run, nor before a restart's line.
bool partKept(const SplitJob& job);

// Closes the full part and opens the next: closing block, close, the face
// told of the finished part, line number 6, next part number and suffix,
// create the next part file, opening block (the first part a restart
// keeps with the program number it stands in for).
void startNextPart(SplitJob& job, JobFace& face);

// Refuses a source of fewer than three lines (RunError 62), then opens the
// source, takes the part directory's lock (held until partDirectory goes;
// a dry run only looks at the directory) and the first part file, and
// copies the source into the part files, through every part boundary, to
// the final block and the checked close of the last part.
void copySource(SplitJob& job, JobFace& face, DirectoryLock& partDirectory);

#endif  // TNCSPLIT_SPLITTER_JOB_JOB_STEPS_H_
