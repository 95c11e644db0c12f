// Terminal layer: the renderer that draws the screen model at the
// terminal's top left by diffing it against what it drew last, in ECMA-48
// sequences, one frame per write, and the table that turns code page 866
// into the output's character set. Raw mode, the terminal's size, its
// restoring on every way out and the signals or console events are the
// system console's (system_console.h).
#ifndef TNCSPLIT_TEXTIO_SCREEN_TERMINAL_H_
#define TNCSPLIT_TEXTIO_SCREEN_TERMINAL_H_

#include <string>
#include <string_view>

#include "textio/screen/screen_model.h"
#include "textio/system/system_console.h"

// Code page 866 byte to the bytes of another character set, a table built
// once: for UTF-8 from the program's own table of the page, for any other
// set through the system's converter (sys::convertFromCp866). A character
// the set lacks shows as '?', and so does a control byte (0..31, 127),
// which must never reach the terminal raw.
class OutputCharset {
 public:
  explicit OutputCharset(const std::string& codeset);
  void append(std::string& out, unsigned char cp866Byte) const {
    out += table_[cp866Byte];
  }
  // A message (messages.h) in this set: through the table where messages
  // are code page 866 text (Windows), as it is where they are in the
  // locale's set already (POSIX).
  void appendMessage(std::string& out, std::string_view message) const;
  // Whether the set is UTF-8, whose characters may take several bytes.
  bool utf8() const { return utf8_; }

 private:
  std::string table_[256];
  bool utf8_ = false;
};

// Rows and columns of the terminal or console window.
using TerminalSize = sys::ConsoleSize;

// The least window the dialogue is drawn in: all 80 columns and rows 1 to
// 24, which hold every text it shows.
constexpr int kLeastRows = kScrollRows;
constexpr int kLeastColumns = kScreenColumns;
inline bool fitsDialogue(TerminalSize size) {
  return size.rows >= kLeastRows && size.columns >= kLeastColumns;
}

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
  // In place of the dialogue while the window does not fit it: words from
  // the top left, wrapped at the window's width, that say so (drawn once a
  // size: nothing when they stand already). The model is left alone; the
  // next frame redraws it whole.
  void smallWindowFrame(TerminalSize size, std::string& out);
  // What gives the terminal back at the end: the cursor at the start of
  // the row below the lowest drawn row that holds text, the model's or the
  // small window's words (row 1 on a blank screen; a line feed on the
  // terminal's last row when that row holds text), the terminal's own
  // colours, auto-wrap on, the cursor shown.
  std::string restoreSequence(const ScreenModel& model, TerminalSize size) const;

 private:
  void appendRow(const ScreenModel& model, int row, int columns,
                 std::string& out);

  const OutputCharset& charset_;
  bool valid_ = false;
  int noticeRows_ = 0;  // rows of the small window's words on the terminal
  TerminalSize drawnSize_;
  unsigned char drawn_[kScreenRows][kScreenColumns] = {};
  bool cursorShown_ = false;  // on the terminal
  bool cursorPlaced_ = false; // terminal cursor known to stand at row/column
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
};

#endif  // TNCSPLIT_TEXTIO_SCREEN_TERMINAL_H_
