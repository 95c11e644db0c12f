#include "textio/terminal.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstring>

#include "textio/console.h"

volatile std::sig_atomic_t breakPending = 0;
volatile std::sig_atomic_t terminationSignal = 0;
volatile std::sig_atomic_t resizePending = 0;

// ---------------------------------------------------------------------------
// Character set

std::string outputCodeset() {
  static const std::string codeset = [] {
    std::setlocale(LC_CTYPE, "");
    std::string name = nl_langinfo(CODESET);
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" ||
        name == "US-ASCII") {
      name = "UTF-8";
    }
    return name;
  }();
  return codeset;
}

OutputCharset::OutputCharset(const std::string& codeset) {
  iconv_t cd = iconv_open(codeset.c_str(), "CP866");
  for (int b = 0; b < 256; ++b) {
    std::string& entry = table_[b];
    if (b >= 32 && b < 127) {
      entry.assign(1, static_cast<char>(b));
      continue;
    }
    entry.assign(1, '?');
    if (b < 128 || cd == reinterpret_cast<iconv_t>(-1)) continue;
    char in[1] = {static_cast<char>(b)};
    char out[16];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial shift state
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
        inLeft == 0) {
      // A stateful set may need its shift sequence back to the initial state.
      iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
      entry.assign(out, static_cast<std::size_t>(outPtr - out));
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

TerminalSize terminalSize(int fd) {
  TerminalSize size;
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size.rows = ws.ws_row;
    size.columns = ws.ws_col;
  }
  return size;
}

// ---------------------------------------------------------------------------
// Renderer

namespace {

void appendNumber(std::string& out, int n) {
  char buf[12];
  auto result = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, result.ptr);
}

// CUP: ESC [ row ; column H.
void appendCursorPosition(std::string& out, int row, int column) {
  out += "\x1b[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

constexpr char kAutoWrapOff[] = "\x1b[?7l";
constexpr char kAutoWrapOn[] = "\x1b[?7h";
constexpr char kCursorHide[] = "\x1b[?25l";
constexpr char kCursorShow[] = "\x1b[?25h";
constexpr char kEraseToEndOfLine[] = "\x1b[K";
// The whole screen is light grey on black, clearing included; the
// operator's own colours come back at the end.
constexpr char kDefaultColours[] = "\x1b[0m";
constexpr char kFullClear[] = "\x1b[0;37;40m\x1b[H\x1b[2J";

int drawnRows(TerminalSize size) { return std::min(size.rows, kScreenRows); }
int drawnColumns(TerminalSize size) {
  return std::min(size.columns, kScreenColumns);
}

}  // namespace

void Renderer::appendRow(const ScreenModel& model, int row, int columns,
                         std::string& out) {
  const unsigned char* want = model.cells[row - 1];
  unsigned char* have = drawn_[row - 1];
  int first = 0;
  while (first < columns && want[first] == have[first]) ++first;
  if (first == columns) return;
  int last = columns - 1;
  while (want[last] == have[last]) --last;
  // Past the row's last non-blank cell an erase is cheaper than blanks;
  // nothing of ours stands right of column 80, so erasing to the terminal's
  // edge takes nothing away.
  int end = columns;  // one past the last non-blank cell
  while (end > 0 && want[end - 1] == ' ') --end;
  if (cursorShown_) {
    out += kCursorHide;
    cursorShown_ = false;
  }
  appendCursorPosition(out, row, first + 1);
  cursorPlaced_ = false;
  int writeEnd = last + 1;
  bool erase = false;
  if (writeEnd > end && writeEnd - std::max(first, end) >= 3) {
    writeEnd = std::max(first, end);
    erase = true;
  }
  for (int c = first; c < writeEnd; ++c) charset_.append(out, want[c]);
  if (erase) out += kEraseToEndOfLine;
  std::memcpy(have + first, want + first, static_cast<std::size_t>(last + 1 - first));
}

void Renderer::frame(const ScreenModel& model, TerminalSize size,
                     std::string& out) {
  out.clear();
  if (!valid_ || size != drawnSize_) {
    out += kAutoWrapOff;
    out += kCursorHide;
    out += kFullClear;
    std::memset(drawn_, ' ', sizeof drawn_);
    valid_ = true;
    drawnSize_ = size;
    cursorShown_ = false;
    cursorPlaced_ = false;
  }
  const int rows = drawnRows(size);
  const int columns = drawnColumns(size);
  for (int row = 1; row <= rows; ++row) appendRow(model, row, columns, out);

  if (model.cursorVisible) {
    int row = std::min(model.row, rows);
    int column = std::min(model.column, columns);
    if (!cursorPlaced_ || row != cursorRow_ || column != cursorColumn_) {
      appendCursorPosition(out, row, column);
      cursorPlaced_ = true;
      cursorRow_ = row;
      cursorColumn_ = column;
    }
    if (!cursorShown_) {
      out += kCursorShow;
      cursorShown_ = true;
    }
  } else if (cursorShown_) {
    out += kCursorHide;
    cursorShown_ = false;
  }
}

std::string Renderer::restoreSequence(const ScreenModel& model,
                                      TerminalSize size) {
  // The shell goes on at the start of the row below the lowest one that
  // holds text, so its next line starts on a line of its own; below the
  // terminal's last row, a line feed there scrolls one up.
  const int rows = drawnRows(size);
  int lowest = 0;
  for (int row = 1; row <= rows; ++row) {
    const unsigned char* cells = model.cells[row - 1];
    for (int column = 0; column < drawnColumns(size); ++column) {
      if (cells[column] != ' ') {
        lowest = row;
        break;
      }
    }
  }
  // The terminal's own colours first, so that a row scrolled in takes them.
  std::string out = kDefaultColours;
  if (lowest < size.rows) {
    appendCursorPosition(out, lowest + 1, 1);
  } else {
    appendCursorPosition(out, size.rows, 1);
    out += '\n';
  }
  out += kAutoWrapOn;
  out += kCursorShow;
  return out;
}

// ---------------------------------------------------------------------------
// Raw mode and its restoring. Everything restoreTerminal touches is set up
// before the flag that lets it act, so a signal at any moment finds either
// nothing to do or complete data.

namespace {

struct RestoreBuffer {
  char bytes[64];
  std::size_t length;
};

int gTerminalFd = -1;
termios gSavedSettings;
volatile std::sig_atomic_t gRawActive = 0;

int gOutputFd = -1;
RestoreBuffer gRestore[2];
volatile std::sig_atomic_t gRestoreIndex = 0;
volatile std::sig_atomic_t gOutputActive = 0;

void writeAllSignalSafe(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

}  // namespace

namespace {

// The raw settings made from the operator's own.
termios rawSettingsFrom(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT |
                                         ISTRIP | INPCK | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  return raw;
}

}  // namespace

bool enterRawMode(int fd) {
  if (!isatty(fd)) return false;
  if (!gRawActive) {
    if (tcgetattr(fd, &gSavedSettings) != 0) return false;
    gTerminalFd = fd;
  }
  termios raw = rawSettingsFrom(gSavedSettings);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  gRawActive = 1;
  return true;
}

void setRestoreSequence(int outputFd, const std::string& bytes) {
  int next = 1 - gRestoreIndex;
  RestoreBuffer& buffer = gRestore[next];
  buffer.length = std::min(bytes.size(), sizeof buffer.bytes);
  std::memcpy(buffer.bytes, bytes.data(), buffer.length);
  gOutputFd = outputFd;
  gRestoreIndex = next;
  gOutputActive = 1;
}

void restoreTerminal() {
  if (gOutputActive) {
    gOutputActive = 0;
    const RestoreBuffer& buffer = gRestore[gRestoreIndex];
    writeAllSignalSafe(gOutputFd, buffer.bytes, buffer.length);
  }
  if (gRawActive) {
    gRawActive = 0;
    tcsetattr(gTerminalFd, TCSANOW, &gSavedSettings);
  }
}

// ---------------------------------------------------------------------------
// Stopping and continuing. A stop signal gives the terminal back first and
// remembers what it gave back; the continue takes it again once the run is
// in the terminal's foreground (after `fg`, not after `bg`), and the next
// draw redraws the whole screen.

namespace {

volatile std::sig_atomic_t gSuspended = 0;
volatile std::sig_atomic_t gSuspendedRaw = 0;
volatile std::sig_atomic_t gSuspendedOutput = 0;

bool inForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

void resumeTerminal() {
  if (!gSuspended) return;
  if (gSuspendedRaw && !inForeground(gTerminalFd)) return;
  if (!gSuspendedRaw && gSuspendedOutput && !inForeground(gOutputFd)) return;
  gSuspended = 0;
  if (gSuspendedRaw && tcgetattr(gTerminalFd, &gSavedSettings) == 0) {
    termios raw = rawSettingsFrom(gSavedSettings);
    if (tcsetattr(gTerminalFd, TCSANOW, &raw) == 0) gRawActive = 1;
  }
  if (gSuspendedOutput) gOutputActive = 1;
  resizePending = 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Signals

namespace {

void onBreak(int) { breakPending = 1; }
void onTermination(int signal) { terminationSignal = signal; }
void onResize(int) { resizePending = 1; }

// What a signal that ends the process does before the terminal is given
// back (set by the face that runs the job).
void (*volatile gFatalSignalHook)() = nullptr;

// The handler is reset to the default on entry (SA_RESETHAND) and the
// signal not blocked (SA_NODEFER), so raising it again ends the process
// the way it would have ended without us, core dump included.
void onFatal(int signal) {
  if (gFatalSignalHook != nullptr) gFatalSignalHook();
  restoreTerminal();
  raise(signal);
}

// Runs with the three stop signals blocked, so that giving the terminal
// back from the background does not stop the process half-way.
void onStop(int signal) {
  const int savedErrno = errno;
  if (!gSuspended) {
    gSuspendedRaw = gRawActive;
    gSuspendedOutput = gOutputActive;
    gSuspended = gSuspendedRaw || gSuspendedOutput;
  }
  restoreTerminal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(signal, &stop, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);  // the process stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(signal, &ours, nullptr);
  resumeTerminal();
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  resumeTerminal();
  errno = savedErrno;
}

enum class Kind { kFlag, kFatal, kStop, kIgnore };

struct HandledSignal {
  int number;
  void (*handler)(int);
  Kind kind;
};

// Every signal whose default action ends the process (and its terminal
// with it), the three stop signals and the continue; the few that the run
// acts on set flags.
const HandledSignal kHandledSignals[] = {
    {SIGINT, onBreak, Kind::kFlag},
    {SIGTERM, onTermination, Kind::kFlag},
    {SIGHUP, onTermination, Kind::kFlag},
    {SIGWINCH, onResize, Kind::kFlag},
    {SIGCONT, onContinue, Kind::kFlag},
    {SIGPIPE, SIG_IGN, Kind::kIgnore},
    {SIGTSTP, onStop, Kind::kStop},
    {SIGTTIN, onStop, Kind::kStop},
    {SIGTTOU, onStop, Kind::kStop},
    {SIGSEGV, onFatal, Kind::kFatal},
    {SIGBUS, onFatal, Kind::kFatal},
    {SIGFPE, onFatal, Kind::kFatal},
    {SIGILL, onFatal, Kind::kFatal},
    {SIGABRT, onFatal, Kind::kFatal},
    {SIGQUIT, onFatal, Kind::kFatal},
    {SIGTRAP, onFatal, Kind::kFatal},
    {SIGSYS, onFatal, Kind::kFatal},
    {SIGUSR1, onFatal, Kind::kFatal},
    {SIGUSR2, onFatal, Kind::kFatal},
    {SIGALRM, onFatal, Kind::kFatal},
    {SIGVTALRM, onFatal, Kind::kFatal},
    {SIGPROF, onFatal, Kind::kFatal},
    {SIGXCPU, onFatal, Kind::kFatal},
    {SIGXFSZ, onFatal, Kind::kFatal},
    {SIGIO, onFatal, Kind::kFatal},
#ifdef SIGSTKFLT
    {SIGSTKFLT, onFatal, Kind::kFatal},
#endif
#ifdef SIGPWR
    {SIGPWR, onFatal, Kind::kFatal},
#endif
#ifdef SIGEMT
    {SIGEMT, onFatal, Kind::kFatal},
#endif
#ifdef SIGLOST
    {SIGLOST, onFatal, Kind::kFatal},
#endif
};

// The real-time signals end the process too; their numbers are known only
// at run time.
constexpr int kMostSignals = 128;
struct sigaction gOldActions[kMostSignals];
bool gInstalled[kMostSignals];
int gInstallDepth = 0;

void install(int number, void (*handler)(int), Kind kind) {
  if (number <= 0 || number >= kMostSignals || gInstalled[number]) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  switch (kind) {
    case Kind::kFatal:
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      break;
    case Kind::kStop:
      action.sa_flags = SA_RESTART;
      sigaddset(&action.sa_mask, SIGTSTP);
      sigaddset(&action.sa_mask, SIGTTIN);
      sigaddset(&action.sa_mask, SIGTTOU);
      break;
    case Kind::kFlag:
    case Kind::kIgnore:
      // A termination must be able to cut a blocked read or write short,
      // so that the run ends at once; the other flags keep file work going.
      action.sa_flags = (number == SIGTERM || number == SIGHUP) ? 0 : SA_RESTART;
      break;
  }
  if (sigaction(number, &action, &gOldActions[number]) == 0) gInstalled[number] = true;
}

}  // namespace

void setFatalSignalHook(void (*hook)()) { gFatalSignalHook = hook; }

void installSignalHandlers() {
  if (gInstallDepth++ > 0) return;
  for (const HandledSignal& handled : kHandledSignals) {
    install(handled.number, handled.handler, handled.kind);
  }
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
    install(number, onFatal, Kind::kFatal);
  }
}

void uninstallSignalHandlers() {
  if (gInstallDepth == 0 || --gInstallDepth > 0) return;
  for (int number = 1; number < kMostSignals; ++number) {
    if (!gInstalled[number]) continue;
    sigaction(number, &gOldActions[number], nullptr);
    gInstalled[number] = false;
  }
}
