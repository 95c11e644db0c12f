#include "splitter/job/line_scan.h"

namespace {

// The place of a flagged byte in the scan: the first X, Y and Z, and the
// first "PGM".
inline void noteByte(LineScan& scan, const char* data, std::size_t size, std::size_t at) {
  const char c = data[at];
  if (c != 'P') {
    std::size_t& first = scan.axis[c - 'X'];
    if (first == kNotFound) first = at;
  } else if (scan.marker == kNotFound && at + 2 < size && data[at + 1] == 'G' &&
             data[at + 2] == 'M') {
    scan.marker = at;
  }
}

// The P, X, Y and Z of a word whose first byte stands at `at`, each looked at.
inline void noteLetters(LineScan& scan, const char* data, std::size_t size, std::size_t at,
                        LineWord word) {
  LineWord flags = bytesBetween(word, 'X', 'Z') | bytesBetween(word, 'P', 'P');
  for (; flags != 0; flags &= flags - 1) noteByte(scan, data, size, at + firstFlaggedByte(flags));
}

}  // namespace

LineScan scanLine(std::string_view line) {
  LineScan scan;
  const char* const data = line.data();
  const std::size_t size = line.size();
  if (size == 0) return scan;
  const LineWord first = lineWordAt(data, size, 0);
  scan.digits = firstFlaggedByte(~bytesBetween(first, '0', '9') & kByteFlags);
  if (scan.digits > kMaxLeadingDigits) scan.digits = kMaxLeadingDigits;
  // Eight bytes at a time: only the P, X, Y and Z among them are looked at
  // one by one, most words of a program line hold one or none.
  noteLetters(scan, data, size, 0, first);
  std::size_t at = 8;
  for (; at + 8 <= size; at += 8) noteLetters(scan, data, size, at, loadLineWord(data + at));
  if (at < size) noteLetters(scan, data, size, at, lineWordAt(data, size, at));
  return scan;
}
