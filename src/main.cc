// tncsplit: cuts one long numbered NC program into part files that a
// control with little program memory can run one after the other. Without
// arguments it asks the operator on its 25x80 dialogue; with them it runs
// the same job from the command line. Every word it says outside the
// dialogue is in the user's language.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "splitter/faces/command_line.h"
#include "splitter/faces/driver.h"
#include "textio/messages.h"
#include "textio/screen/console.h"
#include "textio/system/system_console.h"
#include "textio/system/system_messages.h"
#include "textio/system/system_program.h"

namespace {

// Where the window closes with the run (an exe double-clicked on Windows,
// or a file dropped on it), the last words stay until a key is pressed:
// the title says so, and the command line's last line too (the dialogue's
// last screen stays as it is).
constexpr char kCloseWords[] = N_("tncsplit: press a key to close this window");

}  // namespace

int main(int argc, char* argv[]) {
  sys::chooseLanguage();
  if (argc > 1) {
    std::vector<std::string> arguments = sys::programArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    const int status =
        runCommandLine(static_cast<int>(arguments.size()), pointers.data(), fileno(stdout), fileno(stderr));
    if (sys::consoleClosesAtEnd()) {
      sys::writeStandardText(fileno(stderr), std::string(tr(kCloseWords)) + "\n");
      sys::waitForKeyBeforeClosing(tr(kCloseWords));
    }
    return status;
  }
  Console console(sys::standardInput(), sys::standardOutput());
  const int status = runJob(console);
  sys::waitForKeyBeforeClosing(tr(kCloseWords));
  // Ends the process with the console still there, so that its signal
  // handlers stay to the very end: a Ctrl-C after the last screen changes
  // nothing (the console has given the terminal back already).
  std::exit(status);
}
