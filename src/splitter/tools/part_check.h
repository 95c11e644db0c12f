// The check of part files already written (--check): after they were
// copied to a card, sent to the control's PC or edited, are they still
// exactly what the split of the source wrote? They are read back from
// their directory by the line reader and compared with what the job's own
// steps write for the source, with the line limit that the part files'
// closing blocks tell, cut as the split was told to cut.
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
#include "splitter/tools/restart.h"

// The exit status of a check that found a problem.
constexpr int kProblemFoundStatus = 1;

// How the part files were cut: the split's own options.
struct CheckOptions {
  // -l LINES, empty when not given: the limit of --safe-cuts; else, with
  // it, a part longer than that split writes is a problem too, and it
  // stands for the limit where no closing block tells one.
  std::string lines;
  bool safeCuts = false;  // --safe-cuts (with -l LINES)
  bool restart = false;   // --restart-at: the part files from the block on
  RestartBlock restartBlock;
  // The source as the words name it ("standard input" for its copy, which
  // is gone when they are read); empty for job.sourceName.
  std::string sourceWords;
};

// What the check leaves for the command line's report.
struct CheckOutcome {
  std::string summary;       // the line for standard output, empty when none
  std::string usageProblem;  // a --restart-at block no restart begins at
  std::string planWords;     // why no safe cut could be planned (RunError 58)
  std::string failedFile;    // the part file a RunError raised names
};

// Checks the part files in job.partDirectory against job's source
// (pre-scanned), holding the directory's lock as a reader (RunError 75
// while a split writes there), through face, which is told every line and
// cut of the split the files are compared with (not its parts). Each
// problem goes to errFd as it is found. job is left as that split ends
// (the limit the files tell, its last part). Returns 0 when all is right,
// kProblemFoundStatus when a problem was found (or outcome.usageProblem is
// set). A file that cannot be read raises its RunError (a part file's at
// kPlaceReadPart, outcome.failedFile naming it).
int checkPartFiles(SplitJob& job, JobFace& face, const CheckOptions& options, int errFd, CheckOutcome& outcome);

#endif  // TNCSPLIT_SPLITTER_TOOLS_PART_CHECK_H_
