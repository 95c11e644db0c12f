#include "splitter/job/program_number.h"

#include "textio/numbers/number_text.h"

namespace {

constexpr std::size_t kMarkerLength = 3;  // "PGM"

}  // namespace

void captureProgramNumber(SplitJob& job, std::string_view line) {
  captureProgramNumber(job, line, scanLine(line));
}

void captureProgramNumber(SplitJob& job, std::string_view line, const LineScan& scan) {
  if (scan.marker == kNotFound) return;
  const std::size_t markerAt = scan.marker;
  // Skip the marker and the one character after it, unlooked at.
  std::size_t start = markerAt + kMarkerLength + 1;
  if (start > line.size()) start = line.size();  // the line ends there
  std::size_t end = start;
  while (end < line.size() && end - start < kMaxProgramDigits &&
         isDigit(line[end])) {
    ++end;
  }
  job.programNumberText.assign(line.data() + start, end - start);
  job.programNumber = storeNumber(parseNumber(job.programNumberText));
}
