// One source line through the copy loop: scanned once (the scan kept as
// job.currentScan), its program number and axis words captured, renumbered as job.lineNumber and written to the
// current part file with its CR LF.
#ifndef TNCSPLIT_SPLITTER_JOB_LINE_COPY_H_
#define TNCSPLIT_SPLITTER_JOB_LINE_COPY_H_

#include <string_view>

#include "splitter/job/split_job.h"

void copyLine(SplitJob& job, std::string_view line);

#endif  // TNCSPLIT_SPLITTER_JOB_LINE_COPY_H_
