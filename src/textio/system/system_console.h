// System console: what each operating system does its own way under the
// console. It owns the operator's terminal or console window while a run
// has it (raw keys, the drawing mode, its size, writing the frames), the
// way keys are waited for, the character set the frames are written in,
// and the handlers of the break key and of the events that end a run (a
// closed terminal or window, a request to terminate), which only set the
// flags below. Whatever was changed is given back by restoreConsole, which
// every way out calls. One implementation per system
// (system_console_posix.cc, system_console_win32.cc), chosen by the build.
#ifndef TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_CONSOLE_H_
#define TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_CONSOLE_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "textio/screen/keys.h"

namespace sys {

// Set asynchronously, by a signal handler or by the console's control
// handler thread; read and cleared by the run.
// Ctrl-Break (Ctrl-C stands for it): 1 when pressed and not yet acted on.
extern std::atomic<int> breakRequested;
// The run is to end: 1 for a hangup (the terminal or the console window
// closed, a log-off), 15 for a request to terminate (SIGTERM, a shutdown).
// The run ends with status 128 plus this number.
extern std::atomic<int> endRequested;
// The terminal's size changed; the next frame redraws everything.
extern std::atomic<int> resizeRequested;

constexpr int kEndHangup = 1;
constexpr int kEndTerminate = 15;

// One end of the console: standard input or output, or a pipe or file in
// their place. The handle is the system's own (a descriptor, a HANDLE).
struct Stream {
  std::intptr_t handle = -1;
};
Stream standardInput();
Stream standardOutput();

// Whether standard input was there when the program started. A closed one
// must not be read: on POSIX systems the first file the run opens takes
// its descriptor.
bool standardInputOpen();

struct ConsoleSize {
  int rows = 24;
  int columns = 80;
  bool operator==(const ConsoleSize& other) const {
    return rows == other.rows && columns == other.columns;
  }
  bool operator!=(const ConsoleSize& other) const { return !(*this == other); }
};

// Takes the keyboard behind the input, its settings saved first (not again
// while raw mode is on): keys arrive one at a time as typed, nothing is
// echoed or edited, Ctrl-C still raises the break. False when the input is
// no terminal or console (a pipe, a file): its bytes are then the keys.
bool enterRawInput(Stream input);

// Readies the output for drawing with ECMA-48 sequences. On Windows the
// console's virtual-terminal mode goes on (its old mode saved), and a
// console that does not act on it (an older one, Wine's) is drawn on with
// the classic console calls instead: writeOutput and restoreConsole carry
// the renderer's few sequences out through them. False when the output is
// no terminal or console, or a terminal that cannot place its cursor
// (dumbTerminal): then nothing is drawn and the final screen goes out as
// text lines.
bool enterDrawingOutput(Stream output);

// A terminal that shows text but cannot place its cursor (TERM=dumb, such
// as an editor's shell window): no screen can be drawn on it.
bool dumbTerminal(Stream output);

// Whether the run may draw on the output now. While the run's process
// group is in the background of the output's terminal (after `bg`, or
// started with `&`), the run stops as a background job that writes to a
// terminal with tostop does (SIGTTOU) until it is continued in the
// foreground, which gives it the terminal again and asks for a full
// redraw. False when it cannot be stopped (an orphaned process group: no
// shell will bring it back) and when the run is to end (endRequested set,
// as by the SIGTERM and SIGCONT of `kill %1` on a stopped job): draw
// nothing then. True at once for a pipe, a
// file, a terminal that is no controlling one, and a Windows console.
bool awaitForeground(Stream output);

// Whether a C runtime descriptor (standard error of the command line) is a
// terminal or console that shows a progress line: a carriage return and
// ECMA-48's erase to the end of the line. A Windows console counts only
// when its virtual-terminal mode is on already, so that there is no mode
// to give back.
bool takesProgressLine(int descriptor);

// The size of the terminal or console window on the output; 24x80 where
// it does not tell.
ConsoleSize consoleSize(Stream output);

// The character set of the bytes that writeOutput takes on this output
// (a terminal or console, a pipe or a file).
std::string outputCodeset(Stream output);

// One code page 866 byte in that character set; false when the set has no
// such character or cannot be converted to.
bool convertFromCp866(const std::string& codeset, unsigned char byte, std::string& out);

// Writes all of the bytes; a terminal that hung up or a closed pipe takes
// the rest silently.
void writeOutput(Stream output, const std::string& bytes);

// Writes all of a code page 866 text to a C runtime descriptor (standard
// output or error): on a Windows console as UTF-16, as the screens are,
// whatever the console's code page; to a file or pipe, and on POSIX, as
// the bytes themselves. Goes on after a signal; false when a write failed
// (errno tells why).
bool writeStandardText(int descriptor, const std::string& text);

// Closes a C runtime descriptor that writeStandardText wrote to: 0, or
// the errno of the close that failed (a full disk can tell only here).
int closeStandardText(int descriptor);

// A clock of milliseconds that only goes forward, for the progress line.
long long monotonicMs();

// What restoreConsole writes to the output before the saved modes go back,
// updated after every frame (up to 64 bytes of the output's character set).
void setRestoreSequence(Stream output, const std::string& bytes);

// Gives everything back: the restore sequence written, the saved input and
// output modes set again. Does nothing the second time; safe in a signal
// handler and on the console's control handler thread.
void restoreConsole();

// The break and end handlers: Ctrl-C and Ctrl-Break set breakRequested,
// the end events set endRequested, a new window size sets
// resizeRequested, a broken pipe is no signal, a crash (and on POSIX every
// other signal that ends the process) gives the console back before the
// process dies. On POSIX the stop signals give the terminal back too, and
// SIGCONT takes it again, in the settings saved when raw mode was entered,
// once the run is in the foreground, and sets resizeRequested for a full
// redraw; SIGTERM and SIGHUP cut a blocked read or write short
// (kFileInterrupted in system_files.h). A signal that ends the process by
// default but has a handler already when they are installed (a fuzzer's
// timer, SIGALRM) keeps that handler. Nested calls count; the last
// uninstall puts the old handlers back.
void installConsoleHandlers();
void uninstallConsoleHandlers();

// What must not be lost when the process dies without going back to the
// run (a signal that ends it, a crash, a console window closed while the
// run cannot end itself): called first, before the console is given back.
// It must be safe in a signal handler; nullptr for nothing.
void setLastWordsHook(void (*hook)());

enum class KeyWait {
  kKeys,   // keys were appended
  kEvent,  // endRequested or resizeRequested is set: look at them
  kEnded,  // the input has ended (or failed); it gives no more keys, but
           // the last of them may have been appended
};

// Waits until the input gives at least one key, one of the flags above is
// set (a break does not wake it: typing goes on) or the input ends. A
// terminal gives keys to the foreground only: while the run is in the
// background it stops (SIGTTIN, as the terminal itself would stop it) until
// it is continued in the foreground, and a read refused for the background
// never ends the input; an orphaned process group, which cannot be
// stopped, has lost its terminal: endRequested is set to kEndHangup. Bytes
// go through the decoder; an ESC that nothing follows within a short wait
// is flushed as the Esc key. A raw console may give its keys as key events
// directly. The flags are looked at before the wait begins, so one set at
// any moment is never slept through.
KeyWait waitForKeys(Stream input, KeyDecoder& decoder, std::deque<KeyEvent>& keys);

// Whether the console window closes as the run ends: on Windows one that
// was opened for this program alone (an exe double-clicked, or a file
// dropped on it), not a console that a shell runs in. Never on POSIX,
// where a terminal outlives its programs.
bool consoleClosesAtEnd();

// Writes the code page 866 prompt to standard error and reads one line
// typed on the console (its usual line editing, echoed) without its line
// end, in code page 866; false at the end of input, after a break or an
// end request, or where there is no such console (POSIX: never asked).
bool askConsoleLine(const std::string& prompt, std::string& answer);

// Lets the operator read the last words before the window closes: the
// window's title shows the code page 866 words (such as "press a key"),
// and the wait ends at a key, a break or the window's close. Nothing where
// the console does not close at the end.
void waitForKeyBeforeClosing(const std::string& title);

}  // namespace sys

#endif  // TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_CONSOLE_H_
