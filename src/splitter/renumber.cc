#include "splitter/renumber.h"

#include <cstdint>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void writeRenumbered(std::string_view rest, StoredNumber lineNumber,
                     std::string& result) {
  result.clear();
  appendLineNumberText(result, lineNumber);
  result.push_back(' ');
  result.append(rest.data(), rest.size());
}

}  // namespace

void appendLineNumberText(std::string& out, StoredNumber lineNumber) {
  // A whole number from 0 to 2^24 is its own digits, which is what the
  // number text gives it; anything else goes the long way.
  if (lineNumber >= 0 && lineNumber <= 16777216.0f) {
    const auto whole = static_cast<std::uint32_t>(lineNumber);
    if (static_cast<StoredNumber>(whole) == lineNumber) {
      char digits[8];
      char* at = digits + sizeof digits;
      std::uint32_t rest = whole;
      do {
        *--at = static_cast<char>('0' + rest % 10);
        rest /= 10;
      } while (rest != 0);
      out.append(at, static_cast<std::size_t>(digits + sizeof digits - at));
      return;
    }
  }
  appendBareNumberText(out, lineNumber);
}

void renumberLine(std::string_view line, StoredNumber lineNumber,
                  std::string& result) {
  std::size_t digits = 0;
  while (digits < kMaxLeadingDigits && digits < line.size() &&
         isDigit(line[digits])) {
    ++digits;
  }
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
