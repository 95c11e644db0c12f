// The pre-scan: one pass over the source before anything is written, to
// count its lines (the count decides where the copy stops) and to keep its
// second and third lines, which every continuation part repeats.
#ifndef TNCSPLIT_SPLITTER_JOB_PRESCAN_H_
#define TNCSPLIT_SPLITTER_JOB_PRESCAN_H_

#include "splitter/job/job_steps.h"
#include "splitter/job/job_steps.h"

// Reads the source named job.sourceName as file number 1 to its end, sets
// job.sourceLineCount to its number of lines and keeps lines 2 and 3 in
// job.setupLines; closes all files again. Lines past the third are counted
// without being built, under the same line rules. A source of more lines
// than a stored number counts exactly (16,777,216) raises RunError 6 once
// line 16,777,217 has been read. The face is told before each of the first
// three lines and before each block of the count.
void preScanSource(SplitJob& job, JobFace& face);

#endif  // TNCSPLIT_SPLITTER_JOB_PRESCAN_H_
