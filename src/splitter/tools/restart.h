// A restart from a block (--restart-at): the tool broke in part 3 at block
// 17, and the program is to go on from there without parts 1 and 2. The
// block is found from the whole split's list of cuts and one dry pass over
// the source; the run then copies the source from its first line as usual,
// but keeps no part file before that block: the first one it writes opens
// there as a continuation part does, in the place of the part that holds
// the block, and the rest is cut by the line limit.
#ifndef TNCSPLIT_SPLITTER_TOOLS_RESTART_H_
#define TNCSPLIT_SPLITTER_TOOLS_RESTART_H_

#include <cstdint>
#include <string>
#include <vector>

#include "splitter/job/job_steps.h"
#include "splitter/job/split_job.h"

// What the operator names: block N of part file PART of the whole split
// ("PART:N", what the control shows when it stopped), or a block number of
// the source ("N": the first copied source line that starts with it).
struct RestartBlock {
  long part = 0;  // 0 for a source block number
  long block = 0;
};

// Empty when text is "PART:N" or "N" (digits, PART from 1), with block
// set; else what is wrong with it.
std::string parseRestartBlock(const std::string& text, RestartBlock& block);

// Where a restart begins: the source line its first part starts with, and
// the part of the whole split that holds that line.
struct RestartPoint {
  std::uint32_t line = 0;
  StoredNumber partNumber = 0;
  StoredNumber programNumber = 0;
};

// What the whole split's copy tells of the source for a restart: the
// program number each part of it begins with (by part, from part 1), the
// first copied source line that starts with the block number asked for
// (0: none), and the first source line after which the X and Y of a
// continuation's opening block are known (0: never).
struct WholeSplit {
  std::vector<std::uint32_t> cuts;  // the whole split's, by the line limit
  StoredNumber sourceLineCount = 0;
  std::vector<StoredNumber> programNumbers;
  std::uint32_t blockLine = 0;
  std::uint32_t placedAfter = 0;
};

// Finds the block in the whole split. Empty with point set, else why there
// is no restart there (a usage error): a block of the generated blocks,
// past the end, the program's first line, or a line before the first X/Y,
// where a continuation would have nowhere to bring the tool back to.
std::string findRestartPoint(const WholeSplit& whole, const RestartBlock& block, RestartPoint& point);

// The copy of a restart from point: the parts before it not kept, the
// first part numbered and named as the one it stands in for, cut by the
// line limit from there.
CopyOptions restartOptions(const RestartPoint& point);

// All of it: the whole split run as a dry run through face, the block
// found in it, and the part files already in job.partDirectory compared
// with the limit (a restart by another limit than they were cut with
// would leave source lines out). Empty with `options` set for the copy,
// else the usage problem in words (job is then left as the dry run
// ended).
std::string prepareRestart(SplitJob& job, JobFace& face, const RestartBlock& block, CopyOptions& options);

#endif  // TNCSPLIT_SPLITTER_TOOLS_RESTART_H_
