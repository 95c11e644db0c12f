// ScreenModel: the 25x80 text screen as a plain object: cells of code page
// 866 bytes, the cursor and its visibility. Rows 1 to 24 scroll; row 25
// never moves. Everything the operator sees is drawn from this model, so
// screen behaviour is tested here without a terminal.
#ifndef TNCSPLIT_TEXTIO_SCREEN_SCREEN_MODEL_H_
#define TNCSPLIT_TEXTIO_SCREEN_SCREEN_MODEL_H_

#include <string>
#include <string_view>

#include "textio/screen/keys.h"
#include "textio/numbers/number_text.h"

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kScrollRows = 24;  // rows 1..24 scroll, row 25 stays

struct ScreenModel {
  unsigned char cells[kScreenRows][kScreenColumns];  // [row-1][column-1]
  int row = 1;     // cursor, 1-based
  int column = 1;  // cursor, 1-based
  bool cursorVisible = false;
};

// The 80 bytes of one row (1-based), trailing blanks included.
std::string rowText(const ScreenModel& screen, int row);

// Every cell blank, cursor to row 1, column 1 (visibility unchanged).
void clearScreen(ScreenModel& screen);

// RunError{5, kPlaceMoveCursor} outside rows 1..25, columns 1..80.
void moveCursor(ScreenModel& screen, int row, int column);

// Column 1 of the next row; from row 24 or 25 rows 1..24 move up one, the
// new row 24 blank, and the cursor goes to row 24, column 1.
void endLine(ScreenModel& screen);

// One character at the cursor; after column 80 the cursor goes on at
// column 1 of the next row, scrolling as endLine does.
void putCharacter(ScreenModel& screen, unsigned char ch);

// A text as the console shows it: when it would run past column 80 from
// the cursor, endLine first (also from column 1); then character by
// character with the wrap of putCharacter.
void showText(ScreenModel& screen, std::string_view text);

// The printed form of a number: formatNumber and one blank (" 101 ").
std::string printedNumber(WorkingValue value);

// Back one cell (to column 80 of the row above from column 1), a blank
// there, the cursor staying on it.
void eraseBack(ScreenModel& screen);

// Typing an answer. beginAnswer shows the cursor and empties the line;
// typeKey takes one key: a printable character is appended (at most 255)
// and echoed, Backspace and Left take back the last one, Esc all of them,
// every other key is ignored; Enter hides the cursor, ends the row and
// returns true.
constexpr std::size_t kMaxAnswerLength = 255;
void beginAnswer(ScreenModel& screen, std::string& answerLine);
bool typeKey(ScreenModel& screen, std::string& answerLine, const KeyEvent& key);

// The text answer: leading blanks skipped; a double quote starts a text
// that runs to the next double quote, otherwise it runs to the first comma;
// blanks before the end stay.
std::string answerText(std::string_view answerLine);

// The number answer: leading blanks skipped, then parseNumber; 0 where no
// number begins.
WorkingValue answerNumber(std::string_view answerLine);

#endif  // TNCSPLIT_TEXTIO_SCREEN_SCREEN_MODEL_H_
