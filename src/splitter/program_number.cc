#include "splitter/program_number.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char kMarker[] = "PGM";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first "PGM" of the line, or nullptr. Most lines hold no "P" at all:
// the "P"s are looked for sixteen bytes at a time where the processor has
// the instructions, with memchr elsewhere, and only the bytes after a "P"
// are looked at one by one.
const char* findMarker(std::string_view line) {
  if (line.size() < kMarkerLength) return nullptr;
  const char* const data = line.data();
  const std::size_t last = line.size() - kMarkerLength;  // last place it fits
  const auto markerAt = [&](std::size_t at) {
    return data[at + 1] == kMarker[1] && data[at + 2] == kMarker[2];
  };
  std::size_t at = 0;
#if defined(__SSE2__)
  if (line.size() >= 16) {
    const __m128i p = _mm_set1_epi8(kMarker[0]);
    // The "P"s among sixteen bytes from `from`, those before `at` left out.
    const auto ps = [&](std::size_t from) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, p))) & (~0u << (at - from));
    };
    for (;;) {
      const std::size_t from = at + 16 <= line.size() ? at : line.size() - 16;  // the last, in part
      for (unsigned mask = ps(from); mask != 0; mask &= mask - 1) {
        const std::size_t hit = from + static_cast<std::size_t>(__builtin_ctz(mask));
        if (hit > last) return nullptr;
        if (markerAt(hit)) return data + hit;
      }
      if (from + 16 == line.size()) return nullptr;
      at = from + 16;
    }
  }
#endif
  while (at <= last) {
    const void* hit = std::memchr(data + at, kMarker[0], last - at + 1);
    if (hit == nullptr) return nullptr;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    if (markerAt(at)) return data + at;
    ++at;
  }
  return nullptr;
}

}  // namespace

void captureProgramNumber(SplitJob& job, std::string_view line) {
  const char* found = findMarker(line);
  if (found == nullptr) return;
  takeProgramNumber(job, line, static_cast<std::size_t>(found - line.data()));
}

void takeProgramNumber(SplitJob& job, std::string_view line, std::size_t markerAt) {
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
