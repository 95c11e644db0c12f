#include "splitter/job/renumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct RenumberCase {
  const char* name;
  std::string line;
  StoredNumber lineNumber;
  std::string expected;
};

class RenumberTable : public ::testing::TestWithParam<RenumberCase> {};

TEST_P(RenumberTable, CutsLeadingNumberAndOneCharacter) {
  const RenumberCase& c = GetParam();
  std::string result;
  renumberLine(c.line, c.lineNumber, result);
  EXPECT_EQ(result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RenumberTable,
    ::testing::Values(
        RenumberCase{"Ordinary", "12 L X+10 Y-5 R F1000", 3,
                     "3 L X+10 Y-5 R F1000"},
        RenumberCase{"NoLeadingDigitCutsFirstCharacter", "L X+5", 4,
                     "4  X+5"},
        RenumberCase{"LetterAfterDigitsIsCut", "12L X+1", 5, "5  X+1"},
        RenumberCase{"LeadingBlankIsTheCutCharacter", "  7 L", 1, "1  7 L"},
        RenumberCase{"LeadingZeros", "0012 L", 9, "9 L"},
        RenumberCase{"EmptyLine", "", 0, "0 "},
        RenumberCase{"DigitsOnly", "25", 7, "7 "},
        RenumberCase{"OneCharacter", "X", 2, "2 "},
        RenumberCase{"SevenDigits", "1234567 STOP M30", 2, "2 STOP M30"},
        RenumberCase{"SevenDigitsToTheEnd", "1234567", 2, "2 "},
        RenumberCase{"EighthDigitIsCut", "123456789 STOP", 2, "2 9 STOP"},
        RenumberCase{"TabAfterDigits", "3\tL", 8, "8 L"},
        RenumberCase{"RestKeptAsIs", "4 l  x+5  ", 6, "6 l  x+5  "},
        RenumberCase{"Cp866RestAndCutCharacter", "7\x8F\xE0\xA8 ", 10,
                     "10 \xE0\xA8 "},
        RenumberCase{"LargestExactLineNumber", "1 M", 16777216,
                     "16777216 M"}),
    [](const ::testing::TestParamInfo<RenumberCase>& info) {
      return std::string(info.param.name);
    });

// The copy loop hands the same result buffer in for every line: what it
// held before must not show through.
TEST(RenumberBuffer, ResultIsReplacedNotAppended) {
  std::string result = "999 A LONGER LINE FROM BEFORE";
  renumberLine("5 L", 0, result);
  EXPECT_EQ(result, "0 L");
  renumberLine("", 12, result);
  EXPECT_EQ(result, "12 ");
}

// The copy loop's buffer keeps its longest length: each view holds the
// line just put together and nothing of a longer one before it.
TEST(RenumberBuffer, KeptBufferGivesEachLineAlone) {
  const struct {
    std::string line;
    StoredNumber number;
    std::string expected;
  } lines[] = {{"12 L X+10 Y-5 R F1000 M3", 7, "7 L X+10 Y-5 R F1000 M3"},
               {"13 L", 16777216, "16777216 L"},
               {"", 0.5f, bareNumberText(0.5f) + " "},
               {"14 STOP", 1e30f, bareNumberText(1e30f) + " STOP"},
               {"15", 12, "12 "}};
  std::string buffer;
  std::size_t longest = 0;
  for (const auto& l : lines) {
    const std::string_view view = renumberInto(buffer, l.line, scanLine(l.line).digits, l.number);
    EXPECT_EQ(view, l.expected);
    EXPECT_EQ(view.data(), buffer.data());
    longest = std::max(longest, view.size());
    EXPECT_EQ(buffer.size(), longest);
  }
}

TEST(LineNumberText, PutAtAnOffsetKeepsWhatStandsBefore) {
  std::string out = "N=";
  std::size_t end = putLineNumberText(out, 2, 4711);
  EXPECT_EQ(out.substr(0, end), "N=4711");
  end = putLineNumberText(out, 2, 16777216);
  EXPECT_EQ(out.substr(0, end), "N=16777216");
  const std::size_t size = out.size();
  end = putLineNumberText(out, 2, 9);
  EXPECT_EQ(out.substr(0, end), "N=9");
  EXPECT_EQ(out.size(), size);  // never shortened
  end = putLineNumberText(out, end, -2.5f);
  EXPECT_EQ(out.substr(0, end), "N=9" + bareNumberText(-2.5f));
}

TEST(RenumberBuffer, LineMayBeAViewOfResult) {
  std::string buffer = "12 L X+10 Y-5 R F1000";
  renumberLine(buffer, 123, buffer);
  EXPECT_EQ(buffer, "123 L X+10 Y-5 R F1000");
}

}  // namespace

namespace {

// The line number's digits are the number text's, for every whole number
// a line may take and for the odd value a line number never is.
TEST(LineNumberText, IsTheBareNumberText) {
  std::vector<StoredNumber> values;
  for (int n = 0; n <= 200000; ++n) values.push_back(static_cast<StoredNumber>(n));
  for (StoredNumber v : {999999.0f, 1000000.0f, 9999999.0f, 10000000.0f, 16777215.0f,
                         16777216.0f, 16777218.0f, 1e10f, 0.5f, 6.25f, -1.0f, -0.0f, 1e30f}) {
    values.push_back(v);
  }
  std::string fast;
  for (StoredNumber v : values) {
    fast.clear();
    appendLineNumberText(fast, v);
    ASSERT_EQ(fast, bareNumberText(v)) << v;
  }
}

}  // namespace

namespace {

// Over random lines of digits, blanks and letters of every length up to
// 40: the leading digits counted one by one, at most seven, and the one
// character after them, cut; the line number and a blank in their place.
TEST(RenumberBuffer, SameAsCuttingByHand) {
  std::mt19937 rng(7);
  const std::string alphabet = "0123456789012345678 L\t/";
  std::string result;
  for (int round = 0; round < 20000; ++round) {
    std::string line(rng() % 41, ' ');
    for (char& c : line) c = alphabet[rng() % alphabet.size()];
    std::size_t digits = 0;
    while (digits < 7 && digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    const std::string rest = digits + 1 < line.size() ? line.substr(digits + 1) : "";
    const StoredNumber number = static_cast<StoredNumber>(rng() % 5000);
    renumberLine(line, number, result);
    ASSERT_EQ(result, bareNumberText(number) + " " + rest) << line;
  }
}

}  // namespace

TEST(LineNumberText, EveryDigitCountIsTheNumbersDigits) {
  // Each length from one digit to eight, at both ends of its range and
  // around the place where the digits pair up.
  std::string out;
  for (const std::uint32_t n : {0u, 9u, 10u, 99u, 100u, 101u, 999u, 1000u, 4711u, 9999u, 10000u,
                                 99999u, 100000u, 999999u, 1000000u, 9999999u, 10000000u,
                                 16777215u, 16777216u}) {
    const std::size_t end = putLineNumberText(out, 0, static_cast<StoredNumber>(n));
    EXPECT_EQ(out.substr(0, end), std::to_string(n));
  }
  for (std::uint32_t n = 0; n < 20000; ++n) {
    const std::size_t end = putLineNumberText(out, 0, static_cast<StoredNumber>(n));
    ASSERT_EQ(out.substr(0, end), std::to_string(n));
  }
}
