#include "splitter/job/renumber.h"

#include <cstdint>
#include <cstring>

namespace {

// 2^24: the last whole number whose text is just its digits.
constexpr std::uint32_t kLargestPlainLineNumber = 16777216;
constexpr std::size_t kMostPlainDigits = 8;

// The text of each number from 0 to 99 as two digits, the first in the
// lower byte.
struct DigitPairs {
  std::uint16_t text[100];
};
constexpr DigitPairs makeDigitPairs() {
  DigitPairs pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs.text[n] = static_cast<std::uint16_t>(('0' + n / 10) | ('0' + n % 10) << 8);
  }
  return pairs;
}
constexpr DigitPairs kDigitPairs = makeDigitPairs();

}  // namespace

std::size_t putLineNumberText(std::string& out, std::size_t at, StoredNumber number) {
  // A whole number from 0 to 2^24 is its own digits, which is what the
  // number text gives it; anything else goes the long way.
  if (!(number >= 0 && number <= static_cast<StoredNumber>(kLargestPlainLineNumber)) ||
      static_cast<StoredNumber>(static_cast<std::uint32_t>(number)) != number) {
    std::string text;
    appendBareNumberText(text, number);
    if (out.size() < at + text.size()) out.resize(at + text.size());
    text.copy(&out[at], text.size());
    return at + text.size();
  }
  // The digits gathered in a word from the last ones up, two at a time, so
  // that the first digit ends in its lowest byte, and stored at once; the
  // zero bytes after them are no part of the text.
  std::uint32_t rest = static_cast<std::uint32_t>(number);
  LineWord digits = 0;
  std::size_t length = 0;
  for (; rest >= 100; rest /= 100, length += 2) digits = digits << 16 | kDigitPairs.text[rest % 100];
  if (rest >= 10) {
    digits = digits << 16 | kDigitPairs.text[rest];
    length += 2;
  } else {
    digits = digits << 8 | static_cast<LineWord>('0' + rest);
    length += 1;
  }
  if (out.size() < at + kMostPlainDigits) out.resize(at + kMostPlainDigits);
  storeLineWord(&out[at], digits);
  return at + length;
}

void appendLineNumberText(std::string& out, StoredNumber number) {
  out.resize(putLineNumberText(out, out.size(), number));
}

void appendLineNumberText(std::string& out, WorkingValue number) {
  // The numbers of the generated blocks are sums of a stored line number
  // and a small whole number; one a stored number holds exactly has the
  // text of that stored number.
  const StoredNumber stored = storeNumber(number);
  if (WorkingValue(stored) == number) return appendLineNumberText(out, stored);
  appendBareNumberText(out, number);
}

std::string_view renumberInto(std::string& buffer, std::string_view line, std::size_t digits,
                              StoredNumber lineNumber) {
  // The digits and the one character after them go, whatever it is.
  const std::size_t cut = digits + 1;
  const std::size_t restSize = cut < line.size() ? line.size() - cut : 0;
  const std::size_t numberEnd = putLineNumberText(buffer, 0, lineNumber);
  const std::size_t size = numberEnd + 1 + restSize;
  if (buffer.size() < size) buffer.resize(size);
  buffer[numberEnd] = ' ';
  if (restSize != 0) std::memcpy(&buffer[numberEnd + 1], line.data() + cut, restSize);
  return std::string_view(buffer.data(), size);
}

void renumberLine(std::string_view line, std::size_t digits, StoredNumber lineNumber,
                  std::string& result) {
  result.resize(renumberInto(result, line, digits, lineNumber).size());
}

void renumberLine(std::string_view line, StoredNumber lineNumber, std::string& result) {
  // A line that lies inside result itself is saved before result is
  // overwritten.
  const char* begin = result.data();
  if (!line.empty() && line.data() >= begin && line.data() < begin + result.size()) {
    const std::string saved(line);
    return renumberLine(saved, leadingDigits(saved), lineNumber, result);
  }
  renumberLine(line, leadingDigits(line), lineNumber, result);
}
