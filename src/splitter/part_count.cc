#include "splitter/part_count.h"

long countPartFiles(StoredNumber sourceLineCount, StoredNumber lineLimit,
                    long enough) {
  // Lines that the loop copies: up to the final test, or all of a short
  // source (whose next read then fails).
  const bool meetsFinalTest = WorkingValue(sourceLineCount) - 2 >= 1;
  StoredNumber copied = 0;
  StoredNumber lineNumber = 0;
  long parts = 1;
  while (parts < enough) {
    copied = storeNumber(copied + WorkingValue(1));
    if (meetsFinalTest) {
      if (WorkingValue(sourceLineCount) - 2 == copied) break;
    } else if (copied > sourceLineCount) {
      break;  // the read of this line fails: the run ends here
    }
    lineNumber = storeNumber(lineNumber + WorkingValue(1));
    if (lineLimit < lineNumber) {
      ++parts;
      lineNumber = 6;
    }
  }
  return parts;
}
