// tncsplit: cuts one long numbered NC program into part files that a
// control with little program memory can run one after the other.
#include <unistd.h>

#include "splitter/driver.h"
#include "textio/console.h"

int main() {
  Console console(STDIN_FILENO, STDOUT_FILENO);
  return runJob(console);
}
