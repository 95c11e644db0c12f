// tncsplit: cuts one long numbered NC program into part files that a
// control with little program memory can run one after the other.
#include <unistd.h>

#include <cstdlib>

#include "splitter/driver.h"
#include "textio/console.h"

int main() {
  Console console(STDIN_FILENO, STDOUT_FILENO);
  // Ends the process with the console still there, so that its signal
  // handlers stay to the very end: a Ctrl-C after the last screen changes
  // nothing (the console has given the terminal back already).
  std::exit(runJob(console));
}
