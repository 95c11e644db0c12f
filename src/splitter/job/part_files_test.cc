#include "splitter/job/part_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "splitter/job/axis_words.h"
#include "splitter/faces/driver.h"
#include "splitter/job/job_steps.h"
#include "test_support.h"
#include "textio/screen/console.h"
#include "textio/screen/cp866.h"
#include "textio/files/line_files.h"
#include "textio/run_error.h"

namespace {

// ---------------------------------------------------------------- names

struct SuffixCase {
  StoredNumber partNumber;
  const char* suffix;
  const char* fileName;
};

class PartSuffixTable : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(PartSuffixTable, FirstThreeOfNumberAndDashes) {
  const SuffixCase& c = GetParam();
  EXPECT_EQ(partSuffixFor(c.partNumber), c.suffix);
  EXPECT_EQ(partFileName(partSuffixFor(c.partNumber)), c.fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PartSuffixTable,
    ::testing::Values(SuffixCase{1, "1--", "TNC_____.1--"},
                      SuffixCase{2, "2--", "TNC_____.2--"},
                      SuffixCase{9, "9--", "TNC_____.9--"},
                      SuffixCase{10, "10-", "TNC_____.10-"},
                      SuffixCase{99, "99-", "TNC_____.99-"},
                      SuffixCase{100, "100", "TNC_____.100"},
                      SuffixCase{999, "999", "TNC_____.999"}),
    [](const ::testing::TestParamInfo<SuffixCase>& info) {
      return "Part" + std::to_string(static_cast<int>(info.param.partNumber));
    });

TEST(PartFileName, IsTwelveCharactersWithTheStem) {
  SplitJob job;
  EXPECT_EQ(partFileName(job.partSuffix), "TNC_____.1--");
  EXPECT_EQ(partFileName(job.partSuffix).size(), 12u);
}

// ------------------------------------------------------- files on disk

// Each test runs in a fresh empty directory of its own and reads the part
// files back byte for byte.
class PartFilesDir : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = std::make_unique<ScratchDir>(); }

  void TearDown() override {
    closeAllFiles();
    dir_.reset();
  }

  // Stands in for the copy loop: copied lines numbered first to last.
  static void writeCopiedLines(int first, int last,
                               std::vector<std::string>& expected) {
    for (int k = first; k <= last; ++k) {
      std::string line = std::to_string(k) + " L X+50 Y-12.5 Z-3 R F1000";
      writeLine(kPartFile, line);
      expected.push_back(line);
    }
  }

  // The file's lines without their CR LF.
  static std::vector<std::string> fileLines(const std::string& name) {
    const std::string bytes = readWholeFile(name);
    EXPECT_TRUE(bytes.empty() ||
                (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0))
        << name << " has a line without CR LF";
    return splitCrlf(bytes);
  }

  std::unique_ptr<ScratchDir> dir_;
};

// A job in the state of the boundary example: program 7, last position
// X+50 Y-12.5 Z-3.
SplitJob boundaryJob() {
  SplitJob job;
  job.lineLimit = 25;
  job.programNumber = 7;
  job.programNumberText = "7";
  job.setupLines[0] = "1 BLK FORM 0.1 Z X+0 Y+0 Z-40";
  job.setupLines[1] = "2 BLK FORM 0.2 X+100 Y+100 Z+0";
  job.axisText[kAxisX] = "+50";
  job.axisText[kAxisY] = "-12.5";
  job.axisText[kAxisZ] = "-3";
  job.axisValue[kAxisX] = 50;
  job.axisValue[kAxisY] = -12.5f;
  job.axisValue[kAxisZ] = -3;
  return job;
}

using PartBlocks = PartFilesDir;

TEST_F(PartBlocks, ClosingBlockContinuesTheNumbering) {
  SplitJob job = boundaryJob();
  job.lineNumber = 26;
  openForOutput(kPartFile, "TNC_____.1--");
  writeClosingBlock(job);
  closeFile(kPartFile);
  EXPECT_EQ(readWholeFile("TNC_____.1--"),
            crlfLines({"26 L Z+100. R F3000 M", "27 STOP M30",
                       "28 END PGM 7 MM"}));
  EXPECT_EQ(job.lineNumber, 26);
  EXPECT_EQ(job.programNumberText, "7");
}

TEST_F(PartBlocks, FinalBlockFollowsTheLastCopiedLine) {
  SplitJob job = boundaryJob();
  job.lineNumber = 17;
  job.programNumberText = "0077";
  openForOutput(kPartFile, "TNC_____.1--");
  writeFinalBlock(job);
  closeFile(kPartFile);
  EXPECT_EQ(readWholeFile("TNC_____.1--"),
            crlfLines({"18 STOP M30", "19 END PGM 0077 MM"}));
}

// No "PGM" in the source so far: the END PGM lines hold two blanks.
TEST_F(PartBlocks, EmptyProgramTextLeavesTwoBlanks) {
  SplitJob job;
  job.lineNumber = 0;
  openForOutput(kPartFile, "TNC_____.1--");
  writeClosingBlock(job);
  writeFinalBlock(job);
  closeFile(kPartFile);
  EXPECT_EQ(readWholeFile("TNC_____.1--"),
            crlfLines({"0 L Z+100. R F3000 M", "1 STOP M30",
                       "2 END PGM  MM", "1 STOP M30", "2 END PGM  MM"}));
}

TEST_F(PartBlocks, OpeningBlockWithNothingCaptured) {
  SplitJob job;
  openForOutput(kPartFile, "TNC_____.2--");
  writeOpeningBlock(job);
  closeFile(kPartFile);
  EXPECT_EQ(readWholeFile("TNC_____.2--"),
            crlfLines({"0 BEGIN PGM 1 MM", "", "", "3 L X Y R F1000",
                       "4 L Z+20 R F3000 M3", "5 L Z R F100 M"}));
  EXPECT_EQ(job.programNumber, 1);
  EXPECT_EQ(job.programNumberText, "1");
}

// Leading zeros belong to the captured text only; the next program is
// counted on from the value and written bare.
TEST_F(PartBlocks, OpeningBlockCountsOnFromCapturedValue) {
  SplitJob job = boundaryJob();
  job.programNumberText = "0077";
  job.programNumber = 77;
  openForOutput(kPartFile, "TNC_____.2--");
  writeOpeningBlock(job);
  closeFile(kPartFile);
  const std::vector<std::string> lines = fileLines("TNC_____.2--");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "0 BEGIN PGM 78 MM");
  EXPECT_EQ(job.programNumberText, "78");
  EXPECT_EQ(job.programNumber, 78);
}

// Set-up lines go out exactly as read: own numbers, blanks, code page 866.
TEST_F(PartBlocks, OpeningBlockRepeatsSetupLinesAsRead) {
  SplitJob job = boundaryJob();
  job.setupLines[0] = "  1 \x8F\xE0\xAE\xA3 ";  // leading blanks, Cyrillic
  job.setupLines[1] = "\t2 TOOL DEF 1 L+0 R+5";
  openForOutput(kPartFile, "TNC_____.2--");
  writeOpeningBlock(job);
  closeFile(kPartFile);
  const std::vector<std::string> lines = fileLines("TNC_____.2--");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], job.setupLines[0]);
  EXPECT_EQ(lines[2], job.setupLines[1]);
}

struct ApproachCase {
  const char* name;
  const char* zText;
  StoredNumber zRegister;
  const char* line5;
};

class ZApproachTable : public PartFilesDir,
                       public ::testing::WithParamInterface<ApproachCase> {};

// The height comes from the Z text, the sign from the Z register.
TEST_P(ZApproachTable, FourthOpeningLine) {
  const ApproachCase& c = GetParam();
  SplitJob job = boundaryJob();
  job.axisText[kAxisZ] = c.zText;
  job.axisValue[kAxisZ] = c.zRegister;
  openForOutput(kPartFile, "TNC_____.2--");
  writeOpeningBlock(job);
  closeFile(kPartFile);
  const std::vector<std::string> lines = fileLines("TNC_____.2--");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], c.line5);
  EXPECT_EQ(lines[5], std::string("5 L Z") + c.zText + " R F100 M");
}

INSTANTIATE_TEST_SUITE_P(
    Heights, ZApproachTable,
    ::testing::Values(
        ApproachCase{"NothingCaptured", "", 0, "4 L Z+20 R F3000 M3"},
        ApproachCase{"Above", "+5", 5, "4 L Z+25 R F3000 M3"},
        ApproachCase{"Below", "-30", -30, "4 L Z-10 R F3000 M3"},
        ApproachCase{"RegisterZeroedByFailedCapture", "-30", 0,
                     "4 L Z+10 R F3000 M3"},
        ApproachCase{"ExactlyTwentyDown", "-20", -20, "4 L Z+0 R F3000 M3"},
        ApproachCase{"FractionFromText", "-12.345", -12.345f,
                     "4 L Z+7.655 R F3000 M3"},
        ApproachCase{"TenthBelowOne", "-19.9", -19.9f, "4 L Z+.1 R F3000 M3"},
        ApproachCase{"ExponentFormAsItComes", "-19.99", -19.99f,
                     "4 L Z+1E-002 R F3000 M3"},
        ApproachCase{"HalfBelowTwenty", "-20.5", -20.5f,
                     "4 L Z-.5 R F3000 M3"}),
    [](const ::testing::TestParamInfo<ApproachCase>& info) {
      return std::string(info.param.name);
    });

// -------------------------------------------------------- part boundary

class PartBoundary : public PartFilesDir {
 protected:
  void SetUp() override {
    PartFilesDir::SetUp();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    streams_ = std::make_unique<QuietStreams>();
    sys::breakRequested = 0;
  }
  void TearDown() override {
    sys::breakRequested = 0;
    streams_.reset();
    PartFilesDir::TearDown();
  }

  static std::string noticeRow(const char* suffix) {
    return std::string(kNoticeColumn - 1, ' ') +
           cp866("..Создан файл  TNC_____.") + suffix +
           std::string(kScreenColumns - (kNoticeColumn - 1) - 27, ' ');
  }

  std::unique_ptr<QuietStreams> streams_;
};

TEST_F(PartBoundary, ClosesPartOneNoticesItAndOpensPartTwo) {
  Console console(streams_->input(), streams_->output());
  DialogueFace face(console);
  clearScreen(console);
  SplitJob job = boundaryJob();

  // A part file of the same name from an earlier run is emptied.
  {
    std::ofstream old("TNC_____.2--", std::ios::binary);
    old << "0 OLD PART FROM AN EARLIER RUN\r\n";
  }

  openForOutput(kPartFile, "TNC_____.1--");
  std::vector<std::string> part1;
  writeCopiedLines(0, 25, part1);
  job.lineNumber = 26;  // the copy loop raised it past the limit of 25
  startNextPart(job, face);

  part1.insert(part1.end(), {"26 L Z+100. R F3000 M", "27 STOP M30",
                             "28 END PGM 7 MM"});
  EXPECT_EQ(readWholeFile("TNC_____.1--"), crlfLines(part1));
  EXPECT_EQ(rowText(console.screen, kNoticeRow), noticeRow("1--"));

  EXPECT_EQ(job.lineNumber, 6);
  EXPECT_EQ(job.partNumber, 2);
  EXPECT_EQ(job.partSuffix, "2--");
  EXPECT_EQ(job.programNumber, 8);
  EXPECT_EQ(job.programNumberText, "8");

  const std::vector<std::string> opening = {
      "0 BEGIN PGM 8 MM",        "1 BLK FORM 0.1 Z X+0 Y+0 Z-40",
      "2 BLK FORM 0.2 X+100 Y+100 Z+0", "3 L X+50 Y-12.5 R F1000",
      "4 L Z+17 R F3000 M3",     "5 L Z-3 R F100 M"};
  // Part 2 is open and holds the opening block already.
  EXPECT_EQ(readWholeFile("TNC_____.2--"), crlfLines(opening));

  // Part 2 turns out to be the last: copied lines 6 to 17, final block.
  std::vector<std::string> part2 = opening;
  writeCopiedLines(6, 17, part2);
  job.lineNumber = 17;
  writeFinalBlock(job);
  closeFile(kPartFile);
  part2.insert(part2.end(), {"18 STOP M30", "19 END PGM 8 MM"});
  EXPECT_EQ(readWholeFile("TNC_____.2--"), crlfLines(part2));
  EXPECT_EQ(readWholeFile("TNC_____.1--"), crlfLines(part1));
}

// Each notice lands on the same place and covers the one before; the tenth
// part takes the two-digit suffix.
TEST_F(PartBoundary, LaterNoticeCoversEarlierOne) {
  Console console(streams_->input(), streams_->output());
  DialogueFace face(console);
  clearScreen(console);
  SplitJob job = boundaryJob();
  openForOutput(kPartFile, "TNC_____.1--");
  std::vector<std::string> part1;
  writeCopiedLines(0, 0, part1);
  job.lineNumber = 1;
  startNextPart(job, face);
  EXPECT_EQ(rowText(console.screen, kNoticeRow), noticeRow("1--"));

  job.partNumber = 9;
  job.partSuffix = "9--";
  job.lineNumber = 7;
  startNextPart(job, face);
  EXPECT_EQ(rowText(console.screen, kNoticeRow), noticeRow("9--"));
  EXPECT_EQ(job.partNumber, 10);
  EXPECT_EQ(job.partSuffix, "10-");
  closeFile(kPartFile);

  EXPECT_EQ(fileLines("TNC_____.2--").size(), 6u + 3u);
  const std::vector<std::string> part10 = fileLines("TNC_____.10-");
  ASSERT_EQ(part10.size(), 6u);
  EXPECT_EQ(part10[0], "0 BEGIN PGM 9 MM");
}

// When the next part file cannot be created, the finished one is complete
// and its notice stands.
TEST_F(PartBoundary, NextPartThatCannotBeCreatedLeavesFinishedPartWhole) {
  Console console(streams_->input(), streams_->output());
  DialogueFace face(console);
  clearScreen(console);
  SplitJob job = boundaryJob();
  ASSERT_TRUE(std::filesystem::create_directory("TNC_____.2--"));  // no file can have this name
  openForOutput(kPartFile, "TNC_____.1--");
  std::vector<std::string> part1;
  writeCopiedLines(0, 25, part1);
  job.lineNumber = 26;
  EXPECT_THROW(startNextPart(job, face), RunError);
  part1.insert(part1.end(), {"26 L Z+100. R F3000 M", "27 STOP M30",
                             "28 END PGM 7 MM"});
  EXPECT_EQ(readWholeFile("TNC_____.1--"), crlfLines(part1));
  EXPECT_EQ(rowText(console.screen, kNoticeRow), noticeRow("1--"));
}

// A Ctrl-Break pending at the notice ends the run there: the finished part
// is complete, the next one is never created.
TEST_F(PartBoundary, BreakAtNoticeStopsBeforeNextPart) {
  Console console(streams_->input(), streams_->output());
  DialogueFace face(console);
  clearScreen(console);
  SplitJob job = boundaryJob();
  openForOutput(kPartFile, "TNC_____.1--");
  std::vector<std::string> part1;
  writeCopiedLines(0, 25, part1);
  job.lineNumber = 26;
  sys::breakRequested = 1;
  EXPECT_THROW(startNextPart(job, face), RunEnded);
  part1.insert(part1.end(), {"26 L Z+100. R F3000 M", "27 STOP M30",
                             "28 END PGM 7 MM"});
  EXPECT_EQ(readWholeFile("TNC_____.1--"), crlfLines(part1));
  EXPECT_FALSE(fileExists("TNC_____.2--"));
}

}  // namespace
