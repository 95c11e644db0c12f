#include "splitter/job/part_count.h"

#include <cmath>
#include <cstdint>

std::int64_t countPartFiles(StoredNumber sourceLineCount, StoredNumber lineLimit,
                            std::int64_t enough) {
  if (enough <= 1) return 1;
  // The loop's counters are whole numbers below 2^24 + 2, which a stored
  // number holds exactly, so whole-number arithmetic follows it step for
  // step. The split tests: after each copied line but one that ends the
  // copy. A source of three lines or more ends at its final test, after
  // line count - 2 has been copied: count - 3 split tests. A shorter one is
  // copied whole, each line with its split test, before the read past its
  // end.
  const std::int64_t lines = static_cast<std::int64_t>(sourceLineCount);
  const std::int64_t tests = lines >= 3 ? lines - 3 : lines;
  // "limit < lineNumber" for a whole lineNumber: lineNumber > floor(limit).
  // A limit beyond any line number is held as 2^25; a NaN limit never
  // splits.
  if (std::isnan(lineLimit)) return 1;
  const float floored = std::floor(lineLimit);
  const std::int64_t limit = floored > 33554432.0f    ? 33554432
                             : floored < -33554432.0f ? -33554432
                                                      : static_cast<std::int64_t>(floored);
  // The first part splits at the test whose line number passes the limit
  // (line numbers 1, 2, ... there); every later part starts at 6 and splits
  // once its line number, 7, 8, ..., passes it: at least one line a part.
  const std::int64_t firstSplit = limit >= 1 ? limit + 1 : 1;
  const std::int64_t period = limit - 5 >= 1 ? limit - 5 : 1;
  const std::int64_t splits = tests >= firstSplit ? 1 + (tests - firstSplit) / period : 0;
  return splits + 1 >= enough ? enough : splits + 1;
}
