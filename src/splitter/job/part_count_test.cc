#include "splitter/job/part_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

struct PartCountCase {
  const char* name;
  float sourceLines;
  float lineLimit;
  std::int64_t parts;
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

// The copy loop itself, step by step on stored numbers: each copied line
// counted, the final test, the increment and the split test. Its counters
// stay below 2^24 + 2, where adding 1 to a stored number is exact.
std::int64_t partsStepByStep(float sourceLineCount, float lineLimit, std::int64_t enough) {
  const bool meetsFinalTest = sourceLineCount - 2.0f >= 1.0f;
  float copied = 0;
  float lineNumber = 0;
  std::int64_t parts = 1;
  while (parts < enough) {
    copied = copied + 1.0f;
    if (meetsFinalTest) {
      if (sourceLineCount - 2.0f == copied) break;
    } else if (copied > sourceLineCount) {
      break;  // the read of this line fails: the run ends here
    }
    lineNumber = lineNumber + 1.0f;
    if (lineLimit < lineNumber) {
      ++parts;
      lineNumber = 6;
    }
  }
  return parts;
}

std::vector<float> range(float from, float to) {
  std::vector<float> values;
  for (float v = from; v <= to; v += 1.0f) values.push_back(v);
  return values;
}

// The closed form against the steps, over small sources with every limit
// that matters (below 6, 6 to 11, around the source's size), and over the
// largest sources the pre-scan lets through.
TEST(PartCount, ClosedFormMatchesTheStepsOverAGrid) {
  const float kHuge = 1e30f;
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> sources = range(0, 40);
  for (float s : {97.f, 98.f, 99.f, 100.f, 101.f, 1000.f, 1001.f, 1002.f, 1003.f, 4095.f}) sources.push_back(s);
  std::vector<float> limits = range(-8, 45);
  for (float l : {-kHuge, -1e7f, -100.f, -5.5f, 0.5f, 6.5f, 95.f, 96.f, 99.f, 100.f, 101.f, 995.f,
                  1000.f, 1001.f, 4090.f, 16777216.f, kHuge, kNaN}) {
    limits.push_back(l);
  }
  const std::int64_t enoughs[] = {-1, 0, 1, 2, 3, 1000, std::int64_t{1} << 40};
  for (float s : sources) {
    for (float l : limits) {
      for (std::int64_t e : enoughs) {
        ASSERT_EQ(countPartFiles(s, l, e), partsStepByStep(s, l, e))
            << "lines " << s << ", limit " << l << ", enough " << e;
      }
    }
  }
}

TEST(PartCount, ClosedFormMatchesTheStepsNearTheLargestCount) {
  const float most = 16777216.0f;
  const float sources[] = {most - 3, most - 2, most - 1, most};
  // Limits from one line a part, past the 999-part edge, to no split at all.
  const float limits[] = {-5, 6, 11, 16794, 16795, 16800, 8388607, most - 6, most - 5, most - 4,
                          most, 1e30f};
  for (float s : sources) {
    for (float l : limits) {
      for (std::int64_t e : {std::int64_t{1000}, std::int64_t{1} << 40}) {
        ASSERT_EQ(countPartFiles(s, l, e), partsStepByStep(s, l, e))
            << "lines " << s << ", limit " << l << ", enough " << e;
      }
    }
  }
}

}  // namespace
