// Number text: how numbers become text and text becomes numbers, and the
// two precisions numbers live in. A working value is the 80-bit extended
// format, computed in software (Extended) so that the digits are the same
// on every CPU; a stored number is an IEEE single (float). Every numeric
// field of the job is a stored number; every computation is made on working
// values and rounded only when stored.
#ifndef TNCSPLIT_TEXTIO_NUMBERS_NUMBER_TEXT_H_
#define TNCSPLIT_TEXTIO_NUMBERS_NUMBER_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/numbers/extended.h"

using WorkingValue = Extended;
using StoredNumber = float;

// The one digit test of every text the program reads: 0 to 9, nothing else
// (no other code page's digits, whatever the locale).
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number's text: sign position (blank or "-"), then 16 significant
// digits from the exact binary value, ties to even, trimmed; plain form
// from 0.1 up to below 10^16, exponent form ("1.5E+020") elsewhere.
std::string formatNumber(WorkingValue x);

// formatNumber without its first character: no sign at all.
std::string bareNumberText(WorkingValue x);

// Appends bareNumberText(x) to out; the same text, without a temporary.
void appendBareNumberText(std::string& out, WorkingValue x);

// The working value the text begins with; 0 where it begins with none.
// Decimal form with E/e/D/d exponent, or the & radix forms (&H, &O, &Q, &B).
WorkingValue parseNumber(std::string_view text);

// Largest whole number not greater than x, exact.
WorkingValue floorNumber(WorkingValue x);

// Rounds a working value to a stored number, to nearest, ties to even.
// Raises RunError 6 when the result would be infinite (as 1E39 is).
StoredNumber storeNumber(WorkingValue x);

// The 16-bit whole-number conversion used for positions, counts and
// indexes: round to nearest, ties to even; RunError 6 outside
// -32768..32767.
std::int16_t wholeNumber(WorkingValue x);

#endif  // TNCSPLIT_TEXTIO_NUMBERS_NUMBER_TEXT_H_
