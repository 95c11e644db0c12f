#include "splitter/program_number.h"

#include <cstring>

namespace {

constexpr char kMarker[] = "PGM";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first "PGM" of the line, or nullptr. Most lines hold no "P" at all,
// so looking for the "P" with memchr and then at the two after it is the
// fast road.
const char* findMarker(std::string_view line) {
  if (line.size() < kMarkerLength) return nullptr;
  const char* at = line.data();
  const char* const last = line.data() + line.size() - kMarkerLength;  // last place it fits
  while (at <= last) {
    at = static_cast<const char*>(std::memchr(at, kMarker[0], static_cast<std::size_t>(last - at) + 1));
    if (at == nullptr) return nullptr;
    if (at[1] == kMarker[1] && at[2] == kMarker[2]) return at;
    ++at;
  }
  return nullptr;
}

}  // namespace

void captureProgramNumber(SplitJob& job, std::string_view line) {
  const char* found = findMarker(line);
  if (found == nullptr) return;
  // Skip the marker and the one character after it, unlooked at.
  std::size_t start = static_cast<std::size_t>(found - line.data()) + kMarkerLength + 1;
  if (start > line.size()) start = line.size();  // the line ends there
  std::size_t end = start;
  while (end < line.size() && end - start < kMaxProgramDigits &&
         isDigit(line[end])) {
    ++end;
  }
  job.programNumberText.assign(line.data() + start, end - start);
  job.programNumber = storeNumber(parseNumber(job.programNumberText));
}
