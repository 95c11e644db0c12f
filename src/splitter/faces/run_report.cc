#include "splitter/faces/run_report.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "splitter/job/part_files.h"
#include "splitter/job/stale_parts.h"
#include "textio/system/system_console.h"
#include "textio/system/system_files.h"

namespace {

struct ErrorWords {
  int number;
  const char* words;
};

// One entry for every number a run can end with.
constexpr ErrorWords kErrorWords[] = {
    {5, "screen position outside 25x80"},
    {6, "number too large"},
    {7, "out of memory"},
    {15, "line longer than 255 characters"},
    {51, "file system failure"},
    {52, "bad file number"},
    {53, "no such file"},
    {54, "file used in the wrong direction"},
    {55, "is the source itself; it is not overwritten"},
    {57, "device fault"},
    {58, "more than 999 part files needed; give a larger line limit"},
    {61, "disk full"},
    {62, "ends before its last two lines; a program has three lines or more"},
    {64, "empty file name"},
    {67, "too many open files"},
    {68, "device unavailable"},
    {70, "write-protected"},
    {71, "drive not ready"},
    {72, "media or device fault"},
    {75, "access denied"},
    {76, "no such directory"},
};

bool concernsSource(const RunError& error, const SplitJob& job) {
  switch (error.place) {
    case kPlaceOpenForInput:
    case kPlaceReadLine:
    case kPlaceAtEnd:
    case kPlacePreScan:
      return true;
    case kPlaceStoreNumber:
    case kPlaceWholeNumber:
      // A number stored during the copy comes from the source's line (a
      // program number, an axis value); before it, from the line limit.
      return !job.currentLine.empty();
    default:
      return false;
  }
}

bool concernsPart(const RunError& error) {
  return error.place == kPlaceOpenForOutput || error.place == kPlaceWriteLine ||
         error.place == kPlaceCloseFile || error.place == kPlaceReadPart;
}

}  // namespace

std::string errorWords(const RunError& error, const SplitJob& job) {
  if (error.words != nullptr) return error.words;
  if (error.number == 6 && error.place == kPlacePreScan) {
    return "more than 16777216 lines";
  }
  if (error.number == 6 && !concernsSource(error, job)) {
    return "line limit too large";
  }
  for (const ErrorWords& entry : kErrorWords) {
    if (entry.number == error.number) return entry.words;
  }
  return "run-time error";
}

std::string fileConcerned(const RunError& error, const SplitJob& job) {
  if (error.file != nullptr) return error.file;
  if (concernsSource(error, job)) return job.sourceName;
  if (concernsPart(error)) return partFilePath(job);
  return std::string();
}

std::string errorLine(const RunError& error, const SplitJob& job) {
  std::string line = kProgramName;
  line += ": ";
  const std::string file = fileConcerned(error, job);
  if (!file.empty()) {
    line += shownName(file);
    line += ": ";
  }
  line += errorWords(error, job);
  line += " (error ";
  line += std::to_string(error.number);
  line += ")\n";
  return line;
}

int highestPartMade(const SplitJob& job, const RunOutcome& outcome) {
  return outcome.copyBegun ? static_cast<int>(job.partNumber) : 0;
}

std::string afterRunText(const SplitJob& job, const RunOutcome& outcome) {
  std::string text;
  if (outcome.failed) text += errorLine(outcome.error, job);
  text += outcome.cutWarnings;
  // The part files of a directory another run holds are that run's.
  if (outcome.copyBegun && !outcome.signalled && !outcome.lockedOut) {
    text += staleWarning(findStaleParts(job.partDirectory, highestPartMade(job, outcome)),
                         job.partDirectory);
  }
  return text;
}

void reportAfterRun(const SplitJob& job, const RunOutcome& outcome, int fd) {
  if (fd < 0) return;
  writeText(fd, afterRunText(job, outcome));
}

