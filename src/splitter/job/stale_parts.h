// Part files left from an earlier run: the part files of a directory
// numbered above the last one this run made, which would pass for its
// continuations, and the one warning that names them (nothing is deleted).
#ifndef TNCSPLIT_SPLITTER_JOB_STALE_PARTS_H_
#define TNCSPLIT_SPLITTER_JOB_STALE_PARTS_H_

#include <string>

struct StaleParts {
  int count = 0;  // how many
  int first = 0;  // lowest part number among them
  int last = 0;   // highest
};

// The part files in directory ("" for the current one, else ending in
// '/') numbered above highestMade. A name counts in any spelling of a-z
// ("tnc_____.7--" too), as the run itself would rewrite it.
StaleParts findStaleParts(const std::string& directory, int highestMade);

// "tncsplit: warning: 4 files from an earlier run: TNC_____.6-- to
// TNC_____.9--\n", or for one "... a file from an earlier run: TNC_____.6--",
// the names with the directory; empty when there are none.
std::string staleWarning(const StaleParts& stale, const std::string& directory);

// The part number a part file name stands for, 0 when it names no part.
int partNumberOfName(const std::string& name);

#endif  // TNCSPLIT_SPLITTER_JOB_STALE_PARTS_H_
