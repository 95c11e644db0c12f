#include "splitter/job/line_scan.h"

namespace {

// The bytes whose places the scan keeps: the axes, the R's and the P of
// "PGM". Any other marked byte only sets its mark.
constexpr LineMarks kPlacedMarks = marksOf("PRXYZ");

// A placed byte c of the scan at `at`: the first X, Y and Z, the first and
// last R, the first "PGM".
inline void placeByte(LineScan& scan, const char* data, std::size_t size, std::size_t at, char c) {
  if (c >= 'X') {
    std::size_t& first = scan.axis[c - 'X'];
    if (first == kNotFound) first = at;
  } else if (c == 'R') {
    if (scan.firstR == kNotFound) scan.firstR = at;
    scan.lastR = at;
  } else if (scan.marker == kNotFound && at + 2 < size && data[at + 1] == 'G' &&
             data[at + 2] == 'M') {
    scan.marker = at;
  }
}

// The marked bytes of a word whose first byte stands at `at`, each looked
// at (taken from the word, not from the line again): its mark set, and
// its place kept where it is one of kPlacedMarks.
inline void noteLetters(LineScan& scan, const char* data, std::size_t size, std::size_t at,
                        LineWord word) {
  LineWord flags = bytesBetween(word, kFirstMarked, kLastMarked);
  for (; flags != 0; flags &= flags - 1) {
    const std::size_t shift = 8 * firstFlaggedByte(flags);
    const char c = static_cast<char>(word >> shift);
    const LineMarks mark = markOf(c);
    scan.marks |= mark;
    if ((mark & kPlacedMarks) != 0) placeByte(scan, data, size, at + shift / 8, c);
  }
}

// The leading digits of a line whose first eight bytes (or all of them,
// zeros after) are `first`: at most seven.
inline std::size_t digitsOf(LineWord first) {
  const std::size_t digits = firstFlaggedByte(~bytesBetween(first, '0', '9') & kByteFlags);
  return digits > kMaxLeadingDigits ? kMaxLeadingDigits : digits;
}

// The scan of a line of one byte or more, into a record of its own: the
// caller's copy is written once, not at every letter.
inline LineScan scanBytes(const char* data, std::size_t size) {
  LineScan scan;
  const LineWord first = lineWordAt(data, size, 0);
  scan.digits = digitsOf(first);
  // Eight bytes at a time: only the capital letters (and ; to @) among
  // them are looked at one by one, most words of a program line hold one.
  noteLetters(scan, data, size, 0, first);
  std::size_t at = 8;
  for (; at + 8 <= size; at += 8) noteLetters(scan, data, size, at, loadLineWord(data + at));
  if (at < size) noteLetters(scan, data, size, at, lineWordAt(data, size, at));
  return scan;
}

}  // namespace

LineWord shortLineWordAt(const char* text, std::size_t size, std::size_t at) {
  char bytes[8] = {};
  std::memcpy(bytes, text + at, size - at);
  return loadLineWord(bytes);
}

LineScan scanLine(std::string_view line) {
  if (line.empty()) return LineScan{};
  return scanBytes(line.data(), line.size());
}

std::size_t leadingDigits(std::string_view line) {
  if (line.empty()) return 0;
  return digitsOf(lineWordAt(line.data(), line.size(), 0));
}
