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

// Up to `most` lines copied in a run, as many copyLine calls would copy
// them, as long as each is a plain line of the source's block (see
// textio/plain_lines.h) that needs no more than the usual look: none that
// reaches a part boundary or the final block (the caller's `most`), none
// with a "PGM". Counts each line in job.copiedCount
// and job.lineNumber, and tells the face before each line is written
// (the whole run at once when the part file is written in blocks; not
// while the flags of the face's lineWatch are all clear).
// Returns how many lines it copied: 0 where the next line is copyLine's.
std::size_t copyPlainLines(SplitJob& job, JobFace& face, std::size_t most);

#endif  // TNCSPLIT_SPLITTER_LINE_COPY_H_
