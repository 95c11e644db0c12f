// The renderer and the output character set, the same on every system;
// what the terminal or console itself needs is in system_console.h.
#include "textio/screen/terminal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "textio/messages.h"
#include "textio/screen/cp866.h"
#include "textio/system/system_console.h"

// ---------------------------------------------------------------------------
// Character set

namespace {

bool isUtf8(const std::string& codeset) {
  std::string name;
  for (const char c : codeset) {
    if (c != '-' && c != '_') name.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
  return name == "UTF8";
}

}  // namespace

OutputCharset::OutputCharset(const std::string& codeset) {
  // UTF-8, the usual terminal, from the program's own table of the page;
  // any other set through the system's converter (loading it costs a
  // good part of a run that ends at once).
  const bool utf8 = isUtf8(codeset);
  utf8_ = utf8;
  for (int b = 0; b < 256; ++b) {
    std::string& entry = table_[b];
    if (b >= 32 && b < 127) {
      entry.assign(1, static_cast<char>(b));
      continue;
    }
    entry.assign(1, '?');
    if (b < 128) continue;
    if (utf8) {
      entry = utf8OfCp866(static_cast<unsigned char>(b));
      continue;
    }
    std::string converted;
    if (sys::convertFromCp866(codeset, static_cast<unsigned char>(b), converted)) {
      entry = converted;
    }
  }
}

void OutputCharset::appendMessage(std::string& out, std::string_view message) const {
  if (!sys::messagesInCp866()) {
    out.append(message.data(), message.size());
    return;
  }
  for (const char c : message) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 128) {
      out += c;
    } else {
      out += table_[byte];
    }
  }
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
  if (!valid_ || size != drawnSize_ || noticeRows_ > 0) {
    noticeRows_ = 0;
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

void Renderer::smallWindowFrame(TerminalSize size, std::string& out) {
  out.clear();
  if (noticeRows_ > 0 && size == drawnSize_) return;
  std::string words;
  charset_.appendMessage(
      words, fill(tr("tncsplit: this window is %sx%s; the dialogue needs %sx%s or more. Make the window larger and "
                     "the dialogue goes on."),
                  {std::to_string(size.columns), std::to_string(size.rows), std::to_string(kLeastColumns),
                   std::to_string(kLeastRows)}));
  out += kAutoWrapOff;
  out += kCursorHide;
  out += kFullClear;
  // Word by word into rows as wide as the window, a character a column; a
  // word wider than that is cut, and what does not fit below is left out.
  std::vector<std::size_t> starts;  // where each character begins, and the end
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!charset_.utf8() || (static_cast<unsigned char>(words[i]) & 0xc0) != 0x80) starts.push_back(i);
  }
  const std::size_t characters = starts.size();
  starts.push_back(words.size());
  const auto blank = [&](std::size_t character) { return words[starts[character]] == ' '; };
  const std::size_t width = static_cast<std::size_t>(std::max(size.columns, 1));
  int row = 0;
  std::size_t at = 0;
  while (at < characters && row < size.rows) {
    std::size_t end = std::min(characters, at + width);
    if (end < characters && !blank(end)) {
      for (std::size_t before = end; before > at + 1; --before) {
        if (blank(before - 1)) {
          end = before - 1;
          break;
        }
      }
    }
    appendCursorPosition(out, ++row, 1);
    out.append(words, starts[at], starts[end] - starts[at]);
    at = end;
    while (at < characters && blank(at)) ++at;
  }
  noticeRows_ = row;
  valid_ = false;  // the dialogue comes back whole
  drawnSize_ = size;
  cursorShown_ = false;
  cursorPlaced_ = false;
}

std::string Renderer::restoreSequence(const ScreenModel& model,
                                      TerminalSize size) const {
  // The shell goes on at the start of the row below the lowest one that
  // holds text, so its next line starts on a line of its own; below the
  // terminal's last row, a line feed there scrolls one up.
  const bool notice = noticeRows_ > 0 && size == drawnSize_;
  const int rows = notice ? 0 : drawnRows(size);
  int lowest = notice ? noticeRows_ : 0;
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

