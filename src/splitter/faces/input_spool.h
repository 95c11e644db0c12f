// The source read from standard input (`tncsplit -l LINES -` or no SOURCE):
// the job reads its source twice, the count and then the copy, which a
// pipe cannot give. All of standard input is first kept in a file of its
// own beside the part files (in the temporary directory where the part
// directory takes none), which the job then reads as its source; the file
// is removed again on every way out of the run.
#ifndef TNCSPLIT_SPLITTER_FACES_INPUT_SPOOL_H_
#define TNCSPLIT_SPLITTER_FACES_INPUT_SPOOL_H_

#include <string>

#include "textio/messages.h"

// How the messages name a source read from standard input.
constexpr char kStandardInputName[] = N_("standard input");

// Creates the file tncsplit-input-N.tmp (the first N that names no entry
// yet) in `directory` ("" for the current one, else ending in a separator),
// copies all of standard input into it and returns its path. A directory
// where the copy cannot be made (one that may not be written to, a
// write-protected one, one whose path would make the copy's name too long
// for the source's name rule, one that is not there) gives way to the
// temporary directory (sys::temporaryDirectory). A failure is
// raised as RunError naming standard input: for its reading, for a closed
// one, and for the copy, with the directory the copy was in (never the
// copy's own name: it is gone when the words are read). `check` is called
// at every block and when a signal cuts a read short; it may end the run
// by throwing.
std::string spoolStandardInput(const std::string& directory, void (*check)());

// Removes the file, once every file is closed; nothing when none was made.
void removeInputSpool();

// The same for a signal handler that is about to end the process.
void removeInputSpoolNow();

#endif  // TNCSPLIT_SPLITTER_FACES_INPUT_SPOOL_H_
