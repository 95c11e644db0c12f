// The source read from standard input (`tncsplit -l LINES -` or no SOURCE):
// the job reads its source twice, the count and then the copy, which a
// pipe cannot give. All of standard input is first kept in a file of its
// own beside the part files, which the job then reads as its source; the
// file is removed again on every way out of the run.
#ifndef TNCSPLIT_SPLITTER_FACES_INPUT_SPOOL_H_
#define TNCSPLIT_SPLITTER_FACES_INPUT_SPOOL_H_

#include <string>

// How the messages name a source read from standard input.
constexpr char kStandardInputName[] = "standard input";

// Creates the file tncsplit-input-N.tmp (the first N that names no entry
// yet) in `directory` ("" for the current one, else ending in a separator),
// copies all of standard input into it and returns its path. A failure is
// raised as RunError naming what failed: "standard input" for its reading,
// the file for its creation and writing. `check` is called at every block
// and when a signal cuts a read short; it may end the run by throwing.
std::string spoolStandardInput(const std::string& directory, void (*check)());

// Removes the file, once every file is closed; nothing when none was made.
void removeInputSpool();

// The same for a signal handler that is about to end the process.
void removeInputSpoolNow();

#endif  // TNCSPLIT_SPLITTER_FACES_INPUT_SPOOL_H_
