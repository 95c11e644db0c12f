#include "splitter/program_number.h"

#include <cstring>

namespace {

constexpr char kMarker[] = "PGM";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void captureProgramNumber(SplitJob& job, std::string_view line) {
  const void* found =
      memmem(line.data(), line.size(), kMarker, kMarkerLength);
  if (found == nullptr) return;
  // Skip the marker and the one character after it, unlooked at.
  std::size_t start =
      static_cast<std::size_t>(static_cast<const char*>(found) - line.data()) +
      kMarkerLength + 1;
  if (start > line.size()) start = line.size();  // the line ends there
  std::size_t end = start;
  while (end < line.size() && end - start < kMaxProgramDigits &&
         isDigit(line[end])) {
    ++end;
  }
  job.programNumberText.assign(line.data() + start, end - start);
  job.programNumber = storeNumber(parseNumber(job.programNumberText));
}
