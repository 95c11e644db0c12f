// The check of part files already written (--check): after they were
// copied to a card, sent to the control's PC or edited, are they still
// exactly what the split of the source wrote? They are read back from
// their directory and compared with what the job's own steps write for
// the source, with the line limit that the first part file's length tells.
// Each problem is named once on standard error (a line dropped, doubled or
// changed, a part missing or left from an earlier run, a file cut short or
// in the middle of a line, LF line ends, a wrong program number or
// height), with what was expected and what was found; the summary goes to
// standard output.
#ifndef TNCSPLIT_SPLITTER_TOOLS_PART_CHECK_H_
#define TNCSPLIT_SPLITTER_TOOLS_PART_CHECK_H_

#include <string>

#include "splitter/job/job_steps.h"
#include "splitter/job/split_job.h"

// The exit status of a check that found a problem.
constexpr int kProblemFoundStatus = 1;

// Checks the part files in job.partDirectory against job's source
// (pre-scanned) through face, which is told every line and cut of the
// split the files are compared with (not its parts). lines is -l LINES,
// empty when not given: with it, a part longer than that split writes is
// a problem too. Each problem goes to errFd as it is found; the summary
// line for standard output is left in `summary` (empty when there is no
// part file to sum up). job is left with the limit the files tell.
// Returns 0 when all is right, kProblemFoundStatus when a problem was
// found. A file that cannot be read raises its RunError (a part file's at
// kPlaceReadPart, job naming it).
int checkPartFiles(SplitJob& job, JobFace& face, const std::string& lines, int errFd, std::string& summary);

#endif  // TNCSPLIT_SPLITTER_TOOLS_PART_CHECK_H_
