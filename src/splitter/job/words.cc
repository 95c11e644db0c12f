#include "splitter/job/words.h"

#include <errno.h>

#include <cstring>

#include "textio/system/system_console.h"

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::string shownName(std::string_view text) {
  std::size_t controls = 0;
  for (const char c : text) controls += isControl(static_cast<unsigned char>(c)) ? 1 : 0;
  if (controls == 0) return std::string(text);
  std::string out;
  enum { kPlain, kQuoted, kEscaped } within = kPlain;
  const auto enter = [&out, &within](decltype(within) next, const char* opening) {
    if (within == next) return;
    if (within != kPlain) out += '\'';
    out += opening;
    within = next;
  };
  for (const char c : text) {
    const unsigned char code = static_cast<unsigned char>(c);
    if (isControl(code)) {
      enter(kEscaped, "$'");
      static const char kNamed[] = "\a\b\t\n\v\f\r";  // as \a \b \t \n \v \f \r
      if (c != '\0' && std::strchr(kNamed, c) != nullptr) {
        out += '\\';
        out += "abtnvfr"[std::strchr(kNamed, c) - kNamed];
      } else {
        const char octal[] = {'\\', static_cast<char>('0' + (code >> 6)), static_cast<char>('0' + ((code >> 3) & 7)),
                              static_cast<char>('0' + (code & 7)), '\0'};
        out += octal;
      }
    } else if (c == '\'') {
      if (within != kPlain) out += '\'';
      within = kPlain;
      out += "\\'";
    } else {
      enter(kQuoted, "'");
      out += c;
    }
  }
  if (within != kPlain) out += '\'';
  return out;
}

std::string quotedText(std::string_view text) {
  const std::string shown = shownName(text);
  if (shown.size() != text.size()) return shown;
  return "'" + shown + "'";
}

int writeText(int fd, const std::string& text) {
  if (sys::writeStandardText(fd, text)) return 0;
  return errno != 0 ? errno : EIO;
}
