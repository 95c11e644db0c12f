// tncsplit: cuts one long numbered NC program into part files that a
// control with little program memory can run one after the other. Without
// arguments it asks the operator on its 25x80 dialogue; with them it runs
// the same job from the command line.
#include <unistd.h>

#include <cstdlib>

#include "splitter/command_line.h"
#include "splitter/driver.h"
#include "textio/console.h"

int main(int argc, char* argv[]) {
  if (argc > 1) return runCommandLine(argc, argv, STDOUT_FILENO, STDERR_FILENO);
  Console console(STDIN_FILENO, STDOUT_FILENO);
  // Ends the process with the console still there, so that its signal
  // handlers stay to the very end: a Ctrl-C after the last screen changes
  // nothing (the console has given the terminal back already).
  std::exit(runJob(console));
}
