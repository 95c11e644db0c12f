// The console over the system console (system_console.h): the same model,
// renderer and key decoder on every system.
#include "textio/screen/console.h"

#include <deque>

#include "textio/messages.h"
#include "textio/screen/keys.h"
#include "textio/files/line_files.h"
#include "textio/system/system_console.h"
#include "textio/screen/terminal.h"

struct Console::State {
  State(sys::Stream input, sys::Stream output)
      : inputFd(input), outputFd(output), charset(sys::outputCodeset(output)),
        renderer(charset) {}

  sys::Stream inputFd;
  sys::Stream outputFd;
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  // Keys typed at a terminal that cannot show the questions: the run is
  // refused at its first screen.
  bool blindTerminal = false;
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

Console::Console(sys::Stream inputFd, sys::Stream outputFd)
    : state_(new State(inputFd, outputFd)) {
  clearScreen(screen);
  screen.cursorVisible = false;
  sys::breakRequested = 0;
  sys::endRequested = 0;
  sys::resizeRequested = 0;
  sys::installConsoleHandlers();
  // A file read or write that SIGTERM or SIGHUP cuts short ends the run
  // there instead of waiting on.
  setInterruptionCheck([this] { checkTermination(*this); });
  State& state = *state_;
  state.inputIsTerminal = sys::enterRawInput(inputFd);
  state.outputIsTerminal = sys::enterDrawingOutput(outputFd);
  state.blindTerminal = state.inputIsTerminal && sys::dumbTerminal(outputFd);
  if (state.outputIsTerminal) state.size = sys::consoleSize(outputFd);
}

Console::~Console() {
  setInterruptionCheck(nullptr);
  if (!state_->finished) sys::restoreConsole();
  sys::uninstallConsoleHandlers();
}

namespace {

// The status of a dialogue refused on a dumb terminal, as of a usage error.
constexpr int kBlindTerminalStatus = 2;

// The operator would type at questions that cannot be shown: the words
// point to the command line, and nothing is touched.
[[noreturn]] void refuseBlindTerminal(Console& console) {
  Console::State& state = consoleState(console);
  state.blindTerminal = false;
  std::string words;
  state.charset.appendMessage(words, tr("tncsplit: this terminal (TERM=dumb) cannot show the 25x80 dialogue.\n"
                                        "Split from the command line instead: tncsplit -l LINES SOURCE\n"
                                        "(tncsplit --help tells more).\n"));
  sys::writeOutput(state.outputFd, words);
  endRun(console, kBlindTerminalStatus);
}

// Brings the terminal up to the model: one frame, one write. A window too
// small for the dialogue shows words saying so instead, until it fits.
void draw(Console& console) {
  Console::State& state = consoleState(console);
  if (state.blindTerminal) refuseBlindTerminal(console);
  // In the background the run stops here until it is in the foreground,
  // whose continue asks for the full redraw looked at below.
  const bool drawing = state.outputIsTerminal && !state.finished && sys::awaitForeground(state.outputFd);
  const bool resized = sys::resizeRequested.exchange(0) != 0;
  if (!drawing) return;
  if (resized) {
    state.size = sys::consoleSize(state.outputFd);
    state.renderer.invalidate();
  }
  if (fitsDialogue(state.size)) {
    state.renderer.frame(console.screen, state.size, state.frame);
  } else {
    state.renderer.smallWindowFrame(state.size, state.frame);
  }
  if (!state.frame.empty()) sys::writeOutput(state.outputFd, state.frame);
  // A hidden cursor moves without a byte drawn; the end still puts it there.
  sys::setRestoreSequence(state.outputFd,
                          state.renderer.restoreSequence(console.screen, state.size));
}

// Keys wait while the window is too small to show what they answer.
bool keysWait(const Console::State& state) {
  return state.outputIsTerminal && !state.finished && !fitsDialogue(state.size);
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
  sys::writeOutput(state.outputFd, text);
}

// The next key, waiting for it when none is typed ahead, and while the
// window is too small for the dialogue (the keys typed meanwhile are taken
// once it fits). An ended input gives Enter, now and every time after.
KeyEvent nextKey(Console& console) {
  Console::State& state = consoleState(console);
  while (state.keys.empty() || keysWait(state)) {
    if (state.inputEnded) {
      if (state.keys.empty()) return KeyEvent{Key::kEnter};
      break;  // nothing more can come to wait for
    }
    draw(console);
    if (sys::endRequested != 0) checkTermination(console);
    if (sys::resizeRequested != 0) {
      draw(console);
      continue;
    }
    if (!state.keys.empty() && !keysWait(state)) break;  // the window fits now
    // The wait looks at the flags once more before it sleeps, so that one
    // set since the look above still wakes it.
    if (sys::waitForKeys(state.inputFd, state.decoder, state.keys) == sys::KeyWait::kEnded) {
      state.inputEnded = true;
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
  if (sys::breakRequested != 0) {
    sys::breakRequested = 0;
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
  const int end = sys::endRequested;
  if (end != 0) endRun(console, 128 + end);
  if (sys::resizeRequested != 0) draw(console);
}

void endRun(Console& console, int status) {
  closeAllFiles();
  Console::State& state = consoleState(console);
  if (!state.finished) {
    draw(console);  // also leaves the restore sequence at the model's cursor
    state.finished = true;
    sys::restoreConsole();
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
