// Renumbering: every line copied into a part file loses its own leading
// number (up to seven digits) and the one character after it, and takes the
// number it has inside the part file instead, followed by one blank. The
// text of a line number, for copied lines and generated blocks alike.
#ifndef TNCSPLIT_SPLITTER_JOB_RENUMBER_H_
#define TNCSPLIT_SPLITTER_JOB_RENUMBER_H_

#include <string>
#include <string_view>

#include "splitter/job/line_scan.h"
#include "textio/numbers/number_text.h"

// Writes the text of a line number, bareNumberText(number) (for a whole
// number from 0 to 2^24 just its digits), into out from `at` on, out
// lengthened as needed but never shortened (the bytes after the text are
// no part of it); returns where the text ends.
std::size_t putLineNumberText(std::string& out, std::size_t at, StoredNumber number);

// Appends the text of a line number to out.
void appendLineNumberText(std::string& out, StoredNumber number);
void appendLineNumberText(std::string& out, WorkingValue number);

// The text of lineNumber + " " + the line without its first digits + 1
// characters (digits: its leading digits, 0 to 7, as its scan found it),
// put together at the start of buffer, which is lengthened as needed but
// never shortened, so that a buffer kept from line to line takes its room
// once. The view is of buffer; line must not be.
std::string_view renumberInto(std::string& buffer, std::string_view line, std::size_t digits,
                              StoredNumber lineNumber);

// The same as result's whole text: result is replaced, not appended to.
void renumberLine(std::string_view line, std::size_t digits, StoredNumber lineNumber,
                  std::string& result);

// The same, the line scanned here; line may even be a view of result.
void renumberLine(std::string_view line, StoredNumber lineNumber, std::string& result);

#endif  // TNCSPLIT_SPLITTER_JOB_RENUMBER_H_
