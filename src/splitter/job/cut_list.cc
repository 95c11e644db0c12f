#include "splitter/job/cut_list.h"

#include <cmath>

namespace {

// The first copied line of a continuation part takes this number.
constexpr std::int64_t kContinuationNumber = 6;

// The rule's limit as a whole number: "limit < lineNumber" for a whole
// lineNumber is lineNumber > floor(limit). A limit beyond any line number
// is held as 2^25, one below any as -2^25.
std::int64_t wholeLimit(StoredNumber lineLimit) {
  const float floored = std::floor(lineLimit);
  if (floored > 33554432.0f) return 33554432;
  if (floored < -33554432.0f) return -33554432;
  return static_cast<std::int64_t>(floored);
}

// The list without the smallest answer of a failure.
CutList stepCuts(const CutRule& rule) {
  CutList list;
  // A source of fewer than three lines is refused before its copy.
  if (rule.sourceLineCount < 3 || std::isnan(rule.lineLimit)) return list;
  const std::int64_t lastCopied = static_cast<std::int64_t>(rule.sourceLineCount) - 2;
  const std::int64_t limit = wholeLimit(rule.lineLimit);
  std::int64_t partStart = rule.firstLine;
  std::int64_t firstNumber = 0;
  if (rule.firstLine > 1) {
    list.cuts.push_back(rule.firstLine);
    firstNumber = kContinuationNumber;
  }
  for (;;) {
    // After the part's (j+1)-th copied line the next line number is
    // firstNumber + j + 1: the part is full at the first j where that
    // passes the limit, one line at least.
    const std::int64_t held = limit - firstNumber >= 0 ? limit - firstNumber + 1 : 1;
    const std::int64_t countCut = partStart + held;
    // The copy ends at its last copied line before any test after it.
    if (countCut > lastCopied) return list;
    std::int64_t cut = countCut;
    if (rule.cutIsSafe) {
      while (cut > partStart && !rule.cutIsSafe(static_cast<std::uint32_t>(cut))) --cut;
      if (cut == partStart) {
        list.found = false;
        list.stretchFirst = static_cast<std::uint32_t>(partStart + 1);
        list.stretchLast = static_cast<std::uint32_t>(countCut);
        return list;
      }
    }
    if (static_cast<long>(list.cuts.size()) + 1 >= kMostPartFiles) {
      list.found = false;
      list.tooManyParts = true;
      return list;
    }
    list.cuts.push_back(static_cast<std::uint32_t>(cut));
    partStart = cut;
    firstNumber = kContinuationNumber;
  }
}

}  // namespace

StoredNumber limitOfAnswer(WorkingValue answer) {
  const StoredNumber stored = storeNumber(answer);
  return storeNumber(floorNumber(stored) - kAnswerOverLimit);
}

WorkingValue answerOfLimit(WorkingValue limit) { return limit + kAnswerOverLimit; }

CutList listCuts(const CutRule& rule) {
  CutList list = stepCuts(rule);
  if (list.found) return list;
  // A larger limit never moves a cut back: the smallest answer whose list
  // is found, by halving. An answer of the source's length and 5 makes one
  // part file from the first line, which needs no cut.
  long low = 1;
  long high = static_cast<long>(rule.sourceLineCount) + kAnswerOverLimit;
  CutRule tried = rule;
  while (low < high) {
    const long middle = low + (high - low) / 2;
    tried.lineLimit = static_cast<StoredNumber>(middle - kAnswerOverLimit);
    if (stepCuts(tried).found) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  list.smallestAnswer = low;
  return list;
}
