// The Windows console's key events as the keys an answer knows, and the
// console control handler: the parts of the Windows console that tests can
// drive without a console window (recorded events, events sent by hand).
#ifndef TNCSPLIT_TEXTIO_SYSTEM_WIN_SYSTEM_CONSOLE_WIN32_H_
#define TNCSPLIT_TEXTIO_SYSTEM_WIN_SYSTEM_CONSOLE_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <deque>

#include "textio/screen/keys.h"

namespace sys {

// Appends what one key event means, as a terminal's bytes would through the
// key decoder: a released key, Shift, Ctrl, Alt and the lock keys on their
// own mean nothing; Backspace (and Ctrl-H), Enter (and Ctrl-M, Ctrl-J), Esc
// (and Ctrl-[) and the plain Left arrow are those keys; a printable ASCII
// character is itself unless Alt alone is held; everything else is
// kIgnored, once per repeat. A Ctrl-C that comes as a key (it should come
// to the control handler) sets breakRequested.
void translateKeyEvent(const KEY_EVENT_RECORD& event, std::deque<KeyEvent>& keys);

// The console control handler that installConsoleHandlers registers. Ctrl-C
// and Ctrl-Break set breakRequested. Closing the window (endRequested 1)
// and log-off or shutdown (15) set endRequested and wake the key wait,
// then give the run a few seconds to end itself, after which the handler
// gives the console back and ends the process with 128 + that number.
BOOL WINAPI onConsoleControl(DWORD event);

}  // namespace sys

#endif  // TNCSPLIT_TEXTIO_SYSTEM_WIN_SYSTEM_CONSOLE_WIN32_H_
