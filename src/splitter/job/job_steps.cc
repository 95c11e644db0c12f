#include "splitter/job/job_steps.h"

#include "splitter/job/axis_words.h"
#include "splitter/job/cut_list.h"
#include "splitter/job/line_copy.h"
#include "splitter/job/part_files.h"
#include "textio/files/directory_lock.h"
#include "textio/files/line_files.h"
#include "textio/run_error.h"
#include "textio/system/system_files.h"

namespace {

// Where the part files are written when no directory is given.
const char kPartDirectory[] = ".";

// Opens the part file job.partNumber names: under its name, or on the null
// device when it is not kept.
void openPartFile(SplitJob& job, const CopyOptions& options) {
  openForOutput(kPartFile, partKept(job, options) ? partFilePath(job) : sys::nullDeviceName());
}

CutRule countRule(const SplitJob& job, std::uint32_t firstLine) {
  CutRule rule;
  rule.lineLimit = job.lineLimit;
  rule.sourceLineCount = job.sourceLineCount;
  rule.firstLine = firstLine;
  return rule;
}

}  // namespace

bool partKept(const SplitJob& job, const CopyOptions& options) {
  return !options.dryRun && job.partNumber >= options.keptPartNumber;
}

void startNextPart(SplitJob& job, JobFace& face, const CopyOptions& options) {
  writeClosingBlock(job);
  closeFile(kPartFile);
  face.partFinished(job);
  job.lineNumber = kFirstContinuationLine;

  // A restart's first part takes the place of the part of the whole run
  // that holds its first line: its program number too.
  job.partNumber = storeNumber(static_cast<WorkingValue>(job.partNumber) + 1);
  if (options.keptFrom > 1 && job.partNumber == options.keptPartNumber) {
    job.programNumber = storeNumber(static_cast<WorkingValue>(options.keptProgramNumber) - 1);
  }
  job.partSuffix = partSuffixFor(job.partNumber);
  openPartFile(job, options);
  writeOpeningBlock(job);
}

void storeLineLimit(SplitJob& job, WorkingValue answer) {
  job.lineLimit = limitOfAnswer(answer);
  // Part 1000 would take the name of part 100 again and overwrite it: refuse
  // such a run before any part file is created or emptied.
  if (!listCuts(countRule(job, 1)).found) throw RunError{58, kPlacePartCount};
}

bool partIsFull(const SplitJob& job) {
  // copiedCount + 1 is the source line that comes next.
  return job.nextCut < job.cutBefore.size() &&
         static_cast<double>(job.cutBefore[job.nextCut]) == static_cast<double>(job.copiedCount) + 1.0;
}

void copySource(SplitJob& job, JobFace& face, DirectoryLock& partDirectory, const CopyOptions& options) {
  // A source of fewer than three lines never reaches its final test: the
  // copy would read past its end. Refuse it before a part file is touched.
  if (job.sourceLineCount < 3) throw RunError{62, kPlaceReadLine};
  openForInput(kSourceFile, job.sourceName);
  // One run at a time writes part files there; the lock is held to the end.
  const std::string directory = job.partDirectory.empty() ? kPartDirectory : job.partDirectory;
  if (options.dryRun) {
    lookAtDirectory(directory, kPlaceOpenForOutput);
  } else {
    partDirectory.take(directory, kPlaceOpenForOutput);
  }
  if (options.plannedCuts) {
    job.cutBefore = *options.plannedCuts;
  } else {
    job.cutBefore = listCuts(countRule(job, options.keptFrom)).cuts;
  }
  job.nextCut = 0;
  if (options.keptFrom > 1) {
    // The part before the restart's line is not kept; the one that begins
    // there takes the number of the part it stands in for.
    job.partNumber = storeNumber(static_cast<WorkingValue>(options.keptPartNumber) - 1);
    job.partSuffix = partSuffixFor(job.partNumber);
  }
  openPartFile(job, options);
  for (;;) {
    face.eachLine(job, 1);
    job.currentLine = readLineView(kSourceFile);
    copyLine(job, job.currentLine);
    // The counters are whole numbers below 2^24 (the pre-scan refuses a
    // longer source), where a stored number's step of 1 and the "- 2" are
    // exact: the sums need no working value.
    job.copiedCount = job.copiedCount + 1.0f;
    face.lineCopied(job, job.currentLine);
    // The source's last two lines are never copied: the final block takes
    // their place, in the part that holds the last copied line.
    if (job.sourceLineCount - 2.0f == job.copiedCount) {
      writeFinalBlock(job);
      closeFile(kPartFile);  // a failing close of the last part is reported too
      for (int left = 0; left < 2 && !atEnd(kSourceFile); ++left) face.lineLeftOut(job, readLineView(kSourceFile));
      break;
    }
    job.lineNumber = job.lineNumber + 1.0f;
    if (partIsFull(job)) {
      ++job.nextCut;
      settleAxisValues(job);  // the opening block reads the Z register
      startNextPart(job, face, options);
      face.partStarted(job);
    }
  }
}
