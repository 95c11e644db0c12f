#include "splitter/faces/progress_line.h"

#include <gtest/gtest.h>

namespace {

// Calls at these times (ms after the start), and which may update.
TEST(ProgressLine, NoneBeforeHalfASecondThenAtMostTenASecond) {
  ProgressGate gate(1000);
  const struct {
    long at;
    bool due;
  } calls[] = {{1000, false}, {1200, false}, {1499, false}, {1500, true},
               {1501, false}, {1599, false}, {1600, true},  {1650, false},
               {1750, true},  {3000, true},  {3099, false}, {3100, true}};
  for (const auto& c : calls) EXPECT_EQ(gate.due(c.at), c.due) << "at " << c.at;
}

TEST(ProgressLine, TellsLinesPartsAndPercent) {
  SplitJob job;
  job.sourceLineCount = 120000;
  EXPECT_EQ(progressText(job, false), "tncsplit: 120000 lines counted");
  job.sourceLineCount = 100002;
  job.copiedCount = 50000;
  job.partNumber = 3;
  EXPECT_EQ(progressText(job, true), "tncsplit: 50000 of 100000 lines copied, 3 part files, 50%");
  job.copiedCount = 99999;
  job.partNumber = 1;
  EXPECT_EQ(progressText(job, true), "tncsplit: 99999 of 100000 lines copied, 1 part file, 99%");
  job.sourceLineCount = 2;  // nothing to copy: no total, no percent
  job.copiedCount = 1;
  EXPECT_EQ(progressText(job, true), "tncsplit: 1 line copied, 1 part file");
  EXPECT_EQ(progressUpdate("abc"), "\rabc\x1b[K");
  EXPECT_EQ(progressErase(), "\r\x1b[K");
}

}  // namespace
