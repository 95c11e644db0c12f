#include "splitter/error_words.h"

#include "splitter/part_files.h"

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
         error.place == kPlaceCloseFile;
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
  if (concernsSource(error, job)) return job.sourceName;
  if (concernsPart(error)) return partFilePath(job);
  return std::string();
}

std::string errorLine(const RunError& error, const SplitJob& job) {
  std::string line = kProgramName;
  line += ": ";
  const std::string file = fileConcerned(error, job);
  if (!file.empty()) {
    line += file;
    line += ": ";
  }
  line += errorWords(error, job);
  line += " (error ";
  line += std::to_string(error.number);
  line += ")\n";
  return line;
}
