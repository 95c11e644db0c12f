// How many part files a run will make, counted before any is created, so
// that a run which would need more names than there are is refused first.
#ifndef TNCSPLIT_SPLITTER_JOB_PART_COUNT_H_
#define TNCSPLIT_SPLITTER_JOB_PART_COUNT_H_

#include <cstdint>

#include "textio/numbers/number_text.h"

// The number of part files that the copy loop creates for a source of
// sourceLineCount lines and the stored line limit, counting stopped at
// `enough` (the answer is then `enough`, and 1 for an `enough` of 1 or
// less). The count is what the loop's steps give on stored numbers, the
// final test after each copied line, else the increment and the split test,
// worked out in closed form. A source of fewer than three lines never meets
// the final test: all its lines are copied, with their splits, before the
// read past its end. sourceLineCount is a whole number from 0 to 2^24, as
// the pre-scan counts it; lineLimit any stored number. The count is 64 bits
// on every system, so that an `enough` beyond any count is one on Windows
// too, where long has 32.
std::int64_t countPartFiles(StoredNumber sourceLineCount, StoredNumber lineLimit,
                            std::int64_t enough);

#endif  // TNCSPLIT_SPLITTER_JOB_PART_COUNT_H_
