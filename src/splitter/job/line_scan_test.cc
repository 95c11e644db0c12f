#include "splitter/job/line_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The scan as the rule reads, one byte after the other.
LineScan scanByHand(const std::string& line) {
  LineScan scan;
  while (scan.digits < kMaxLeadingDigits && scan.digits < line.size() &&
         line[scan.digits] >= '0' && line[scan.digits] <= '9') {
    ++scan.digits;
  }
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    if (c >= 'X' && c <= 'Z' && scan.axis[c - 'X'] == kNotFound) scan.axis[c - 'X'] = at;
    if (scan.marker == kNotFound && line.compare(at, 3, "PGM") == 0) scan.marker = at;
    if (c >= ';' && c <= 'Z') scan.marks |= LineMarks{1} << (c - ';');
    if (c == 'R') {
      if (scan.firstR == kNotFound) scan.firstR = at;
      scan.lastR = at;
    }
  }
  return scan;
}

void expectSameScan(const LineScan& got, const LineScan& expected, const std::string& line) {
  EXPECT_EQ(got.digits, expected.digits) << line;
  EXPECT_EQ(got.marker, expected.marker) << line;
  for (int axis = 0; axis < kAxisCount; ++axis) EXPECT_EQ(got.axis[axis], expected.axis[axis]) << line;
  EXPECT_EQ(got.marks, expected.marks) << line;
  EXPECT_EQ(got.firstR, expected.firstR) << line;
  EXPECT_EQ(got.lastR, expected.lastR) << line;
}

struct ScanCase {
  const char* name;
  std::string line;
  std::size_t digits, marker, x, y, z;
};

class LineScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(LineScanTable, FindsDigitsMarkerAndFirstAxisLetters) {
  const ScanCase& c = GetParam();
  const LineScan scan = scanLine(c.line);
  EXPECT_EQ(scan.digits, c.digits);
  EXPECT_EQ(scan.marker, c.marker);
  EXPECT_EQ(scan.axis[kAxisX], c.x);
  EXPECT_EQ(scan.axis[kAxisY], c.y);
  EXPECT_EQ(scan.axis[kAxisZ], c.z);
}

constexpr std::size_t kNo = kNotFound;

INSTANTIATE_TEST_SUITE_P(
    Lines, LineScanTable,
    ::testing::Values(
        ScanCase{"Move", "123456 L X+12.345 Y-67.89 R F1000", 6, kNo, 9, 18, kNo},
        ScanCase{"Empty", "", 0, kNo, kNo, kNo, kNo},
        ScanCase{"DigitsOnlyShort", "12345", 5, kNo, kNo, kNo, kNo},
        ScanCase{"SevenDigitsAtMost", "123456789 Z", 7, kNo, kNo, kNo, 10},
        ScanCase{"EightDigitsThenLetter", "12345678X", 7, kNo, 8, kNo, kNo},
        ScanCase{"FirstOfEachLetterDecides", "8 Z X+0 Y+0 Z-40 X1", 1, kNo, 4, 8, 2},
        ScanCase{"MarkerAcrossWords", "1234 CAPGM 77", 4, 7, kNo, kNo, kNo},
        ScanCase{"MarkerInLastBytes", "5 CALL PGM", 1, 7, kNo, kNo, kNo},
        ScanCase{"MarkerCutShortAtEnd", "5 CALL PG", 1, kNo, kNo, kNo, kNo},
        ScanCase{"FirstWholeMarker", "0 PG PGM 1 PGM 2", 1, 5, kNo, kNo, kNo},
        ScanCase{"SmallLettersAreNotLooked", "7 pgm x y z", 1, kNo, kNo, kNo, kNo},
        ScanCase{"NeighboursOfTheLetters", "1 OQRW[\\]^_ PGMX", 1, 12, 15, kNo, kNo},
        // Code page 866 letters with the top bit set over P, X, Y, Z.
        ScanCase{"Cp866IsNoLetter", "9 \xD0\xC7\xCD \xD8\xD9\xDA X", 1, kNo, 10, kNo, kNo},
        ScanCase{"LetterInLastByteOfLongLine", "0123456789ABCDEFGHIJKLMNOQRSTUVWY", 7, kNo, kNo, 32, kNo}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// The marks: each byte from ; to Z the line holds, once however often; its
// neighbours, small letters and code page 866 letters none.
TEST(LineScan, MarksTheBytesFromSemicolonToZ) {
  struct Case {
    std::string line;
    LineMarks marks;
  };
  const Case cases[] = {
      {"", 0},
      {"123456 L X+12.345 Y-67.89 R F1000", marksOf("LXYRF")},
      {"5 CYCL DEF 1.0 ; DEPTH", marksOf("CYLDEF;PTH")},
      {"7 FN 0: Q1 = +5 <>?@", marksOf("FNQ=<>?@")},
      {"1 :[\\]^_ lxyz \xC0\xDA AZAZ", marksOf("AZ")},
  };
  for (const Case& c : cases) EXPECT_EQ(scanLine(c.line).marks, c.marks) << c.line;
}

// Eight bytes are looked at at once: over random lines of every length up
// to 40, made of the bytes that matter and their neighbours, the scan
// finds what a look at each byte finds.
TEST(LineScan, SameAsByteByByte) {
  std::mt19937 rng(19);
  const std::string alphabet = std::string("0123456789 PGMXYZWR[+-.;:@ALQ") + "\xD0\xD8\xDA\x80\xBB";
  for (int round = 0; round < 50000; ++round) {
    std::string line(rng() % 41, ' ');
    for (char& c : line) c = alphabet[rng() % alphabet.size()];
    expectSameScan(scanLine(line), scanByHand(line), line);
    EXPECT_EQ(leadingDigits(line), scanByHand(line).digits) << line;
    if (HasFailure()) return;
  }
}

// A view that stops inside a longer text: nothing after its end counts.
TEST(LineScan, LooksAtNothingPastTheView) {
  const std::string text = "12 L X+1 YPGM Z3 X";
  for (std::size_t size = 0; size <= text.size(); ++size) {
    const std::string line = text.substr(0, size);
    expectSameScan(scanLine(std::string_view(text.data(), size)), scanByHand(line), line);
    EXPECT_EQ(leadingDigits(std::string_view(text.data(), size)), scanByHand(line).digits) << line;
  }
}

}  // namespace
