// A restart from a block (--restart-at): the tool broke in part 3 at block
// 17, and the program is to go on from there without parts 1 and 2. The
// block is found in the plan of the whole split; the run then copies the
// source from its first line as usual, but keeps no part file before that
// block: the first one it writes opens there as a continuation part does,
// in the place of the part that holds the block, and the rest is cut by
// the line limit.
#ifndef TNCSPLIT_SPLITTER_TOOLS_RESTART_H_
#define TNCSPLIT_SPLITTER_TOOLS_RESTART_H_

#include <cstdint>
#include <string>
#include <vector>

#include "splitter/job/job_steps.h"
#include "splitter/job/split_job.h"
#include "splitter/tools/split_plan.h"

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

// Finds the block in the whole split's plan; sourceLine is the first
// copied source line that starts with a source block number (0: none).
// Empty with point set, else why there is no restart there (a usage
// error): a block of the generated blocks, past the end, or the program's
// first line.
std::string findRestartPoint(const SplitPlan& plan, const RestartBlock& block,
                             std::uint32_t sourceLine, RestartPoint& point);

// The cuts the line limit makes after a continuation part that begins at
// source line `first`: each the first line of the next part, as the copy
// loop would cut them (partIsFull after every copied line but the last).
std::vector<std::uint32_t> countedCutsFrom(const SplitJob& job, std::uint32_t first);

// Sets job (pre-scanned, its line limit stored, not yet run) up to write
// the part files from point on: planned cuts at point.line and by the
// limit after it, the parts before it not kept, the first part numbered
// and named as the one it stands in for.
void setUpRestart(SplitJob& job, const RestartPoint& point);

// All of it: the whole split run as a dry run through face, the block
// found in its plan, job set up. Empty when job is set up, else the usage
// problem in words (job is then left as the dry run ended).
std::string prepareRestart(SplitJob& job, JobFace& face, const RestartBlock& block);

#endif  // TNCSPLIT_SPLITTER_TOOLS_RESTART_H_
