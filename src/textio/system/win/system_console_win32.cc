// System console on Windows. The frames go to the console through its
// virtual-terminal mode, so the same ECMA-48 renderer draws on both
// systems; a console that takes the mode but does not act on it (before
// Windows 10, Wine's) gets the same frames carried out with the classic
// console calls. They are written as UTF-16 (WriteConsoleW), not as code
// page 866 bytes under SetConsoleOutputCP(866): the output code page
// belongs to the console window, which the shell that started us shares,
// and a run killed from outside could never set it back; UTF-16 changes
// nothing that needs restoring and shows the Cyrillic texts whatever the
// code page is. The messages on standard output and error go the same way
// when they reach a console. Keys come from ReadConsoleInputW as key
// events; Ctrl-C and Ctrl-Break reach the control handler (processed input
// stays on), which runs on a thread of its own and wakes the key wait
// through an event.
#include "textio/system/system_console.h"

#include <errno.h>
#include <io.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "textio/system/win/cp866_wide.h"
#include "textio/system/win/system_console_win32.h"

namespace sys {

std::atomic<int> breakRequested{0};
std::atomic<int> endRequested{0};
std::atomic<int> resizeRequested{0};

namespace {

// How long an ESC from a pipe waits for the rest of a sequence, and how
// often a pipe is looked at while nothing is there.
constexpr DWORD kEscapeWaitMilliseconds = 50;
constexpr DWORD kPipePollMilliseconds = 10;

// How long the control handler lets the run end by itself after the
// window was closed; Windows ends the process a little later in any case.
constexpr DWORD kCloseGraceMilliseconds = 3000;

HANDLE handleOf(Stream stream) { return reinterpret_cast<HANDLE>(stream.handle); }

bool isConsole(HANDLE handle) {
  DWORD mode;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// What the run changed, saved before the flag that lets restoreConsole act.
HANDLE gInput = INVALID_HANDLE_VALUE;
DWORD gSavedInputMode = 0;
std::atomic<int> gInputActive{0};

HANDLE gOutput = INVALID_HANDLE_VALUE;
DWORD gSavedOutputMode = 0;
CONSOLE_CURSOR_INFO gSavedCursor{};
bool gCursorSaved = false;
std::atomic<int> gOutputModeActive{0};

struct RestoreBuffer {
  wchar_t text[64];
  DWORD length;
};
RestoreBuffer gRestore[2];
std::atomic<int> gRestoreIndex{0};
std::atomic<int> gRestoreActive{0};

// Set by the control handler after it set a flag the key wait looks at.
std::atomic<HANDLE> gWake{nullptr};

bool writeWide(HANDLE console, const wchar_t* text, DWORD length) {
  while (length > 0) {
    DWORD written = 0;
    if (!::WriteConsoleW(console, text, length, &written, nullptr) || written == 0) return false;
    text += written;
    length -= written;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Drawing with the classic console calls, for a console that does not act
// on the virtual-terminal mode: the renderer's few sequences (the cursor
// placed, the cursor shown or hidden, erase to the end of the row, erase
// the window, the colours) carried out one by one, the text put straight
// into the cells. Rows and columns count from the window's top left, as
// ECMA-48's do; nothing is written past the window's right edge (the
// renderer turns auto-wrap off).

std::atomic<int> gClassic{0};
WORD gOwnAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;  // the console's, for SGR 0
WORD gAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
int gPenRow = 0;  // where the next text goes, 0-based in the window
int gPenColumn = 0;

struct Window {
  SHORT left = 0;
  SHORT top = 0;
  int rows = 0;
  int columns = 0;
};

bool windowOf(HANDLE console, Window& window) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(console, &info)) return false;
  window.left = info.srWindow.Left;
  window.top = info.srWindow.Top;
  window.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  window.columns = info.srWindow.Right - info.srWindow.Left + 1;
  return window.rows > 0 && window.columns > 0;
}

COORD cellAt(const Window& window, int row, int column) {
  return COORD{static_cast<SHORT>(window.left + column), static_cast<SHORT>(window.top + row)};
}

void fillCells(HANDLE console, COORD from, int count) {
  if (count <= 0) return;
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(count), from, &done);
  ::FillConsoleOutputAttribute(console, gAttributes, static_cast<DWORD>(count), from, &done);
}

void classicText(HANDLE console, const Window& window, const wchar_t* text, int length) {
  length = std::min(length, window.columns - gPenColumn);
  if (length <= 0) return;
  const COORD from = cellAt(window, gPenRow, gPenColumn);
  DWORD done = 0;
  ::WriteConsoleOutputCharacterW(console, text, static_cast<DWORD>(length), from, &done);
  ::FillConsoleOutputAttribute(console, gAttributes, static_cast<DWORD>(length), from, &done);
  // As on a terminal without auto-wrap, the cursor stays at the last column.
  gPenColumn = std::min(gPenColumn + length, window.columns - 1);
}

// ECMA-48's colour numbers are red 1, green 2, blue 4; the console's are
// the other way round.
WORD consoleColour(int ecma) {
  return static_cast<WORD>(((ecma & 1) ? 4 : 0) | (ecma & 2) | ((ecma & 4) ? 1 : 0));
}

void classicSequence(HANDLE console, const Window& window, bool isPrivate, const int* numbers, int count,
                     wchar_t final) {
  const int first = count > 0 ? numbers[0] : 0;
  switch (final) {
    case L'H': {
      const int row = count > 0 && numbers[0] > 0 ? numbers[0] : 1;
      const int column = count > 1 && numbers[1] > 0 ? numbers[1] : 1;
      gPenRow = std::min(row, window.rows) - 1;
      gPenColumn = std::min(column, window.columns) - 1;
      break;
    }
    case L'K':
      if (first == 0) fillCells(console, cellAt(window, gPenRow, gPenColumn), window.columns - gPenColumn);
      break;
    case L'J':
      if (first == 2) {
        for (int row = 0; row < window.rows; ++row) fillCells(console, cellAt(window, row, 0), window.columns);
      }
      break;
    case L'm':
      if (count == 0) gAttributes = gOwnAttributes;
      for (int i = 0; i < count; ++i) {
        const int n = numbers[i];
        if (n == 0) {
          gAttributes = gOwnAttributes;
        } else if (n >= 30 && n <= 37) {
          gAttributes = static_cast<WORD>((gAttributes & ~0x0F) | consoleColour(n - 30));
        } else if (n >= 40 && n <= 47) {
          gAttributes = static_cast<WORD>((gAttributes & ~0xF0) | (consoleColour(n - 40) << 4));
        }
      }
      break;
    case L'h':
    case L'l':
      if (isPrivate && first == 25) {
        CONSOLE_CURSOR_INFO cursor;
        if (::GetConsoleCursorInfo(console, &cursor)) {
          cursor.bVisible = final == L'h';
          ::SetConsoleCursorInfo(console, &cursor);
        }
      }
      break;  // auto-wrap (7) means nothing here: no text runs past the edge
    default:
      break;
  }
}

// One frame or restore sequence, whole: the renderer never splits one.
void drawClassic(HANDLE console, const wchar_t* text, DWORD length) {
  Window window;
  if (!windowOf(console, window)) return;
  DWORD at = 0;
  while (at < length) {
    const wchar_t c = text[at];
    if (c == L'\x1b') {
      if (at + 1 >= length || text[at + 1] != L'[') {
        ++at;
        continue;
      }
      at += 2;
      const bool isPrivate = at < length && text[at] == L'?';
      if (isPrivate) ++at;
      int numbers[16];
      int count = 0;
      int number = -1;
      while (at < length && ((text[at] >= L'0' && text[at] <= L'9') || text[at] == L';')) {
        if (text[at] == L';') {
          if (count < 16) numbers[count++] = number < 0 ? 0 : number;
          number = -1;
        } else {
          number = (number < 0 ? 0 : number) * 10 + (text[at] - L'0');
          number = std::min(number, 9999);
        }
        ++at;
      }
      if (number >= 0 && count < 16) numbers[count++] = number;
      if (at < length) classicSequence(console, window, isPrivate, numbers, count, text[at++]);
    } else if (c == L'\n') {
      // A line feed on the window's last row scrolls, as the console does
      // it for any text of its own.
      ::SetConsoleCursorPosition(console, cellAt(window, gPenRow, gPenColumn));
      writeWide(console, L"\n", 1);
      windowOf(console, window);
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (::GetConsoleScreenBufferInfo(console, &info)) {
        gPenRow = std::max(0, info.dwCursorPosition.Y - window.top);
        gPenColumn = std::max(0, info.dwCursorPosition.X - window.left);
      }
      ++at;
    } else if (c < L' ') {
      ++at;  // no other control character comes from the renderer
    } else {
      DWORD end = at;
      while (end < length && text[end] >= L' ') ++end;
      classicText(console, window, text + at, static_cast<int>(end - at));
      at = end;
    }
  }
  ::SetConsoleCursorPosition(console, cellAt(window, gPenRow, gPenColumn));
}

// The frames and the restore sequence: through the virtual-terminal mode,
// or through the classic calls where the console does not act on it.
void writeToConsole(HANDLE console, const wchar_t* text, DWORD length) {
  if (gClassic && console == gOutput) {
    drawClassic(console, text, length);
  } else {
    writeWide(console, text, length);
  }
}

// Whether the console carries out a cursor-position sequence instead of
// showing it or only counting its characters as cells: one written, the
// cursor looked at. It goes to a cell that the characters of the sequence
// could not leave the cursor at; whatever a console that does not act on
// it put into its cells is blanked, and the cursor goes back.
bool actsOnSequences(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO before;
  Window window;
  if (!::GetConsoleScreenBufferInfo(console, &before) || !windowOf(console, window)) return false;
  const COORD start = before.dwCursorPosition;
  const int width = before.dwSize.X;
  int row = 1;
  for (; row < 3 && row < window.rows; ++row) {
    const COORD target = cellAt(window, row - 1, 0);
    const int startCell = start.Y * width + start.X;
    const int targetCell = target.Y * width + target.X;
    if (targetCell != startCell && targetCell != startCell + 6) break;
  }
  const COORD target = cellAt(window, row - 1, 0);
  const wchar_t probe[] = {L'\x1b', L'[', static_cast<wchar_t>(L'0' + row), L';', L'1', L'H'};
  writeWide(console, probe, 6);
  CONSOLE_SCREEN_BUFFER_INFO after;
  const bool moved = ::GetConsoleScreenBufferInfo(console, &after) && after.dwCursorPosition.X == target.X &&
                     after.dwCursorPosition.Y == target.Y;
  if (!moved) {
    const int cells = (after.dwCursorPosition.Y - start.Y) * width + (after.dwCursorPosition.X - start.X);
    DWORD done = 0;
    if (cells > 0) ::FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(cells), start, &done);
  }
  ::SetConsoleCursorPosition(console, start);
  return moved;
}

void writeBytes(HANDLE handle, const char* bytes, std::size_t length) {
  while (length > 0) {
    const DWORD chunk = length > 0x10000 ? 0x10000 : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!::WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) return;
    bytes += written;
    length -= written;
  }
}

}  // namespace

Stream standardInput() { return Stream{reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_INPUT_HANDLE))}; }
Stream standardOutput() { return Stream{reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_OUTPUT_HANDLE))}; }

// A process started without standard input has none as its handle.
bool standardInputOpen() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  return input != nullptr && input != INVALID_HANDLE_VALUE;
}

// Key events one at a time, no line editing and no echo; the window-size
// events come too, and Ctrl-C stays with the control handler. Quick edit
// and insert mode are the operator's and stay as they were.
bool enterRawInput(Stream input) {
  const HANDLE handle = handleOf(input);
  DWORD mode;
  if (!::GetConsoleMode(handle, &mode)) return false;
  if (!gInputActive) {
    gSavedInputMode = mode;
    gInput = handle;
  }
  const DWORD raw = (gSavedInputMode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE)) | ENABLE_EXTENDED_FLAGS |
                    ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
  if (!::SetConsoleMode(handle, raw)) return false;
  gInputActive = 1;
  return true;
}

// The virtual-terminal mode where the console acts on it; the classic calls
// where it refuses the mode (before Windows 10) or takes it and does not
// act on it (Wine's consoles), the console's own mode left as it was.
bool enterDrawingOutput(Stream output) {
  const HANDLE handle = handleOf(output);
  DWORD mode;
  if (!::GetConsoleMode(handle, &mode)) return false;
  if (!gOutputModeActive) {
    gSavedOutputMode = mode;
    gOutput = handle;
    gCursorSaved = ::GetConsoleCursorInfo(handle, &gSavedCursor) != 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(handle, &info)) gOwnAttributes = info.wAttributes;
  }
  gClassic = 0;
  const bool sequences =
      ::SetConsoleMode(handle, gSavedOutputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
      actsOnSequences(handle);
  if (!sequences) {
    ::SetConsoleMode(handle, gSavedOutputMode);
    gAttributes = gOwnAttributes;
    gPenRow = 0;
    gPenColumn = 0;
    gClassic = 1;
  }
  gOutputModeActive = 1;
  return true;
}

// A console places its cursor; TERM means nothing to it.
bool dumbTerminal(Stream) { return false; }

// A console has no background to wait in.
bool awaitForeground(Stream) { return true; }

bool takesProgressLine(int descriptor) {
  const intptr_t handle = ::_get_osfhandle(descriptor);
  DWORD mode = 0;
  return handle != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) &&
         (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

ConsoleSize consoleSize(Stream output) {
  ConsoleSize size;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (::GetConsoleScreenBufferInfo(handleOf(output), &info)) {
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows > 0 && columns > 0) {
      size.rows = rows;
      size.columns = columns;
    }
  }
  return size;
}

// A console takes UTF-8 here (writeOutput turns it into UTF-16); a pipe or
// file gets the code page 866 bytes themselves, the text form of a Russian
// Windows console's redirected output.
std::string outputCodeset(Stream output) { return isConsole(handleOf(output)) ? "UTF-8" : "CP866"; }

bool convertFromCp866(const std::string& codeset, unsigned char byte, std::string& out) {
  if (codeset == "CP866") {
    out.assign(1, static_cast<char>(byte));
    return true;
  }
  if (codeset != "UTF-8") return false;
  const char in = static_cast<char>(byte);
  const std::wstring wide = wideOfCp866(std::string_view(&in, 1));
  if (wide.size() != 1) return false;
  char utf8[4];
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), 1, utf8, sizeof utf8, nullptr, nullptr);
  if (length <= 0) return false;
  out.assign(utf8, static_cast<std::size_t>(length));
  return true;
}

void writeOutput(Stream output, const std::string& bytes) {
  if (bytes.empty()) return;
  const HANDLE handle = handleOf(output);
  if (!isConsole(handle)) {
    writeBytes(handle, bytes.data(), bytes.size());
    return;
  }
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (length <= 0) return;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], length);
  writeToConsole(handle, wide.data(), static_cast<DWORD>(wide.size()));
}

// To a file or pipe through the C runtime, as before: its text mode makes
// each line end CR LF. To a console the same lines as UTF-16.
bool writeStandardText(int descriptor, const std::string& text) {
  if (text.empty()) return true;
  const intptr_t osHandle = ::_get_osfhandle(descriptor);
  const HANDLE handle = reinterpret_cast<HANDLE>(osHandle);
  if (osHandle == -1 || !isConsole(handle)) {
    const char* bytes = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      const unsigned chunk = left > 0x10000 ? 0x10000u : static_cast<unsigned>(left);
      const int n = ::_write(descriptor, bytes, chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) {
        errno = EIO;
        return false;
      }
      bytes += n;
      left -= static_cast<std::size_t>(n);
    }
    return true;
  }
  const std::wstring converted = wideOfCp866(text);
  if (converted.empty()) {
    errno = EILSEQ;
    return false;
  }
  std::wstring wide;
  wide.reserve(converted.size() + 8);
  for (const wchar_t c : converted) {
    if (c == L'\n' && (wide.empty() || wide.back() != L'\r')) wide.push_back(L'\r');
    wide.push_back(c);
  }
  if (!writeWide(handle, wide.data(), static_cast<DWORD>(wide.size()))) {
    errno = EIO;
    return false;
  }
  return true;
}

// The restore sequence is ECMA-48, plain ASCII: each byte is its UTF-16
// character, so restoreConsole has nothing to convert.
int closeStandardText(int descriptor) { return ::_close(descriptor) == 0 ? 0 : errno; }

long long monotonicMs() { return static_cast<long long>(::GetTickCount64()); }

void setRestoreSequence(Stream output, const std::string& bytes) {
  const int next = 1 - gRestoreIndex;
  RestoreBuffer& buffer = gRestore[next];
  const std::size_t length = bytes.size() < 64 ? bytes.size() : 64;
  for (std::size_t i = 0; i < length; ++i) buffer.text[i] = static_cast<unsigned char>(bytes[i]);
  buffer.length = static_cast<DWORD>(length);
  gOutput = handleOf(output);
  gRestoreIndex = next;
  gRestoreActive = 1;
}

// Called on the run's thread and on the control handler's: whichever comes
// first does the work.
void restoreConsole() {
  if (gRestoreActive.exchange(0)) {
    const RestoreBuffer& buffer = gRestore[gRestoreIndex];
    writeToConsole(gOutput, buffer.text, buffer.length);
  }
  if (gOutputModeActive.exchange(0)) {
    gClassic = 0;
    if (gCursorSaved) ::SetConsoleCursorInfo(gOutput, &gSavedCursor);
    ::SetConsoleMode(gOutput, gSavedOutputMode);
  }
  if (gInputActive.exchange(0)) ::SetConsoleMode(gInput, gSavedInputMode);
}

// ---------------------------------------------------------------------------
// The control handler and the crash handlers

namespace {

std::atomic<void (*)()> gLastWords{nullptr};

void requestEnd(int reason) {
  endRequested = reason;
  if (const HANDLE wake = gWake) ::SetEvent(wake);
  // Returning from the handler of these events ends the process at once,
  // so the run is given the time to end itself (files closed, console
  // given back, status 128 + reason). A run blocked in a read that cannot
  // be woken is ended here instead, the console given back first.
  ::Sleep(kCloseGraceMilliseconds);
  if (void (*hook)() = gLastWords) hook();
  restoreConsole();
  ::ExitProcess(static_cast<UINT>(128 + reason));
}

}  // namespace

BOOL WINAPI onConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      breakRequested = 1;
      return TRUE;
    case CTRL_CLOSE_EVENT:
      requestEnd(kEndHangup);
      return TRUE;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      requestEnd(kEndTerminate);
      return TRUE;
    default:
      return FALSE;
  }
}

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER gOldFilter = nullptr;
void (*gOldAbort)(int) = SIG_DFL;
int gInstallDepth = 0;

// A crash: the console back as it was, then the crash goes on as it would
// have without us.
LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  if (void (*hook)() = gLastWords) hook();
  restoreConsole();
  return gOldFilter != nullptr ? gOldFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int) {
  if (void (*hook)() = gLastWords) hook();
  restoreConsole();
}

}  // namespace

void setLastWordsHook(void (*hook)()) { gLastWords = hook; }

void installConsoleHandlers() {
  if (gInstallDepth++ > 0) return;
  gWake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
  gOldFilter = ::SetUnhandledExceptionFilter(onCrash);
  gOldAbort = std::signal(SIGABRT, onAbort);
}

void uninstallConsoleHandlers() {
  if (gInstallDepth == 0 || --gInstallDepth > 0) return;
  std::signal(SIGABRT, gOldAbort == SIG_ERR ? SIG_DFL : gOldAbort);
  ::SetUnhandledExceptionFilter(gOldFilter);
  ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
  if (const HANDLE wake = gWake.exchange(nullptr)) ::CloseHandle(wake);
}

// ---------------------------------------------------------------------------
// Keys

void translateKeyEvent(const KEY_EVENT_RECORD& event, std::deque<KeyEvent>& keys) {
  if (!event.bKeyDown) return;
  const WORD key = event.wVirtualKeyCode;
  switch (key) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LSHIFT: case VK_RSHIFT:
    case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU: case VK_CAPITAL:
    case VK_NUMLOCK: case VK_SCROLL: case VK_LWIN: case VK_RWIN:
      return;
    default:
      break;
  }
  const DWORD state = event.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool shift = (state & SHIFT_PRESSED) != 0;
  const unsigned ch = event.uChar.UnicodeChar;
  if (ch == 3 && ctrl && !alt) {
    breakRequested = 1;
    return;
  }
  KeyEvent meant{Key::kIgnored};
  if (key == VK_LEFT) {
    // Only the plain arrow: a modified one is another key, as on a terminal.
    if (!alt && !ctrl && !shift) meant = KeyEvent{Key::kLeft};
  } else if (alt && !ctrl) {
    // Alt with a key: a terminal sends ESC and the key, one ignored key.
  } else if (key == VK_BACK || ch == 8 || ch == 127) {
    meant = KeyEvent{Key::kBackspace};
  } else if (key == VK_RETURN || ch == 13 || ch == 10) {
    meant = KeyEvent{Key::kEnter};
  } else if (key == VK_ESCAPE || ch == 27) {
    meant = KeyEvent{Key::kEsc};
  } else if (ch >= 32 && ch <= 126) {
    meant = KeyEvent{Key::kChar, static_cast<unsigned char>(ch)};
  }
  const int repeat = event.wRepeatCount > 0 ? event.wRepeatCount : 1;
  for (int i = 0; i < repeat; ++i) keys.push_back(meant);
}

namespace {

bool endOrResize() { return endRequested != 0 || resizeRequested != 0; }

KeyWait waitForConsoleKeys(HANDLE input, std::deque<KeyEvent>& keys) {
  const std::size_t before = keys.size();
  for (;;) {
    if (endOrResize()) return KeyWait::kEvent;
    HANDLE waitFor[2] = {input, gWake};
    const DWORD count = gWake != nullptr ? 2 : 1;
    const DWORD woken = ::WaitForMultipleObjects(count, waitFor, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1) continue;  // a flag: looked at above
    if (woken != WAIT_OBJECT_0) return KeyWait::kEnded;
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!::ReadConsoleInputW(input, records, 64, &got)) return KeyWait::kEnded;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == KEY_EVENT) {
        translateKeyEvent(records[i].Event.KeyEvent, keys);
      } else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        resizeRequested = 1;
      }
    }
    if (keys.size() > before) return KeyWait::kKeys;
  }
}

// An anonymous pipe cannot be waited on together with the wake event, so
// it is looked at every few milliseconds; a file or NUL is read at once.
KeyWait waitForStreamKeys(HANDLE input, KeyDecoder& decoder, std::deque<KeyEvent>& keys) {
  const std::size_t before = keys.size();
  const bool pipe = ::GetFileType(input) == FILE_TYPE_PIPE;
  DWORD quiet = 0;  // how long nothing has come since a partial sequence
  for (;;) {
    if (endOrResize()) return KeyWait::kEvent;
    if (pipe) {
      DWORD available = 0;
      if (::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) && available == 0) {
        if (decoder.partial() && quiet >= kEscapeWaitMilliseconds) {
          decoder.flush(keys);  // nothing followed the ESC
          quiet = 0;
          if (keys.size() > before) return KeyWait::kKeys;
        }
        if (gWake != nullptr) {
          ::WaitForSingleObject(gWake, kPipePollMilliseconds);
        } else {
          ::Sleep(kPipePollMilliseconds);
        }
        quiet += kPipePollMilliseconds;
        continue;
      }
      // Bytes are there, or the writer has gone: the read tells which.
    }
    unsigned char buffer[256];
    DWORD got = 0;
    if (!::ReadFile(input, buffer, sizeof buffer, &got, nullptr) || got == 0) {
      decoder.flush(keys);
      return KeyWait::kEnded;
    }
    quiet = 0;
    decoder.feed(buffer, got, keys);
    if (keys.size() > before) return KeyWait::kKeys;
  }
}

}  // namespace

KeyWait waitForKeys(Stream input, KeyDecoder& decoder, std::deque<KeyEvent>& keys) {
  const HANDLE handle = handleOf(input);
  if (isConsole(handle)) return waitForConsoleKeys(handle, keys);
  return waitForStreamKeys(handle, decoder, keys);
}

// A console that a shell runs in lists the shell too; one opened for this
// program alone (by Explorer, for a double-click or a dropped file) lists
// only the program, and closes with it.
bool consoleClosesAtEnd() {
  if (!isConsole(::GetStdHandle(STD_INPUT_HANDLE)) || ::GetConsoleWindow() == nullptr) return false;
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

// The console's own line editing and echo, whatever mode the input was in;
// Ctrl-Z (the end of input on a console) or a break ends the answer.
bool askConsoleLine(const std::string& prompt, std::string& answer) {
  answer.clear();
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(input, &mode)) return false;
  writeStandardText(2, prompt);
  ::SetConsoleMode(input, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  std::wstring line;
  bool whole = false;
  for (;;) {
    wchar_t buffer[256];
    DWORD got = 0;
    if (!::ReadConsoleW(input, buffer, 256, &got, nullptr) || got == 0) break;
    if (breakRequested != 0 || endRequested != 0) break;
    line.append(buffer, got);
    if (line.find(L'\x1a') != std::wstring::npos) break;
    if (line.back() == L'\n') {
      whole = true;
      break;
    }
  }
  ::SetConsoleMode(input, mode);
  if (!whole) return false;
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  cp866OfWide(line, answer, "?");
  return true;
}

void waitForKeyBeforeClosing(const std::string& title) {
  if (!consoleClosesAtEnd()) return;
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetConsoleTitleW(wideOfCp866(title).c_str());
  ::FlushConsoleInputBuffer(input);
  breakRequested = 0;  // a break that ended the run does not end the wait
  while (breakRequested == 0 && endRequested == 0) {
    const DWORD woken = ::WaitForSingleObject(input, 100);
    if (woken == WAIT_TIMEOUT) continue;
    if (woken != WAIT_OBJECT_0) return;
    INPUT_RECORD record;
    DWORD got = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &got)) return;
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace sys
