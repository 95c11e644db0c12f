// Console: the operator's screen and keyboard. Texts and numbers land at
// the cursor of the screen model (wrap after column 80, rows 1 to 24
// scroll); answers are typed with Backspace, Left, Esc and Enter; Ctrl-C
// stands for Ctrl-Break and is acted on at the next text or number shown.
// The model is drawn onto the terminal by diffing; without a terminal the
// keys come from standard input and the final screen is written as text.
// A window smaller than 80x24 shows words saying so instead, and the keys
// wait until it is large enough; a dumb terminal (TERM=dumb) that the keys
// come from is refused with words pointing to the command line. A run in
// its terminal's background stops until it is in the foreground again,
// whenever it wants keys or draws.
#ifndef TNCSPLIT_TEXTIO_SCREEN_CONSOLE_H_
#define TNCSPLIT_TEXTIO_SCREEN_CONSOLE_H_

#include <memory>
#include <string>
#include <string_view>

#include "textio/numbers/number_text.h"
#include "textio/run_error.h"
#include "textio/screen/screen_model.h"
#include "textio/system/system_console.h"

// Thrown by endRun to unwind to runJob, which returns the status to main.
struct RunEnded {
  int status;
};

class Console {
 public:
  // Keys are read from input, the screen is drawn on output. A terminal
  // input is put in raw mode here; the terminal is restored by endRun, by
  // the destructor, and on every signal that ends the run. The signal
  // handlers live as long as the console (the old ones come back with the
  // destructor); one console at a time owns the terminal. Ctrl-C (or
  // Ctrl-Break) sets sys::breakRequested, read and cleared by printText and
  // printNumber only. Over pipes (Console c(sys::Stream{keysPipe[0]},
  // sys::Stream{screenPipe[1]})) nothing is drawn: the keys are
  // the pipe's bytes, its end is Enter, and endRun writes the screen's rows
  // as text lines; c.screen is the model throughout.
  Console(sys::Stream input, sys::Stream output);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  ScreenModel screen;

  // Terminal and keyboard state, private to console.cc.
  struct State;

 private:
  std::unique_ptr<State> state_;
  friend State& consoleState(Console& console);
};

void clearScreen(Console& console);
// RunError 5 outside rows 1..25, columns 1..80.
void moveCursor(Console& console, int row, int column);
// text is code page 866.
void printText(Console& console, std::string_view text);
void printNumber(Console& console, WorkingValue value);
void endLine(Console& console);
std::string readAnswerText(Console& console);
WorkingValue readAnswerNumber(Console& console);

// Ends the run if SIGTERM or SIGHUP has arrived (status 128 + signal);
// long loops call it once per line, and a file read or write that one of
// them cut short calls it too. After a resize or a continue it brings the
// terminal up to the model.
void checkTermination(Console& console);

// Closes all files, restores the terminal (screen kept, cursor shown at the
// start of the row below the screen's lowest text) and throws
// RunEnded{status}.
[[noreturn]] void endRun(Console& console, int status);

// The run-time error report on a fresh row ("Error 53  at pgm-ctr: 110 "),
// not acting on a pending break, then endRun with the error number.
[[noreturn]] void reportRunError(Console& console, const RunError& error);

#endif  // TNCSPLIT_TEXTIO_SCREEN_CONSOLE_H_
