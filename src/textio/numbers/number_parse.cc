// Parsing: the text a number is written in, read into its decimal value
// M * 10^c (decimal forms) or a 16-bit pattern (the & forms), within the
// number rules' limits; decimal_scale rounds M * 10^c.
#include <cstdint>
#include <string_view>

#include "textio/numbers/decimal_scale.h"
#include "textio/numbers/number_text.h"

namespace {

// The & forms: &H (hex), &O / &Q or no letter (octal), &B (binary), gathered
// as an unsigned 16-bit pattern and read as signed.
// Precondition: text[i] is the character after "&".
WorkingValue parseRadix(std::string_view text, std::size_t i) {
  unsigned base = 8;
  if (i < text.size()) {
    switch (text[i]) {
      case 'H': case 'h': base = 16; ++i; break;
      case 'O': case 'o': case 'Q': case 'q': base = 8; ++i; break;
      case 'B': case 'b': base = 2; ++i; break;
      default: break;
    }
  }
  std::uint32_t value = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
    if (value > 0xFFFF) return 0;
    any = true;
  }
  if (!any) return 0;
  return value >= 0x8000 ? WorkingValue(static_cast<int>(value) - 0x10000)
                         : WorkingValue(value);
}

}  // namespace

WorkingValue parseNumber(std::string_view text) {
  std::size_t i = 0;
  std::size_t size = text.size();
  while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i < size && text[i] == '&') return parseRadix(text, i + 1);

  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Mantissa: at most 18 digits, leading zeros counted, so M < 10^18 fits.
  std::uint64_t m = 0;
  int digits = 0;
  int fractionDigits = 0;
  for (; i < size && isDigit(text[i]); ++i) {
    if (++digits > 18) return 0;
    m = m * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (i < size && text[i] == '.') {
    for (++i; i < size && isDigit(text[i]); ++i) {
      if (++digits > 18) return 0;
      m = m * 10 + static_cast<unsigned>(text[i] - '0');
      ++fractionDigits;
    }
  }
  if (digits == 0) return 0;

  int exponent = 0;
  if (i < size && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' ||
                   text[i] == 'd')) {
    ++i;
    bool exponentNegative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      ++i;
    }
    if (i >= size || !isDigit(text[i])) return 0;
    for (; i < size && isDigit(text[i]); ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > 324) return 0;
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (m == 0) return 0;
  int c = exponent - fractionDigits;
  if (c < -306 || c > 306) return 0;
  WorkingValue magnitude = scaleDecimal(m, c);
  return negative ? -magnitude : magnitude;
}
