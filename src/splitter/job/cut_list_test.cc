#include "splitter/job/cut_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "splitter/job/part_count.h"

namespace {

// The copy loop's steps on stored numbers from source line `first` (a
// continuation part there when first > 1), each part full once the next
// line number passes the limit; a cut the test refuses is moved back to
// the latest one it allows. The list's oracle, with the closed form of
// part_count for the count alone.
struct Stepped {
  std::vector<std::uint32_t> cuts;
  bool found = true;
};

Stepped stepByStep(float sourceLineCount, float lineLimit, std::uint32_t first, const CutTest& safe = nullptr) {
  Stepped stepped;
  if (sourceLineCount < 3) return stepped;
  const auto lastCopied = static_cast<std::uint32_t>(sourceLineCount) - 2;
  float lineNumber = 0;
  std::uint32_t partStart = first;
  if (first > 1) {
    stepped.cuts.push_back(first);
    lineNumber = 6;
  }
  for (std::uint32_t line = first; line < lastCopied; ++line) {
    lineNumber = lineNumber + 1.0f;
    if (!(lineLimit < lineNumber)) continue;
    std::uint32_t cut = line + 1;
    if (safe) {
      while (cut > partStart && !safe(cut)) --cut;
      if (cut == partStart) {
        stepped.found = false;
        return stepped;
      }
    }
    if (stepped.cuts.size() + 1 >= 999) {
      stepped.found = false;
      return stepped;
    }
    stepped.cuts.push_back(cut);
    partStart = cut;
    line = cut - 1;
    lineNumber = 6;
  }
  return stepped;
}

CutRule ruleOf(float lines, float limit, std::uint32_t first = 1, CutTest safe = nullptr) {
  CutRule rule;
  rule.sourceLineCount = lines;
  rule.lineLimit = limit;
  rule.firstLine = first;
  rule.cutIsSafe = std::move(safe);
  return rule;
}

TEST(CutList, CountsAsTheCopyLoopStepsAndAsTheClosedForm) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> limits;
  for (float l = -8; l <= 45; l += 1) limits.push_back(l);
  for (float l : {-1e30f, -5.5f, 0.5f, 6.5f, 95.f, 99.f, 100.f, 1000.f, 16777216.f, 1e30f, kNaN}) limits.push_back(l);
  for (float s : {0.f, 1.f, 2.f, 3.f, 4.f, 7.f, 10.f, 40.f, 99.f, 100.f, 1001.f, 1002.f, 4095.f}) {
    for (float l : limits) {
      const CutList list = listCuts(ruleOf(s, l));
      const Stepped stepped = stepByStep(s, l, 1);
      ASSERT_EQ(list.found, stepped.found) << "lines " << s << ", limit " << l;
      if (list.found) {
        ASSERT_EQ(list.cuts, stepped.cuts) << "lines " << s << ", limit " << l;
        if (s >= 3) {
          ASSERT_EQ(static_cast<long>(list.cuts.size()) + 1, countPartFiles(s, l, 1000));
        }
      } else {
        ASSERT_GT(countPartFiles(s, l, 1000), kMostPartFiles);
      }
    }
  }
}

TEST(CutList, ARestartBeginsAContinuationAtItsLine) {
  for (std::uint32_t first : {2u, 3u, 26u, 27u, 58u, 97u, 98u}) {
    for (float limit : {5.f, 6.f, 7.f, 25.f, 95.f}) {
      const CutList list = listCuts(ruleOf(100, limit, first));
      ASSERT_TRUE(list.found);
      ASSERT_EQ(list.cuts, stepByStep(100, limit, first).cuts) << "from " << first << ", limit " << limit;
      ASSERT_EQ(list.cuts.front(), first);
    }
  }
}

TEST(CutList, SafeCutsMoveBackOrFailWithTheSmallestAnswerThatDoes) {
  // Cuts are safe only before lines that are multiples of 7 (and line 1).
  const CutTest everySeventh = [](std::uint32_t line) { return line % 7 == 0; };
  for (float limit : {1.f, 2.f, 3.f, 6.f, 7.f, 12.f, 25.f, 60.f}) {
    const CutList list = listCuts(ruleOf(300, limit, 1, everySeventh));
    const Stepped stepped = stepByStep(300, limit, 1, everySeventh);
    ASSERT_EQ(list.found, stepped.found) << limit;
    if (list.found) {
      ASSERT_EQ(list.cuts, stepped.cuts) << limit;
      for (std::uint32_t cut : list.cuts) EXPECT_EQ(cut % 7, 0u);
      continue;
    }
    // The smallest answer whose list is found, and the one below fails.
    const long smallest = list.smallestAnswer;
    EXPECT_TRUE(listCuts(ruleOf(300, limitOfAnswer(smallest), 1, everySeventh)).found) << limit;
    EXPECT_FALSE(listCuts(ruleOf(300, limitOfAnswer(smallest - 1), 1, everySeventh)).found) << limit;
  }
  // No safe cut anywhere: the stretch is the first part's, the smallest
  // answer holds the whole source in one part (its 98 copied lines
  // numbered 0 to 97).
  const CutList none = listCuts(ruleOf(100, 20, 1, [](std::uint32_t) { return false; }));
  EXPECT_FALSE(none.found);
  EXPECT_FALSE(none.tooManyParts);
  EXPECT_EQ(none.stretchFirst, 2u);
  EXPECT_EQ(none.stretchLast, 22u);
  EXPECT_EQ(none.smallestAnswer, 97 + kAnswerOverLimit);
}

TEST(CutList, MoreThanTheMostPartFilesFailsWithTheSmallestAnswerThatDoes) {
  const float lines = 16794;
  CutList list = listCuts(ruleOf(lines, limitOfAnswer(10)));
  ASSERT_FALSE(list.found);
  EXPECT_TRUE(list.tooManyParts);
  EXPECT_EQ(list.cuts.size(), 998u);
  const long smallest = list.smallestAnswer;
  EXPECT_LE(countPartFiles(lines, limitOfAnswer(smallest), 1000), kMostPartFiles) << smallest;
  EXPECT_GT(countPartFiles(lines, limitOfAnswer(smallest - 1), 1000), 999) << smallest;
  EXPECT_TRUE(listCuts(ruleOf(lines, limitOfAnswer(smallest))).found);
}

TEST(CutList, TheAnswerAndTheLimit) {
  EXPECT_EQ(limitOfAnswer(30), 25);
  EXPECT_EQ(limitOfAnswer(30.9), 25);
  EXPECT_EQ(answerOfLimit(25), 30);
}

}  // namespace
