// How many part files a run will make, counted before any is created, so
// that a run which would need more names than there are is refused first.
#ifndef TNCSPLIT_SPLITTER_PART_COUNT_H_
#define TNCSPLIT_SPLITTER_PART_COUNT_H_

#include "textio/number_text.h"

// The number of part files that the copy loop creates for a source of
// sourceLineCount lines and the stored line limit, counting stopped at
// `enough` (the answer is then `enough`). It follows the loop step by step
// on stored numbers: the final test after each copied line, else the
// increment and the split test. A source of fewer than three lines never
// meets the final test: all its lines are copied, with their splits, before
// the read past its end.
long countPartFiles(StoredNumber sourceLineCount, StoredNumber lineLimit,
                    long enough);

#endif  // TNCSPLIT_SPLITTER_PART_COUNT_H_
