#include "splitter/renumber.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void writeRenumbered(std::string_view rest, StoredNumber lineNumber,
                     std::string& result) {
  result.clear();
  appendBareNumberText(result, lineNumber);
  result.push_back(' ');
  result.append(rest.data(), rest.size());
}

}  // namespace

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
