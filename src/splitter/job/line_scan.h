// One look at a source line: how many digits it starts with, where its
// first "PGM" stands, where the first X, Y and Z and the first and last R
// stand, and which capital
// letters (and which of ; < = > ? @) it holds. The copy, the program-number
// capture and the axis-word capture all take their places from here, the
// dialect's reading its marks (whether a block must be read in full), and
// the captures read their value runs with the same eight-bytes-at-a-time
// helpers.
#ifndef TNCSPLIT_SPLITTER_JOB_LINE_SCAN_H_
#define TNCSPLIT_SPLITTER_JOB_LINE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr int kAxisX = 0;
constexpr int kAxisY = 1;
constexpr int kAxisZ = 2;
constexpr int kAxisCount = 3;

// Leading digits counted at most, however many the line starts with.
constexpr std::size_t kMaxLeadingDigits = 7;

constexpr std::size_t kNotFound = std::string_view::npos;

// The bytes from ; to Z (3Bh to 5Ah: the semicolon, < = > ? @ and the
// capital letters) that a line holds, one bit each: bit c - ';'.
using LineMarks = std::uint32_t;
constexpr char kFirstMarked = ';';
constexpr char kLastMarked = 'Z';
static_assert(kLastMarked - kFirstMarked < 32, "one bit for each marked byte");

constexpr LineMarks markOf(char c) { return LineMarks{1} << (c - kFirstMarked); }
constexpr LineMarks marksOf(std::string_view bytes) {
  LineMarks marks = 0;
  for (const char c : bytes) marks |= markOf(c);
  return marks;
}

struct LineScan {
  std::size_t digits = 0;              // leading digits, at most seven
  std::size_t marker = kNotFound;      // the "P" of the first "PGM" (capitals)
  std::size_t axis[kAxisCount] = {kNotFound, kNotFound, kNotFound};  // first X, Y, Z
  LineMarks marks = 0;                 // the bytes from ; to Z it holds
  std::size_t firstR = kNotFound;      // the first R and the last
  std::size_t lastR = kNotFound;
};

LineScan scanLine(std::string_view line);

// The scan's leading digits alone (at most seven), for a caller that needs
// no more of it: one look at the first eight bytes.
std::size_t leadingDigits(std::string_view line);

// Eight bytes of a line as one number, the first byte in the lowest eight
// bits whatever the processor's byte order; each byte's top bit is its
// flag in the masks below.
using LineWord = std::uint64_t;
constexpr LineWord kEveryByte = 0x0101010101010101u;
constexpr LineWord kByteFlags = 0x80 * kEveryByte;

inline LineWord loadLineWord(const char* at) {
  unsigned char b[8];
  std::memcpy(b, at, sizeof b);
  return LineWord{b[0]} | LineWord{b[1]} << 8 | LineWord{b[2]} << 16 | LineWord{b[3]} << 24 |
         LineWord{b[4]} << 32 | LineWord{b[5]} << 40 | LineWord{b[6]} << 48 |
         LineWord{b[7]} << 56;
}

inline void storeLineWord(char* at, LineWord word) {
  unsigned char b[8] = {
      static_cast<unsigned char>(word),       static_cast<unsigned char>(word >> 8),
      static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24),
      static_cast<unsigned char>(word >> 32), static_cast<unsigned char>(word >> 40),
      static_cast<unsigned char>(word >> 48), static_cast<unsigned char>(word >> 56)};
  std::memcpy(at, b, sizeof b);
}

// lineWordAt of a text shorter than eight bytes, copied out of line.
LineWord shortLineWordAt(const char* text, std::size_t size, std::size_t at);

// The bytes of text from `at` on (at < size), eight of them or as many as
// are left with zero bytes after them: never a byte past the end.
inline LineWord lineWordAt(const char* text, std::size_t size, std::size_t at) {
  if (at + 8 <= size) return loadLineWord(text + at);
  // The last eight bytes, the ones before `at` shifted out.
  if (size >= 8) return loadLineWord(text + size - 8) >> (8 * (8 - (size - at)));
  return shortLineWordAt(text, size, at);
}

// The flag of every byte from lo to hi (lo >= 1, hi < 80h); bytes of 80h
// and more, the letters of code page 866, are never flagged.
inline LineWord bytesBetween(LineWord word, unsigned lo, unsigned hi) {
  const LineWord low7 = word & ~kByteFlags;
  const LineWord atLeastLo = low7 + (0x80 - lo) * kEveryByte;
  const LineWord aboveHi = low7 + (0x7F - hi) * kEveryByte;
  return atLeastLo & ~aboveHi & ~word & kByteFlags;
}

// Where the first flagged byte of the word stands, 0 to 7; 8 for none.
inline std::size_t firstFlaggedByte(LineWord flags) {
#if defined(__GNUC__)
  // The compiler's count of trailing zero bits, one instruction where the
  // processor has it.
  if (flags != 0) return static_cast<unsigned>(__builtin_ctzll(flags)) / 8;
  return 8;
#endif
  const LineWord lowest = flags & (~flags + 1);
  const LineWord before = ((lowest >> 7) - 1) & kEveryByte;  // 01h for each byte before it
  return static_cast<std::size_t>((before * kEveryByte) >> 56);
}

#endif  // TNCSPLIT_SPLITTER_JOB_LINE_SCAN_H_
