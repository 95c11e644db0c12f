// The list of cuts: where a run's parts begin, by the count rule of the
// copy loop, from the line limit, the source's length, the line the count
// begins at and, for cuts that keep the program whole, a test of each cut.
// The split, the plan, the restart, --safe-cuts and the check all take
// their cuts from here.
#ifndef TNCSPLIT_SPLITTER_JOB_CUT_LIST_H_
#define TNCSPLIT_SPLITTER_JOB_CUT_LIST_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "textio/numbers/number_text.h"

// The most part files a run may make: three suffix characters name 999.
constexpr long kMostPartFiles = 999;

// The stored line limit is the answer (LINES) rounded down, less this: a
// full continuation part holds its opening block, the copied lines
// numbered 6 to the limit and its closing block, one line less than the
// answer.
constexpr long kAnswerOverLimit = 5;

// The limit an answer stores, and the answer a whole limit comes from.
StoredNumber limitOfAnswer(WorkingValue answer);
WorkingValue answerOfLimit(WorkingValue limit);

// Whether a cut right before a source line keeps the program whole.
using CutTest = std::function<bool(std::uint32_t line)>;

struct CutRule {
  StoredNumber lineLimit = 0;        // as limitOfAnswer stores it
  StoredNumber sourceLineCount = 0;  // the pre-scan's count
  // The source line the count begins at: 1 for a whole split; a later line
  // begins a continuation part there (a restart), the first cut.
  std::uint32_t firstLine = 1;
  // Empty: every cut is where the count makes it. Else each is moved back
  // to the latest line at or before it where the test allows a cut.
  CutTest cutIsSafe;
};

struct CutList {
  // The first source line of each continuation part, ascending; at most
  // kMostPartFiles - 1 of them.
  std::vector<std::uint32_t> cuts;
  bool found = true;
  // Not found: more than kMostPartFiles part files, or no cut the test
  // allows before any of the lines stretchFirst to stretchLast.
  bool tooManyParts = false;
  std::uint32_t stretchFirst = 0;
  std::uint32_t stretchLast = 0;
  // Not found: the smallest answer (LINES) whose list is found.
  long smallestAnswer = 0;
};

// The cuts the copy loop makes by the rule: after each copied line that
// does not end the copy (the source's last two lines are never copied),
// the part is full once the line number it would give the next line is
// past the limit; the first part's lines are numbered from 0, a
// continuation's from 6.
CutList listCuts(const CutRule& rule);

#endif  // TNCSPLIT_SPLITTER_JOB_CUT_LIST_H_
