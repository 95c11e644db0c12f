// One source line through the copy loop: the program-number capture, the
// axis-word capture and the renumbering, and the renumbered line written
// to the current part file with its CR LF. The line is looked at where the
// reader holds it, in one pass for the usual short line of an NC program,
// and put together once, in the form it is written.
#ifndef TNCSPLIT_SPLITTER_LINE_COPY_H_
#define TNCSPLIT_SPLITTER_LINE_COPY_H_

#include <string_view>

#include "splitter/driver.h"

// The captures of the line into job and the line renumbered as
// job.lineNumber, written to kPartFile: the same as captureProgramNumber,
// captureAxisWords, renumberLine and writeLine in turn. The line is a view
// from readLineView (at most 255 bytes, and kLineViewSlack readable bytes
// after its end).
void copyLine(SplitJob& job, std::string_view line);

#endif  // TNCSPLIT_SPLITTER_LINE_COPY_H_
