#include "splitter/faces/run_report.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "splitter/job/part_files.h"
#include "splitter/job/stale_parts.h"
#include "textio/messages.h"
#include "textio/system/system_console.h"
#include "textio/system/system_files.h"

namespace {

struct ErrorWords {
  int number;
  const char* words;
};

// One entry for every number a run can end with.
constexpr ErrorWords kErrorWords[] = {
    {5, N_("screen position outside 25x80")},
    {6, N_("number too large")},
    {7, N_("out of memory")},
    {15, N_("line longer than 255 characters")},
    {51, N_("file system failure")},
    {52, N_("bad file number")},
    {53, N_("no such file")},
    {54, N_("file used in the wrong direction")},
    {55, N_("is the source itself; it is not overwritten")},
    {57, N_("device fault")},
    {58, N_("more than 999 part files needed; give a larger line limit")},
    {61, N_("disk full")},
    {62, N_("ends before its last two lines; a program has three lines or more")},
    {64, N_("empty file name")},
    {67, N_("too many open files")},
    {68, N_("device unavailable")},
    {70, N_("write-protected")},
    {71, N_("drive not ready")},
    {72, N_("media or device fault")},
    {75, N_("access denied")},
    {76, N_("no such directory")},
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
  if (error.words != nullptr) return tr(error.words);
  if (error.number == 6 && error.place == kPlacePreScan) {
    return tr("more than 16777216 lines");
  }
  if (error.number == 6 && !concernsSource(error, job)) {
    return tr("line limit too large");
  }
  for (const ErrorWords& entry : kErrorWords) {
    if (entry.number == error.number) return tr(entry.words);
  }
  return tr("run-time error");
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
  const std::string words = errorWords(error, job);
  const std::string number = std::to_string(error.number);
  if (file.empty()) {
    // TRANSLATORS: what went wrong, then the error number.
    line += fill(tr("%s (error %s)"), {words, number});
  } else {
    // TRANSLATORS: the file, what went wrong with it, the error number.
    line += fill(tr("%s: %s (error %s)"), {shownName(file), words, number});
  }
  line += '\n';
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

