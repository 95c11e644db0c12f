// The Windows console's key events as the keys an answer knows: the one
// part of the Windows console that is pure translation, kept apart so that
// recorded events can be checked without a console window.
#ifndef TNCSPLIT_TEXTIO_SYSTEM_CONSOLE_WIN32_H_
#define TNCSPLIT_TEXTIO_SYSTEM_CONSOLE_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <deque>

#include "textio/keys.h"

namespace sys {

// Appends what one key event means, as a terminal's bytes would through the
// key decoder: a released key, Shift, Ctrl, Alt and the lock keys on their
// own mean nothing; Backspace (and Ctrl-H), Enter (and Ctrl-M, Ctrl-J), Esc
// (and Ctrl-[) and the plain Left arrow are those keys; a printable ASCII
// character is itself unless Alt alone is held; everything else is
// kIgnored, once per repeat. A Ctrl-C that comes as a key (it should come
// to the control handler) sets breakRequested.
void translateKeyEvent(const KEY_EVENT_RECORD& event, std::deque<KeyEvent>& keys);

}  // namespace sys

#endif  // TNCSPLIT_TEXTIO_SYSTEM_CONSOLE_WIN32_H_
