#include "splitter/job/axis_words.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "textio/numbers/number_text.h"

namespace {

struct AxisState {
  std::string text;
  StoredNumber value;
};

// Every case starts from earlier captures X+1, Y+2, Z+3, so that an axis a
// line must leave alone shows it.
const AxisState kEarlier[kAxisCount] = {{"+1", 1}, {"+2", 2}, {"+3", 3}};

SplitJob jobWithEarlierCaptures() {
  SplitJob job;
  for (int axis = 0; axis < kAxisCount; ++axis) {
    job.axisText[axis] = kEarlier[axis].text;
    job.axisValue[axis] = kEarlier[axis].value;
  }
  return job;
}

// The registers as a part boundary sees them: settled first.
void expectAxes(SplitJob job, const AxisState (&expected)[kAxisCount]) {
  static const char* const kNames[kAxisCount] = {"X", "Y", "Z"};
  settleAxisValues(job);
  for (int axis = 0; axis < kAxisCount; ++axis) {
    EXPECT_EQ(job.axisText[axis], expected[axis].text) << kNames[axis];
    EXPECT_EQ(job.axisValue[axis], expected[axis].value) << kNames[axis];
  }
}

struct AxisCase {
  const char* name;
  std::string line;
  AxisState expected[kAxisCount];
};

class AxisWordsTable : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisWordsTable, FirstLetterOfEachAxisDecides) {
  const AxisCase& c = GetParam();
  SplitJob job = jobWithEarlierCaptures();
  captureAxisWords(job, c.line);
  expectAxes(job, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AxisWordsTable,
    ::testing::Values(
        AxisCase{"LinearMove",
                 "5 L X+10.5 Y-20 R F1000",
                 {{"+10.5", 10.5f}, {"-20", -20}, {"+3", 3}}},
        AxisCase{"XOfMaxIsFollowedByBlank",
                 "7 L Z+100 R F MAX M3",
                 {{"+1", 0}, {"+2", 2}, {"+100", 100}}},
        AxisCase{"YOfCyclIsFollowedByLetter",
                 "10 CYCL DEF 4.0 Y+5",
                 {{"+1", 1}, {"+2", 0}, {"+3", 3}}},
        AxisCase{"LaterZIsNotLookedAt",
                 "8 Z X+0 Y+0 Z-40",
                 {{"+0", 0}, {"+0", 0}, {"+3", 0}}},
        AxisCase{"NineCharactersAtMost",
                 "6 L X+1234.5678",
                 {{"+1234.567", 1234.567f}, {"+2", 2}, {"+3", 3}}},
        AxisCase{"SignOnly",
                 "2 L X+ Y5",
                 {{"+", 0}, {"5", 5}, {"+3", 3}}},
        AxisCase{"CommaStaysInText",
                 "3 L X+1,5",
                 {{"+1,5", 1}, {"+2", 2}, {"+3", 3}}},
        AxisCase{"SlashAndPointsStayInText",
                 "3 L Y12/5 Z1.2.3",
                 {{"+1", 1}, {"12/5", 12}, {"1.2.3", 1.2f}}},
        AxisCase{"SmallLettersAreNoAxis",
                 "4 L x+5 y+6 z+7",
                 {{"+1", 1}, {"+2", 2}, {"+3", 3}}},
        AxisCase{"LineEndsWithLetter",
                 "9 L X",
                 {{"+1", 0}, {"+2", 2}, {"+3", 3}}},
        AxisCase{"HighCharacterEndsValue",
                 "9 L Z-5\xE0\x31",
                 {{"+1", 1}, {"+2", 2}, {"-5", -5}}},
        AxisCase{"EmptyLine", "", {{"+1", 1}, {"+2", 2}, {"+3", 3}}}),
    [](const ::testing::TestParamInfo<AxisCase>& info) {
      return std::string(info.param.name);
    });

struct TailCase {
  const char* name;
  std::string tail;
  AxisState expected;  // of the axis given, here Z
};

class AxisValueTable : public ::testing::TestWithParam<TailCase> {};

TEST_P(AxisValueTable, TailGivesTextAndRegister) {
  const TailCase& c = GetParam();
  SplitJob job = jobWithEarlierCaptures();
  captureAxisValue(job, kAxisZ, c.tail);
  const AxisState expected[kAxisCount] = {kEarlier[kAxisX], kEarlier[kAxisY],
                                          c.expected};
  expectAxes(job, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, AxisValueTable,
    ::testing::Values(TailCase{"Empty", "", {"+3", 0}},
                      TailCase{"Blank", " -40", {"+3", 0}},
                      TailCase{"Letter", "R F100", {"+3", 0}},
                      TailCase{"Value", "-40 R", {"-40", -40}},
                      TailCase{"ValueToTheEnd", "-12.345", {"-12.345", -12.345f}},
                      TailCase{"NineOfTen", "1234567890", {"123456789", 123456789.0f}},
                      TailCase{"EightThenBlank", "12345678 9", {"12345678", 12345678.0f}},
                      TailCase{"NineToTheEnd", "-1234.567", {"-1234.567", -1234.567f}},
                      TailCase{"NeighboursEndValue", "5:1*2", {"5", 5}},
                      TailCase{"StarIsNoValue", "*5", {"+3", 0}},
                      TailCase{"AllValueCharacters", "+,-./09", {"+,-./09", 0}}),
    [](const ::testing::TestParamInfo<TailCase>& info) {
      return std::string(info.param.name);
    });

// The values carry over from line to line; a line without a value after Z
// zeroes the register but keeps the last Z text, which the next opening
// block relies on.
TEST(AxisWordsSequence, TextSurvivesFailedCapture) {
  SplitJob job;
  expectAxes(job, {{"", 0}, {"", 0}, {"", 0}});
  captureAxisWords(job, "10 L X+50 Y-12.5 Z-30 R F1000");
  captureAxisWords(job, "11 L Y-13 R");
  expectAxes(job, {{"+50", 50}, {"-13", -13}, {"-30", -30}});
  captureAxisWords(job, "12 L Z R F100 M");
  expectAxes(job, {{"+50", 50}, {"-13", -13}, {"-30", 0}});
}

// A register is settled from the text of the last successful capture, and
// a failed capture after it leaves 0 even though the text stays; settling
// twice changes nothing.
TEST(AxisWordsSequence, SettlingGivesTheLastCapturesRegister) {
  SplitJob job;
  captureAxisWords(job, "10 L Z-30 R");
  captureAxisWords(job, "11 L Z-31.5 R");
  settleAxisValues(job);
  EXPECT_EQ(job.axisValue[kAxisZ], -31.5f);
  captureAxisWords(job, "12 L Z-32 R");
  captureAxisWords(job, "13 L Z R");
  settleAxisValues(job);
  settleAxisValues(job);
  EXPECT_EQ(job.axisText[kAxisZ], "-32");
  EXPECT_EQ(job.axisValue[kAxisZ], 0.0f);
  captureAxisWords(job, "14 L Z+100.0 R");
  settleAxisValues(job);
  EXPECT_EQ(job.axisValue[kAxisZ], 100.0f);
  // The same with tails of sixteen bytes and more.
  captureAxisWords(job, "15 L X+1 Y+2 Z-33.25 R F1000 M3 ; a long remark");
  captureAxisWords(job, "16 L Z R F100 M3 ; another long remark");
  settleAxisValues(job);
  EXPECT_EQ(job.axisText[kAxisZ], "-33.25");
  EXPECT_EQ(job.axisValue[kAxisZ], 0.0f);
}

// The capture as first written, letter by letter and the value at once,
// against the capture of the copy loop over random lines of every length,
// the registers compared at random boundaries.
void referenceCapture(SplitJob& job, std::string_view line) {
  static const char letters[kAxisCount] = {'X', 'Y', 'Z'};
  for (int axis = 0; axis < kAxisCount; ++axis) {
    const std::size_t at = line.find(letters[axis]);
    if (at == std::string_view::npos) continue;
    const std::string_view tail = line.substr(at + 1);
    std::size_t length = 0;
    while (length < kMaxValueLength && length < tail.size() && isValueCharacter(tail[length])) ++length;
    if (length == 0) {
      job.axisValue[axis] = 0;
      continue;
    }
    job.axisText[axis] = std::string(tail.substr(0, length));
    job.axisValue[axis] = storeNumber(parseNumber(tail.substr(0, length)));
  }
}

TEST(AxisWordsSequence, SameAsCapturingEachLineInFull) {
  std::mt19937 rng(90);
  const std::string alphabet = "XYZXYZ+-.,/0123456789  LRFMx*:\x80\xff\xab\xb9";
  SplitJob fast;
  SplitJob reference;
  for (int line = 0; line < 20000; ++line) {
    std::string text(rng() % 64, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    captureAxisWords(fast, text);
    referenceCapture(reference, text);
    if (rng() % 7 == 0) {
      settleAxisValues(fast);
      for (int axis = 0; axis < kAxisCount; ++axis) {
        ASSERT_EQ(fast.axisText[axis], reference.axisText[axis]) << "line " << line << ": " << text;
        ASSERT_EQ(fast.axisValue[axis], reference.axisValue[axis]) << "line " << line << ": " << text;
      }
    }
  }
}

}  // namespace
