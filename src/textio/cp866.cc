#include "textio/cp866.h"

namespace {

// Code page 866 places А..Я at 80h..9Fh, а..п at A0h..AFh, р..я at E0h..EFh,
// Ё at F0h and ё at F1h.
int cp866OfCodePoint(unsigned cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x410 && cp <= 0x42F) return 0x80 + static_cast<int>(cp - 0x410);
  if (cp >= 0x430 && cp <= 0x43F) return 0xA0 + static_cast<int>(cp - 0x430);
  if (cp >= 0x440 && cp <= 0x44F) return 0xE0 + static_cast<int>(cp - 0x440);
  if (cp == 0x401) return 0xF0;
  if (cp == 0x451) return 0xF1;
  return '?';
}

}  // namespace

std::string cp866(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    unsigned cp = b;
    std::size_t len = 1;
    if (b >= 0xC0 && b < 0xE0 && i + 1 < utf8.size()) {
      cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      len = 2;
    } else if (b >= 0x80) {
      cp = 0xFFFD;  // not a two-byte sequence: no Cyrillic letter
      len = 1;
    }
    out.push_back(static_cast<char>(cp866OfCodePoint(cp)));
    i += len;
  }
  return out;
}
