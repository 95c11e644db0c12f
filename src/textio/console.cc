#include "textio/console.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <deque>

#include "textio/keys.h"
#include "textio/line_files.h"
#include "textio/terminal.h"

namespace {

// How long an ESC waits for the rest of a sequence before it counts as the
// Esc key on its own.
constexpr long kEscapeWaitNanoseconds = 50L * 1000 * 1000;

void writeAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal that hung up or a closed pipe
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// SIGTERM, SIGHUP, SIGWINCH and the stop and continue signals are held
// back between the look at their flags and the wait for a key, and let
// through only inside ppoll, so a signal arriving in between still wakes
// the wait.
class HoldSignals {
 public:
  HoldSignals() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGWINCH);
    sigaddset(&held, SIGCONT);
    sigaddset(&held, SIGTSTP);
    sigaddset(&held, SIGTTIN);
    sigaddset(&held, SIGTTOU);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~HoldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;
  const sigset_t* previous() const { return &previous_; }

 private:
  sigset_t previous_;
};

}  // namespace

struct Console::State {
  State(int input, int output)
      : inputFd(input), outputFd(output), charset(outputCodeset()),
        renderer(charset) {}

  int inputFd;
  int outputFd;
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  bool finished = false;  // endRun has given the terminal back

  KeyDecoder decoder;
  std::deque<KeyEvent> keys;  // decoded, not yet taken
  bool inputEnded = false;
  std::string answerLine;

  OutputCharset charset;
  Renderer renderer;
  TerminalSize size;
  std::string frame;
};

Console::State& consoleState(Console& console) { return *console.state_; }

Console::Console(int inputFd, int outputFd)
    : state_(new State(inputFd, outputFd)) {
  clearScreen(screen);
  screen.cursorVisible = false;
  breakPending = 0;
  terminationSignal = 0;
  resizePending = 0;
  installSignalHandlers();
  // A file read or write that SIGTERM or SIGHUP cuts short ends the run
  // there instead of waiting on.
  setInterruptionCheck([this] { checkTermination(*this); });
  State& state = *state_;
  state.inputIsTerminal = enterRawMode(inputFd);
  state.outputIsTerminal = isatty(outputFd) == 1;
  if (state.outputIsTerminal) state.size = terminalSize(outputFd);
}

Console::~Console() {
  setInterruptionCheck(nullptr);
  if (!state_->finished) restoreTerminal();
  uninstallSignalHandlers();
}

namespace {

// Brings the terminal up to the model: one frame, one write.
void draw(Console& console) {
  Console::State& state = consoleState(console);
  const bool resized = resizePending != 0;
  resizePending = 0;
  if (!state.outputIsTerminal || state.finished) return;
  if (resized) {
    state.size = terminalSize(state.outputFd);
    state.renderer.invalidate();
  }
  state.renderer.frame(console.screen, state.size, state.frame);
  if (!state.frame.empty()) writeAll(state.outputFd, state.frame);
  // A hidden cursor moves without a byte drawn; the end still puts it there.
  setRestoreSequence(state.outputFd,
                     Renderer::restoreSequence(console.screen, state.size));
}

// The final screen as text lines, for an output that is no terminal.
void writePlainScreen(Console& console) {
  Console::State& state = consoleState(console);
  const ScreenModel& screen = console.screen;
  int lastRow = kScreenRows;
  auto rowEnd = [&](int row) {
    int end = kScreenColumns;
    while (end > 0 && screen.cells[row - 1][end - 1] == ' ') --end;
    return end;
  };
  while (lastRow > 0 && rowEnd(lastRow) == 0) --lastRow;
  std::string text;
  for (int row = 1; row <= lastRow; ++row) {
    int end = rowEnd(row);
    for (int column = 0; column < end; ++column) {
      state.charset.append(text, screen.cells[row - 1][column]);
    }
    text.push_back('\n');
  }
  writeAll(state.outputFd, text);
}

// Reads what the input has and decodes it; at its end a cut-off sequence
// is flushed and the input counts as ended.
void readInput(Console::State& state) {
  unsigned char buffer[256];
  ssize_t n = read(state.inputFd, buffer, sizeof buffer);
  if (n > 0) {
    state.decoder.feed(buffer, static_cast<std::size_t>(n), state.keys);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    state.decoder.flush(state.keys);
    state.inputEnded = true;
  }
}

// The next key, waiting for it when none is typed ahead. An ended input
// gives Enter, now and every time after.
KeyEvent nextKey(Console& console) {
  Console::State& state = consoleState(console);
  while (state.keys.empty()) {
    if (state.inputEnded) return KeyEvent{Key::kEnter};
    draw(console);
    HoldSignals hold;
    if (terminationSignal) checkTermination(console);
    if (resizePending) {
      draw(console);
      continue;
    }
    pollfd pfd{state.inputFd, POLLIN, 0};
    timespec escapeWait{0, kEscapeWaitNanoseconds};
    int ready = ppoll(&pfd, 1, state.decoder.partial() ? &escapeWait : nullptr,
                      hold.previous());
    if (ready < 0) {
      if (errno == EINTR) continue;  // a signal: its flag is looked at above
      state.decoder.flush(state.keys);
      state.inputEnded = true;
    } else if (ready == 0) {
      state.decoder.flush(state.keys);  // nothing followed the ESC
    } else {
      readInput(state);
    }
  }
  KeyEvent key = state.keys.front();
  state.keys.pop_front();
  return key;
}

const std::string& typeAnswer(Console& console) {
  Console::State& state = consoleState(console);
  beginAnswer(console.screen, state.answerLine);
  while (!typeKey(console.screen, state.answerLine, nextKey(console))) {
  }
  draw(console);
  return state.answerLine;
}

void actOnBreak(Console& console) {
  if (breakPending) {
    breakPending = 0;
    endRun(console, 0);
  }
}

}  // namespace

void clearScreen(Console& console) {
  clearScreen(console.screen);
  draw(console);
}

void moveCursor(Console& console, int row, int column) {
  moveCursor(console.screen, row, column);
  draw(console);
}

void printText(Console& console, std::string_view text) {
  actOnBreak(console);
  showText(console.screen, text);
  draw(console);
}

void printNumber(Console& console, WorkingValue value) {
  actOnBreak(console);
  showText(console.screen, printedNumber(value));
  draw(console);
}

void endLine(Console& console) {
  endLine(console.screen);
  draw(console);
}

std::string readAnswerText(Console& console) {
  return answerText(typeAnswer(console));
}

WorkingValue readAnswerNumber(Console& console) {
  return answerNumber(typeAnswer(console));
}

void checkTermination(Console& console) {
  int signal = terminationSignal;
  if (signal != 0) endRun(console, 128 + signal);
  if (resizePending) draw(console);
}

void endRun(Console& console, int status) {
  closeAllFiles();
  Console::State& state = consoleState(console);
  if (!state.finished) {
    draw(console);  // also leaves the restore sequence at the model's cursor
    state.finished = true;
    restoreTerminal();
    if (!state.outputIsTerminal) writePlainScreen(console);
  }
  throw RunEnded{status};
}

void reportRunError(Console& console, const RunError& error) {
  ScreenModel& screen = console.screen;
  endLine(screen);
  showText(screen, "Error");
  showText(screen, printedNumber(error.number));
  showText(screen, " at pgm-ctr:");
  showText(screen, printedNumber(error.place));
  draw(console);
  endRun(console, error.number);
}
