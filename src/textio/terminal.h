// Terminal layer: the operator's terminal under the console. Raw mode is
// entered in one place and given back by one function that every way out
// calls (safe to call twice, and from a signal handler); the signal
// handlers only set flags, except those of the signals that end or stop
// the process, which give the terminal back first (and take it again when
// the process continues). The renderer draws the
// screen model at the terminal's top left by diffing it against what it
// drew last, in ECMA-48 sequences, one frame per write.
#ifndef TNCSPLIT_TEXTIO_TERMINAL_H_
#define TNCSPLIT_TEXTIO_TERMINAL_H_

#include <csignal>
#include <string>

#include "textio/screen_model.h"

// Set by SIGTERM or SIGHUP to the signal's number; the run ends at the next
// check with status 128 + signal.
extern volatile std::sig_atomic_t terminationSignal;
// Set by SIGWINCH; the next draw redraws everything at the new size.
extern volatile std::sig_atomic_t resizePending;

// The name of the locale's character set for iconv, after
// setlocale(LC_CTYPE, "") (done once per process). Plain ASCII reads as
// UTF-8: a terminal in the C locale nearly always shows UTF-8.
std::string outputCodeset();

// Code page 866 byte to the bytes of another character set, a table built
// through iconv once. A character the set lacks shows as '?', and so does
// a control byte (0..31, 127), which must never reach the terminal raw.
class OutputCharset {
 public:
  explicit OutputCharset(const std::string& codeset);
  void append(std::string& out, unsigned char cp866Byte) const {
    out += table_[cp866Byte];
  }

 private:
  std::string table_[256];
};

struct TerminalSize {
  int rows = 24;
  int columns = 80;
  bool operator==(const TerminalSize& other) const {
    return rows == other.rows && columns == other.columns;
  }
  bool operator!=(const TerminalSize& other) const { return !(*this == other); }
};

// TIOCGWINSZ; 24x80 where the terminal does not tell.
TerminalSize terminalSize(int fd);

// Turns the model into the bytes that bring the terminal from what was
// drawn last to the model. The first frame, and the first after
// invalidate() or a change of size, is a full redraw: auto-wrap off, light
// grey on black (SGR 0;37;40), ED 2, then every non-blank row. Only rows 1..min(25, rows) and columns
// 1..min(80, columns) are ever written.
class Renderer {
 public:
  explicit Renderer(const OutputCharset& charset) : charset_(charset) {}
  void frame(const ScreenModel& model, TerminalSize size, std::string& out);
  void invalidate() { valid_ = false; }
  // What gives the terminal back at the end: the cursor at the start of
  // the row below the lowest drawn row that holds text (row 1 on a blank
  // screen; a line feed on the terminal's last row when that row holds
  // text), the terminal's own colours, auto-wrap on, the cursor shown.
  static std::string restoreSequence(const ScreenModel& model,
                                     TerminalSize size);

 private:
  void appendRow(const ScreenModel& model, int row, int columns,
                 std::string& out);

  const OutputCharset& charset_;
  bool valid_ = false;
  TerminalSize drawnSize_;
  unsigned char drawn_[kScreenRows][kScreenColumns] = {};
  bool cursorShown_ = false;  // on the terminal
  bool cursorPlaced_ = false; // terminal cursor known to stand at row/column
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
};

// Puts the terminal on fd in raw mode, its settings saved first (not again
// while raw mode is on): no echo, no line editing, bytes as typed, but
// ISIG kept with NOFLSH (Ctrl-C is the break key and flushes nothing),
// Ctrl-Z and Ctrl-\ disabled so that they arrive as plain bytes. False if
// fd is no terminal.
bool enterRawMode(int fd);

// What restoreTerminal writes to outputFd before the settings go back;
// updated after every frame. Empty until the first frame.
void setRestoreSequence(int outputFd, const std::string& bytes);

// Gives the terminal back: the restore sequence written, the saved
// settings set again. Does nothing the second time. Uses only
// async-signal-safe calls.
void restoreTerminal();

// SIGINT sets breakPending; SIGTERM and SIGHUP set terminationSignal and
// cut a blocked read or write short (EINTR); SIGWINCH sets resizePending;
// SIGPIPE is ignored. Every other signal whose default action ends the
// process (SIGSEGV, SIGABRT, SIGQUIT, SIGUSR1, SIGALRM, the real-time
// signals and the rest) gives the terminal back and ends the process by
// that default action. SIGTSTP, SIGTTIN and SIGTTOU give the terminal back
// and stop the process; SIGCONT takes it again once the process is in the
// terminal's foreground and sets resizePending, so that the next draw
// redraws the whole screen. Nested calls count; the last uninstall puts
// the old handlers back.
void installSignalHandlers();
// A function (async-signal-safe) that every signal ending the process calls
// first, before the terminal is given back; nullptr for none.
void setFatalSignalHook(void (*hook)());
void uninstallSignalHandlers();

#endif  // TNCSPLIT_TEXTIO_TERMINAL_H_
