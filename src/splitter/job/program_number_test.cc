#include "splitter/job/program_number.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "textio/numbers/number_text.h"

namespace {

// Every case starts from a job that already holds program 55, so that a
// line that must leave the fields alone shows it.
constexpr const char* kBefore = "55";
constexpr StoredNumber kBeforeValue = 55;

struct ProgramCase {
  const char* name;
  std::string line;
  std::string expectedText;
  StoredNumber expectedNumber;
};

class ProgramNumberTable : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramNumberTable, TakesDigitsAfterFirstMarker) {
  const ProgramCase& c = GetParam();
  SplitJob job;
  job.programNumberText = kBefore;
  job.programNumber = kBeforeValue;
  captureProgramNumber(job, c.line);
  EXPECT_EQ(job.programNumberText, c.expectedText);
  EXPECT_EQ(job.programNumber, c.expectedNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgramNumberTable,
    ::testing::Values(
        ProgramCase{"Begin", "0 BEGIN PGM 1234 MM", "1234", 1234},
        ProgramCase{"LeadingZerosKept", "0 BEGIN PGM 0077 MM", "0077", 77},
        ProgramCase{"SevenDigitsAtMost", "0 BEGIN PGM 123456789 MM",
                    "1234567", 1234567},
        ProgramCase{"SkippedCharacterIsADigit", "0 BEGIN PGM12 MM", "2", 2},
        ProgramCase{"TwoBlanks", "0 BEGIN PGM  12 MM", "", 0},
        ProgramCase{"LettersAfterMarker", "0 BEGIN PGM ABC MM", "", 0},
        ProgramCase{"LineEndsAtMarker", "5 END PGM", "", 0},
        ProgramCase{"LineEndsOneAfterMarker", "5 END PGM ", "", 0},
        ProgramCase{"DigitsToLineEnd", "5 END PGM 31", "31", 31},
        ProgramCase{"SmallLettersAreNoMarker", "0 BEGIN pgm 5 MM", kBefore,
                    kBeforeValue},
        ProgramCase{"OnlyFirstMarkerCounts", "5 END PGM 9 MM PGM 7", "9", 9},
        ProgramCase{"MarkerInsideAWord", "7 CALL XPGMA42", "42", 42},
        ProgramCase{"PartialMarkerFirst", "7 PG PGM 3", "3", 3},
        ProgramCase{"MarkerRightAfterAP", "7 CALL PPGM 4", "4", 4},
        ProgramCase{"LineIsTheMarker", "PGM", "", 0},
        ProgramCase{"LineEndsInPartOfAMarker", "7 L PG", kBefore, kBeforeValue},
        ProgramCase{"NoMarker", "12 L X+10 Y-5 R F1000", kBefore,
                    kBeforeValue},
        ProgramCase{"EmptyLine", "", kBefore, kBeforeValue}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) {
      return std::string(info.param.name);
    });

// A later program in the source replaces the earlier one in both fields,
// and a marker without digits clears them.
TEST(ProgramNumberSequence, LaterMarkersReplaceBothFields) {
  SplitJob job;
  EXPECT_EQ(job.programNumberText, "");
  EXPECT_EQ(job.programNumber, 0);
  captureProgramNumber(job, "0 BEGIN PGM 0077 MM");
  captureProgramNumber(job, "1 BLK FORM 0.1 Z X+0 Y+0 Z-40");
  EXPECT_EQ(job.programNumberText, "0077");
  EXPECT_EQ(job.programNumber, 77);
  captureProgramNumber(job, "40 CALL PGM 12 MM");
  EXPECT_EQ(job.programNumberText, "12");
  EXPECT_EQ(job.programNumber, 12);
  captureProgramNumber(job, "41 END PGM");
  EXPECT_EQ(job.programNumberText, "");
  EXPECT_EQ(job.programNumber, 0);
}

}  // namespace

namespace {

// Over random lines of every length, made of the marker's letters, digits
// and blanks: the capture takes what follows the first "PGM" as find sees
// it, or leaves the fields alone.
TEST(ProgramNumberSequence, FirstMarkerAsFindSeesIt) {
  std::mt19937 rng(1234);
  const std::string alphabet = "PPGGMM 0123456789pX";
  for (int round = 0; round < 20000; ++round) {
    std::string line(rng() % 48, ' ');
    for (char& c : line) c = alphabet[rng() % alphabet.size()];
    SplitJob job;
    job.programNumberText = "55";
    captureProgramNumber(job, line);
    const std::size_t at = line.find("PGM");
    std::string expected = "55";
    if (at != std::string::npos) {
      expected.clear();
      for (std::size_t i = at + 4; i < line.size() && expected.size() < 7 && line[i] >= '0' && line[i] <= '9'; ++i) {
        expected.push_back(line[i]);
      }
    }
    ASSERT_EQ(job.programNumberText, expected) << line;
  }
}

}  // namespace
