#include "splitter/part_count.h"

#include <gtest/gtest.h>

namespace {

struct PartCountCase {
  const char* name;
  float sourceLines;
  float lineLimit;
  long parts;
};

// Counts checked against the copy loop's own rule: the first part holds
// copied lines 0..limit, each later part lines 6..limit (at least one).
TEST(PartCount, CountsThePartsTheCopyLoopCreates) {
  const PartCountCase cases[] = {
      {"hundred_lines_limit_25", 100, 25, 5},
      {"three_lines_one_part", 3, 25, 1},
      {"empty_source_one_part", 0, 25, 1},
      {"two_lines_limit_minus5_splits_after_each", 2, -5, 3},
      {"limit_minus5_one_copied_line_a_part", 1001, -5, 999},
      {"limit_minus5_thousand_parts", 1002, -5, 1000},
      {"last_line_fills_first_part", 6, 3, 1},
      {"one_over_fills_into_second_part", 7, 3, 2},
      {"limit_6_one_line_per_continuation", 10, 6, 2},
  };
  for (const PartCountCase& c : cases) {
    EXPECT_EQ(countPartFiles(c.sourceLines, c.lineLimit, 100000), c.parts) << c.name;
  }
}

TEST(PartCount, StopsCountingAtEnough) {
  EXPECT_EQ(countPartFiles(16777216, -5, 1000), 1000);
}

}  // namespace
