// ScreenModel: the 25x80 text screen as a plain object: cells of code page
// 866 bytes, the cursor and its visibility. Rows 1 to 24 scroll; row 25
// never moves. Everything the operator sees is drawn from this model, so
// screen behaviour is tested here without a terminal.
#ifndef TNCSPLIT_TEXTIO_SCREEN_MODEL_H_
#define TNCSPLIT_TEXTIO_SCREEN_MODEL_H_

#include <string>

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

#endif  // TNCSPLIT_TEXTIO_SCREEN_MODEL_H_
