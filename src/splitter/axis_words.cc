#include "splitter/axis_words.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

static_assert(sizeof SplitJob{}.axisRun[0] == kMaxValueLength, "a run holds a whole value");

// Where the letter text first occurs in the line, or npos.
std::size_t findLetter(std::string_view line, const std::string& letter) {
  if (line.empty()) return std::string_view::npos;
  if (letter.size() == 1) {
    const void* found = std::memchr(line.data(), letter[0], line.size());
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(
                                  static_cast<const char*>(found) - line.data());
  }
  return line.find(letter);
}

bool isLetter(const std::string& text, char letter) {
  return text.size() == 1 && text[0] == letter;
}

// Takes byte i of the line if it is the first X, Y or Z of its kind.
inline void noteLetter(std::string_view line, std::size_t i, std::size_t (&first)[kAxisCount],
                       int& missing) {
  const unsigned axis = static_cast<unsigned char>(line[i]) - static_cast<unsigned>('X');
  if (axis < kAxisCount && first[axis] == line.size()) {
    first[axis] = i;
    --missing;
  }
}

// Where the first X, Y and Z of the line stand (line.size() for a letter
// that is not there), found in one pass: sixteen bytes at a time where the
// processor has the instructions (X, Y and Z are the codes 88 to 90), the
// rest byte by byte.
void findAxisLetters(std::string_view line, std::size_t (&first)[kAxisCount]) {
  const std::size_t size = line.size();
  for (std::size_t& at : first) at = size;
  int missing = kAxisCount;
  std::size_t at = 0;
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i x = _mm_set1_epi8('X');
    const __m128i two = _mm_set1_epi8(2);
    const auto letters = [&](std::size_t from) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + from));
      const __m128i offset = _mm_sub_epi8(bytes, x);
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offset, two), offset)));
    };
    for (; at + 16 <= size && missing > 0; at += 16) {
      for (unsigned mask = letters(at); mask != 0; mask &= mask - 1) {
        noteLetter(line, at + static_cast<std::size_t>(__builtin_ctz(mask)), first, missing);
      }
    }
    if (at < size && missing > 0) {
      // The last sixteen bytes, of which those before `at` are done.
      const std::size_t from = size - 16;
      unsigned mask = letters(from) & (~0u << (at - from));
      for (; mask != 0; mask &= mask - 1) {
        noteLetter(line, from + static_cast<std::size_t>(__builtin_ctz(mask)), first, missing);
      }
    }
    return;
  }
#endif
  for (; at < size && missing > 0; ++at) noteLetter(line, at, first, missing);
}

// The capture at one axis: the tail is line[at..]. The line is handed in
// too, so that a short tail near the end of a longer line can still be
// looked at sixteen bytes at a time, those that end the line.
inline void captureRun(SplitJob& job, int axis, std::string_view line, std::size_t at) {
  char* const run = job.axisRun[axis];
  const std::string_view tail = line.substr(at);
  std::size_t length = 0;
#if defined(__SSE2__)
  if (line.size() >= 16) {
    // The value characters are the codes 43 to 57: the run ends at the
    // first byte outside them, or at the end of the line. Nine bytes are
    // taken as they come; only the run's own count as its text.
    const std::size_t from = at + 16 <= line.size() ? at : line.size() - 16;
    const std::size_t skip = at - from;  // bytes before the tail, 0 to 16
    alignas(16) char bytes[32] = {};
    const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + from));
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), loaded);
    const __m128i offset = _mm_sub_epi8(loaded, _mm_set1_epi8('+'));
    const __m128i inSet = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8('9' - '+')), offset);
    // Bits from 16 - skip up stand past the line's end: outside.
    const unsigned outside = ~(static_cast<unsigned>(_mm_movemask_epi8(inSet)) >> skip);
    length = static_cast<std::size_t>(__builtin_ctz(outside));
    if (length > kMaxValueLength) length = kMaxValueLength;
    if (length > 0) std::memcpy(run, bytes + skip, kMaxValueLength);
  } else
#endif
  {
    while (length < kMaxValueLength && length < tail.size() &&
           isValueCharacter(tail[length])) {
      run[length] = tail[length];
      ++length;
    }
  }
  if (length == 0) {
    // No value after the letter: the register reads 0, the text stays (a
    // text taken earlier and not yet settled too).
    job.axisValue[axis] = 0;
    job.axisValueDue[axis] = false;
    return;
  }
  job.axisRunLength[axis] = static_cast<unsigned char>(length);
  job.axisTextDue[axis] = true;
  job.axisValueDue[axis] = true;
}

}  // namespace

void captureAxisWords(SplitJob& job, std::string_view line) {
  const std::string* const letters = job.axisLetters;
  if (isLetter(letters[kAxisX], 'X') && isLetter(letters[kAxisY], 'Y') &&
      isLetter(letters[kAxisZ], 'Z')) {
    // The usual letters, all found in one pass; the captures themselves
    // only read the line, so their order does not matter.
    std::size_t first[kAxisCount];
    findAxisLetters(line, first);
    for (int axis = 0; axis < kAxisCount; ++axis) {
      if (first[axis] != line.size()) captureRun(job, axis, line, first[axis] + 1);
    }
    return;
  }
  for (int axis = 0; axis < kAxisCount; ++axis) {
    const std::string& letter = letters[axis];
    const std::size_t at = findLetter(line, letter);
    if (at == std::string_view::npos) continue;
    captureAxisValue(job, axis, line.substr(at + letter.size()));
  }
}

void captureAxisValue(SplitJob& job, int axis, std::string_view tail) {
  captureRun(job, axis, tail, 0);
}

void settleAxisValues(SplitJob& job) {
  for (int axis = 0; axis < kAxisCount; ++axis) {
    if (job.axisTextDue[axis]) {
      job.axisText[axis].assign(job.axisRun[axis], job.axisRunLength[axis]);
      job.axisTextDue[axis] = false;
    }
    if (job.axisValueDue[axis]) {
      job.axisValue[axis] = storeNumber(parseNumber(job.axisText[axis]));
      job.axisValueDue[axis] = false;
    }
  }
}
