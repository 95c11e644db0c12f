#include "splitter/renumber.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of a whole line number from 0 to 2^24, written to the end of
// `out` (8 bytes); returns where they start. Nullptr for any other value.
char* wholeNumberDigits(char (&out)[8], StoredNumber lineNumber) {
  if (!(lineNumber >= 0 && lineNumber <= 16777216.0f)) return nullptr;
  const auto whole = static_cast<std::uint32_t>(lineNumber);
  if (static_cast<StoredNumber>(whole) != lineNumber) return nullptr;
  char* at = out + sizeof out;
  std::uint32_t rest = whole;
  do {
    *--at = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  return at;
}

// result = number + " " + rest, rest not inside result: sized once, then
// filled.
void writeRenumbered(std::string_view rest, StoredNumber lineNumber,
                     std::string& result) {
  char digits[8];
  const char* number = wholeNumberDigits(digits, lineNumber);
  if (number == nullptr) {
    result.clear();
    appendBareNumberText(result, lineNumber);
    result.push_back(' ');
    result.append(rest.data(), rest.size());
    return;
  }
  const std::size_t length = static_cast<std::size_t>(digits + sizeof digits - number);
  result.resize(length + 1 + rest.size());
  char* out = result.data();
  std::memcpy(out, number, length);
  out[length] = ' ';
  if (!rest.empty()) std::memcpy(out + length + 1, rest.data(), rest.size());
}

}  // namespace

void appendLineNumberText(std::string& out, StoredNumber lineNumber) {
  // A whole number from 0 to 2^24 is its own digits, which is what the
  // number text gives it; anything else goes the long way.
  char digits[8];
  const char* number = wholeNumberDigits(digits, lineNumber);
  if (number == nullptr) {
    appendBareNumberText(out, lineNumber);
    return;
  }
  out.append(number, static_cast<std::size_t>(digits + sizeof digits - number));
}

namespace {

// How many digits the line starts with, at most seven: sixteen bytes
// looked at together where the processor has the instructions.
std::size_t leadingDigits(std::string_view line) {
#if defined(__SSE2__)
  if (line.size() >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data()));
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(digit));  // bit 16 on
    const std::size_t digits = static_cast<std::size_t>(__builtin_ctz(other));
    return digits < kMaxLeadingDigits ? digits : kMaxLeadingDigits;
  }
#endif
  std::size_t digits = 0;
  while (digits < kMaxLeadingDigits && digits < line.size() &&
         isDigit(line[digits])) {
    ++digits;
  }
  return digits;
}

}  // namespace

void renumberLine(std::string_view line, StoredNumber lineNumber,
                  std::string& result) {
  const std::size_t digits = leadingDigits(line);
  // The digits and the one character after them go, whatever it is.
  const std::size_t cut = digits + 1;
  const std::string_view rest =
      cut < line.size() ? line.substr(cut) : std::string_view();

  // A rest that lies inside result itself is saved before result is
  // overwritten. The copy loop reads into one buffer and renumbers into
  // another, so this never happens there.
  const char* begin = result.data();
  if (!rest.empty() && rest.data() >= begin &&
      rest.data() < begin + result.size()) {
    const std::string saved(rest);
    writeRenumbered(saved, lineNumber, result);
    return;
  }
  writeRenumbered(rest, lineNumber, result);
}
