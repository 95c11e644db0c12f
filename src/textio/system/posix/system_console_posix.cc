// System console on Linux and other POSIX systems: termios raw mode, the
// window size by TIOCGWINSZ, the locale's character set through iconv, the
// signals as the break and end events, and the key wait in ppoll with those
// signals let through only while it sleeps. Everything restoreConsole
// touches is set up before the flag that lets it act, so a signal at any
// moment finds either nothing to do or complete data.
#include "textio/system/system_console.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace sys {

std::atomic<int> breakRequested{0};
std::atomic<int> endRequested{0};
std::atomic<int> resizeRequested{0};

namespace {

// How long an ESC waits for the rest of a sequence before it counts as the
// Esc key on its own.
constexpr long kEscapeWaitNanoseconds = 50L * 1000 * 1000;

int descriptorOf(Stream stream) { return static_cast<int>(stream.handle); }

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

// False when a write failed (errno tells why).
bool writeAllSignalSafe(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Stream standardInput() { return Stream{STDIN_FILENO}; }

// Looked at before main, while no file of the run can have taken its place.
namespace {
const bool gInputOpenAtStart = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
}  // namespace

bool standardInputOpen() { return gInputOpenAtStart; }
Stream standardOutput() { return Stream{STDOUT_FILENO}; }

// The raw settings made from the operator's own: no echo, no line
// editing, bytes as typed, but ISIG kept with NOFLSH (Ctrl-C is the break
// key and flushes nothing), Ctrl-Z and Ctrl-backslash disabled so that
// they arrive as plain bytes.
static termios rawSettingsFrom(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  return raw;
}

// Raw mode from the settings saved when it was first entered; the stop
// and continue signals use it too, so that the settings given back at the
// end are always the operator's own.
static bool takeRawMode() {
  termios raw = rawSettingsFrom(gSavedSettings);
  if (::tcsetattr(gTerminalFd, TCSANOW, &raw) != 0) return false;
  gRawActive = 1;
  return true;
}

bool enterRawInput(Stream input) {
  const int fd = descriptorOf(input);
  if (!::isatty(fd)) return false;
  if (!gRawActive) {
    if (::tcgetattr(fd, &gSavedSettings) != 0) return false;
    gTerminalFd = fd;
  }
  return takeRawMode();
}

bool dumbTerminal(Stream output) {
  const char* term = std::getenv("TERM");
  return ::isatty(descriptorOf(output)) == 1 && term != nullptr && std::strcmp(term, "dumb") == 0;
}

// A terminal takes ECMA-48 as it is; there is no mode to switch.
bool enterDrawingOutput(Stream output) {
  return ::isatty(descriptorOf(output)) == 1 && !dumbTerminal(output);
}

bool takesProgressLine(int descriptor) { return ::isatty(descriptor) == 1; }

ConsoleSize consoleSize(Stream output) {
  ConsoleSize size;
  winsize ws{};
  if (::ioctl(descriptorOf(output), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size.rows = ws.ws_row;
    size.columns = ws.ws_col;
  }
  return size;
}

// The locale's character set, after setlocale(LC_CTYPE, "") (done once per
// process), for the terminal and for a pipe alike. Plain ASCII reads as
// UTF-8: a terminal in the C locale nearly always shows UTF-8.
std::string outputCodeset(Stream) {
  static const std::string codeset = [] {
    std::setlocale(LC_CTYPE, "");
    std::string name = ::nl_langinfo(CODESET);
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII") name = "UTF-8";
    return name;
  }();
  return codeset;
}

bool convertFromCp866(const std::string& codeset, unsigned char byte, std::string& out) {
  // One converter for the set asked for last: a table of 256 bytes is
  // built through here once.
  static std::string openSet;
  static iconv_t cd = reinterpret_cast<iconv_t>(-1);
  if (openSet != codeset || cd == reinterpret_cast<iconv_t>(-1)) {
    if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
    cd = ::iconv_open(codeset.c_str(), "CP866");
    openSet = codeset;
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  }
  char in[1] = {static_cast<char>(byte)};
  char converted[16];
  char* inPtr = in;
  char* outPtr = converted;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof converted;
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial shift state
  if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
    return false;
  }
  // A stateful set may need its shift sequence back to the initial state.
  ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.assign(converted, static_cast<std::size_t>(outPtr - converted));
  return true;
}

void writeOutput(Stream output, const std::string& bytes) {
  writeAllSignalSafe(descriptorOf(output), bytes.data(), bytes.size());
}

bool writeStandardText(int descriptor, const std::string& text) {
  return writeAllSignalSafe(descriptor, text.data(), text.size());
}

int closeStandardText(int descriptor) { return ::close(descriptor) == 0 ? 0 : errno; }

long long monotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void setRestoreSequence(Stream output, const std::string& bytes) {
  const int next = 1 - gRestoreIndex;
  RestoreBuffer& buffer = gRestore[next];
  buffer.length = std::min(bytes.size(), sizeof buffer.bytes);
  std::memcpy(buffer.bytes, bytes.data(), buffer.length);
  gOutputFd = descriptorOf(output);
  gRestoreIndex = next;
  gOutputActive = 1;
}

void restoreConsole() {
  if (gOutputActive) {
    gOutputActive = 0;
    const RestoreBuffer& buffer = gRestore[gRestoreIndex];
    writeAllSignalSafe(gOutputFd, buffer.bytes, buffer.length);
  }
  if (gRawActive) {
    gRawActive = 0;
    ::tcsetattr(gTerminalFd, TCSANOW, &gSavedSettings);
  }
}

// ---------------------------------------------------------------------------
// Stopping and continuing. A stop signal gives the terminal back first
// (restoreConsole, as every way out does) and remembers what it gave back;
// the continue takes it again once the run is in the terminal's foreground
// (after `fg`, not after `bg`), raw mode from the settings saved when it
// was entered, and the next draw redraws the whole screen.

namespace {

volatile std::sig_atomic_t gSuspended = 0;
volatile std::sig_atomic_t gSuspendedRaw = 0;
volatile std::sig_atomic_t gSuspendedOutput = 0;
// Counts the continues, so that a run that stopped itself knows whether it
// was stopped at all.
volatile std::sig_atomic_t gContinues = 0;

// A descriptor that is no controlling terminal (a pipe, a file, another
// terminal) has no background: it counts as the foreground.
bool inForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

void resumeTerminal() {
  if (!gSuspended) return;
  if (gSuspendedRaw && !inForeground(gTerminalFd)) return;
  if (!gSuspendedRaw && gSuspendedOutput && !inForeground(gOutputFd)) return;
  gSuspended = 0;
  if (gSuspendedRaw) takeRawMode();
  if (gSuspendedOutput) gOutputActive = 1;
  resizeRequested = 1;
}

// The run wants its terminal while it is in the background: its process
// group stops as the terminal stops a background job that reads (SIGTTIN)
// or writes (SIGTTOU), through onStop, until it is continued. The signal
// and SIGCONT are let through for the moment it takes. False when nothing
// stopped: an orphaned process group ignores the stop signals.
bool stopInBackground(int signal) {
  const int continues = gContinues;
  ::kill(0, signal);
  sigset_t let;
  sigemptyset(&let);
  sigaddset(&let, signal);
  sigaddset(&let, SIGCONT);
  sigset_t previous;
  sigprocmask(SIG_UNBLOCK, &let, &previous);  // delivered here
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return gContinues != continues;
}

}  // namespace

// A run that is to end draws nothing more and never waits for the
// terminal: `kill %1` on a stopped job sends SIGTERM and then SIGCONT,
// which continues it in the background.
bool awaitForeground(Stream output) {
  const int fd = descriptorOf(output);
  while (!inForeground(fd)) {
    if (endRequested != 0) return false;
    if (!stopInBackground(SIGTTOU)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Signals

namespace {

void (*volatile gLastWords)() = nullptr;

void onBreak(int) { breakRequested = 1; }
void onTermination(int signal) { endRequested = signal == SIGHUP ? kEndHangup : kEndTerminate; }
void onResize(int) { resizeRequested = 1; }

// The handler is reset to the default on entry (SA_RESETHAND) and the
// signal not blocked (SA_NODEFER), so raising it again ends the process
// the way it would have ended without us, core dump included.
void onFatal(int signal) {
  if (void (*hook)() = gLastWords) hook();
  restoreConsole();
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
  restoreConsole();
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
  gContinues = gContinues + 1;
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

// A signal that ends the process only by its default action: one that
// already has a handler of the process (a fuzzer's timer, a sanitizer's
// crash report around the run) ends nothing and stays with that handler.
// A program started anew has none: exec resets every handler.
bool hasOwnHandler(int number) {
  struct sigaction current {};
  if (sigaction(number, nullptr, &current) != 0) return false;
  if (current.sa_flags & SA_SIGINFO) return current.sa_sigaction != nullptr;
  return current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
}

void install(int number, void (*handler)(int), Kind kind) {
  if (number <= 0 || number >= kMostSignals || gInstalled[number]) return;
  if (kind == Kind::kFatal && hasOwnHandler(number)) return;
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

void setLastWordsHook(void (*hook)()) { gLastWords = hook; }

void installConsoleHandlers() {
  if (gInstallDepth++ > 0) return;
  for (const HandledSignal& handled : kHandledSignals) {
    install(handled.number, handled.handler, handled.kind);
  }
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
    install(number, onFatal, Kind::kFatal);
  }
}

void uninstallConsoleHandlers() {
  if (gInstallDepth == 0 || --gInstallDepth > 0) return;
  for (int number = 1; number < kMostSignals; ++number) {
    if (!gInstalled[number]) continue;
    sigaction(number, &gOldActions[number], nullptr);
    gInstalled[number] = false;
  }
}

namespace {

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

// ---------------------------------------------------------------------------
// Waiting for keys

KeyWait waitForKeys(Stream input, KeyDecoder& decoder, std::deque<KeyEvent>& keys) {
  const std::size_t before = keys.size();
  const int fd = descriptorOf(input);
  for (;;) {
    HoldSignals hold;
    if (endRequested != 0 || resizeRequested != 0) return KeyWait::kEvent;
    if (!inForeground(fd)) {
      if (!stopInBackground(SIGTTIN)) endRequested = kEndHangup;
      continue;  // continued: the flags and the foreground looked at again
    }
    pollfd pfd{fd, POLLIN, 0};
    timespec escapeWait{0, kEscapeWaitNanoseconds};
    const int ready = ::ppoll(&pfd, 1, decoder.partial() ? &escapeWait : nullptr, hold.previous());
    if (ready < 0) {
      if (errno == EINTR) continue;  // a signal: its flag is looked at above
      decoder.flush(keys);
      return KeyWait::kEnded;
    }
    if (ready == 0) {
      decoder.flush(keys);  // nothing followed the ESC
    } else {
      unsigned char buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        decoder.feed(buffer, static_cast<std::size_t>(n), keys);
      } else if (n < 0 && errno == EIO && !inForeground(fd)) {
        continue;  // sent to the background since the look above
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // At its end a cut-off sequence is flushed: its keys still count.
        decoder.flush(keys);
        return KeyWait::kEnded;
      }
    }
    if (keys.size() > before) return KeyWait::kKeys;
  }
}

// A terminal outlives the programs run in it: nothing to ask or wait for.
bool consoleClosesAtEnd() { return false; }

bool askConsoleLine(const std::string&, std::string& answer) {
  answer.clear();
  return false;
}

void waitForKeyBeforeClosing(const std::string&) {}

}  // namespace sys
