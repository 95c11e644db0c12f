// The command-line face: `tncsplit [OPTION]... -l LINES SOURCE` runs the
// same job as the dialogue, with SOURCE and LINES for its two answers, and
// writes the same part files, or with -n only shows its plan, or with
// --restart-at writes those that go on from a block; `tncsplit --check
// SOURCE` checks part files already written. It talks on standard output
// (--help, --version, --verbose, the plan, the check's summary) and
// standard error (usage errors, run-time errors
// in words, the stale-part warning, Ctrl-C, the progress line) only.
#ifndef TNCSPLIT_SPLITTER_FACES_COMMAND_LINE_H_
#define TNCSPLIT_SPLITTER_FACES_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "splitter/tools/restart.h"
#include "splitter/tools/serve.h"

// The exit status of a usage error, and of a run ended by Ctrl-C.
constexpr int kUsageStatus = 2;
constexpr int kInterruptedStatus = 130;

struct CommandLine {
  bool help = false;
  bool version = false;
  bool verbose = false;
  bool safeCuts = false;  // --safe-cuts
  int mode = 0;           // what the run does: the row of the command line's
                          // table of modes (the split, -n, --check)
  std::string lines;      // LINES as given, digits only once checked
  std::string directory;  // DIR of -C, empty for the current directory
  std::string plot;       // FILE of --plot, empty for no picture
  std::string source;     // SOURCE; kFromStandardInput for - or none
  std::string modeValue;  // the value of the option that chose the mode
  std::vector<std::string> operands;  // of a mode that takes many
  std::string restartAt;  // BLOCK of --restart-at, empty without it
  RestartBlock restartBlock;  // the same, read
  ServeOptions serve;  // --serve PORT: the line's settings as read
};

// The SOURCE that stands for standard input, as in GNU split.
constexpr char kFromStandardInput[] = "-";

// The options and operands (getopt_long, options and operands in any
// order, "--" ends the options; "/?" alone asks for the help); usageError
// is empty when they make a run.
struct ParsedCommandLine {
  CommandLine options;
  std::string usageError;  // the problem, without the program's name
  // The problem is only the missing -l of a SOURCE given alone (as a file
  // dropped on the program is), whose line limit may still be asked for.
  bool linesMissing = false;
};
ParsedCommandLine parseCommandLine(int argc, char* const argv[]);

// "LINES is a whole number of 10 or more" (fewer would leave no room for a
// copied line between a part's opening and closing blocks), in at most 18
// digits: empty when text is one, else what is wrong with it.
std::string checkLines(const std::string& text);

// The whole command-line run; returns the exit status: 0 when done, 2 for
// a usage error, 130 after Ctrl-C, 128 + signal after SIGTERM or SIGHUP,
// the run-time error's number, else 1 when outFd did not take all that was
// written to it. outFd is closed at the end, and checked.
int runCommandLine(int argc, char* const argv[], int outFd, int errFd);

#endif  // TNCSPLIT_SPLITTER_FACES_COMMAND_LINE_H_
