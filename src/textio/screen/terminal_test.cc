#include "textio/screen/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "textio/screen/console.h"
#include "textio/system/system_messages.h"

namespace {

// The code points the test screens use: ASCII, the Cyrillic letters, three
// box-drawing characters.
std::uint32_t unicodeOfCp866(unsigned char b) {
  if (b < 0x80) return b;
  if (b <= 0xAF) return 0x410 + (b - 0x80);
  if (b >= 0xE0 && b <= 0xEF) return 0x440 + (b - 0xE0);
  switch (b) {
    case 0xF0: return 0x401;
    case 0xF1: return 0x451;
    case 0xC4: return 0x2500;
    case 0xB3: return 0x2502;
    case 0xDA: return 0x250C;
  }
  ADD_FAILURE() << "test screen uses byte " << int{b};
  return 0;
}

// A real terminal emulator in the test process: what the renderer writes
// goes in, the cells and the cursor come out.
class Emulator {
 public:
  Emulator(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, &Emulator::onTermProp, nullptr, nullptr,
        &Emulator::onPushLine, nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    // What the terminal showed before the run: every cell taken.
    std::string before;
    for (int r = 0; r < rows; ++r) {
      before += "\x1b[" + std::to_string(r + 1) + ";1H" + std::string(columns, '#');
    }
    write(before);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void write(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    pushedLines_ = 0;  // shrinking pushes rows off by itself; not our doing
  }
  std::uint32_t cell(int row, int column) const {  // 1-based
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c.chars[0] == 0 ? ' ' : c.chars[0];
  }
  // Light grey on black: colour 7 on colour 0 of the eight basic ones.
  bool lightGreyOnBlack(int row, int column) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return VTERM_COLOR_IS_INDEXED(&c.fg) && c.fg.indexed.idx == 7 &&
           VTERM_COLOR_IS_INDEXED(&c.bg) && c.bg.indexed.idx == 0;
  }
  VTermPos cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool cursorVisible() const { return cursorVisible_; }
  int linesScrolledOff() const { return pushedLines_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Every cell of the emulator against the model: the model's cells where
  // the terminal has room, blanks to the right of column 80 and below
  // row 25; the cursor where the model has it, when it is shown.
  void expectShows(const ScreenModel& model) const {
    int mismatches = 0;
    for (int r = 1; r <= rows_; ++r) {
      for (int c = 1; c <= columns_; ++c) {
        std::uint32_t want = ' ';
        if (r <= kScreenRows && c <= kScreenColumns) {
          want = unicodeOfCp866(model.cells[r - 1][c - 1]);
        }
        std::uint32_t have = cell(r, c);
        if (r <= kScreenRows && c <= kScreenColumns && !lightGreyOnBlack(r, c) &&
            mismatches++ < 5) {
          ADD_FAILURE() << "cell " << r << "," << c << " is not light grey on black";
        }
        if (have != want && mismatches++ < 5) {
          ADD_FAILURE() << "cell " << r << "," << c << ": emulator U+" << std::hex
                        << have << ", model U+" << want;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(cursorVisible_, model.cursorVisible);
    if (model.cursorVisible) {
      EXPECT_EQ(cursor().row + 1, std::min(model.row, std::min(rows_, kScreenRows)));
      EXPECT_EQ(cursor().col + 1, std::min(model.column, std::min(columns_, kScreenColumns)));
    }
    EXPECT_EQ(pushedLines_, 0) << "the terminal scrolled";
  }

 private:
  static int onTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      static_cast<Emulator*>(user)->cursorVisible_ = value->boolean != 0;
    }
    return 1;
  }
  static int onPushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<Emulator*>(user)->pushedLines_;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, columns_;
  bool cursorVisible_ = true;
  int pushedLines_ = 0;
};

std::string cp866Text(const char* utf8Cyrillic);  // defined below

class RendererTest : public ::testing::TestWithParam<TerminalSize> {
 protected:
  RendererTest()
      : charset_("UTF-8"), renderer_(charset_),
        emulator_(GetParam().rows, GetParam().columns) {
    clearScreen(model_);
  }
  // One frame into the emulator, then the emulator must equal the model.
  void drawAndCompare(const char* step) {
    SCOPED_TRACE(step);
    renderer_.frame(model_, size(), frame_);
    emulator_.write(frame_);
    emulator_.expectShows(model_);
  }
  TerminalSize size() const {
    TerminalSize s;
    s.rows = emulator_.rows();
    s.columns = emulator_.columns();
    return s;
  }
  void type(const std::string& keys) {
    for (char c : keys) {
      KeyEvent key = c == '\b'   ? KeyEvent{Key::kBackspace}
                     : c == '\r' ? KeyEvent{Key::kEnter}
                                 : KeyEvent{Key::kChar, static_cast<unsigned char>(c)};
      typeKey(model_, answerLine_, key);
    }
  }

  OutputCharset charset_;
  Renderer renderer_;
  Emulator emulator_;
  ScreenModel model_;
  std::string frame_;
  std::string answerLine_;
};

// A dialogue's worth of screen work, compared after every step.
TEST_P(RendererTest, EmulatorEqualsTheModelAfterEveryStep) {
  drawAndCompare("first frame clears what was there");
  moveCursor(model_, 1, 1);
  showText(model_, "\xda\xc4\xc4\xc4 " + cp866Text("Разрезка файлов") + " \xc4\xc4\xb3");
  endLine(model_);
  moveCursor(model_, 14, 23);
  showText(model_, cp866Text("Имя исходного файла: ") + "ABC");
  drawAndCompare("banner and question");

  beginAnswer(model_, answerLine_);
  type("PROG.H");
  drawAndCompare("answer typed, cursor shown");
  type("\b\bX");
  drawAndCompare("erased and retyped");
  type("\r");
  drawAndCompare("answer done, cursor hidden");

  moveCursor(model_, 20, 75);
  beginAnswer(model_, answerLine_);
  type("1234567890");
  drawAndCompare("answer wrapped past column 80");
  type("\b\b\b\b\b\b\b");
  drawAndCompare("erased back across the row boundary");
  type("\r");

  for (int i = 0; i < 30; ++i) {
    showText(model_, "line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i), '='));
    endLine(model_);
  }
  drawAndCompare("scrolled 30 rows");

  moveCursor(model_, 24, 1);
  showText(model_, std::string(80, 'L'));  // the last cell of row 24: a scroll in the model only
  drawAndCompare("row 24 filled to column 80");
  moveCursor(model_, 25, 1);
  showText(model_, std::string(79, 'B') + cp866Text("Ж"));
  drawAndCompare("row 25 filled to column 80");

  moveCursor(model_, 10, 30);
  showText(model_, std::string(3, ' '));
  moveCursor(model_, 11, 1);
  showText(model_, std::string(80, ' '));
  drawAndCompare("erases inside rows");

  clearScreen(model_);
  showText(model_, "x");
  drawAndCompare("cleared again");
}

TEST_P(RendererTest, ResizeRedrawsEverythingAtTheNewSize) {
  for (int row = 1; row <= kScreenRows; ++row) {
    moveCursor(model_, row, 1);
    showText(model_, std::string(static_cast<std::size_t>(row % 7 + 70), static_cast<char>('a' + row % 26)));
  }
  moveCursor(model_, 25, 78);
  model_.cursorVisible = true;
  drawAndCompare("before the resize");
  const TerminalSize sizes[] = {{20, 40}, {30, 100}, {24, 80}};
  for (TerminalSize next : sizes) {
    emulator_.resize(next.rows, next.columns);
    // Whatever the terminal did to its contents on resizing, a new frame
    // must set it right.
    emulator_.write("\x1b[1;1Hjunk\x1b[5;5Hjunk");
    renderer_.invalidate();
    drawAndCompare(("resized to " + std::to_string(next.rows) + "x" +
                    std::to_string(next.columns)).c_str());
  }
}

TEST_P(RendererTest, UnchangedModelDrawsNothingAndOneCellDrawsLittle) {
  showText(model_, "Hello");
  drawAndCompare("first");
  renderer_.frame(model_, size(), frame_);
  EXPECT_EQ(frame_, "");
  moveCursor(model_, 3, 10);
  renderer_.frame(model_, size(), frame_);
  EXPECT_EQ(frame_, "") << "a hidden cursor needs no bytes";
  showText(model_, "!");
  renderer_.frame(model_, size(), frame_);
  EXPECT_LT(frame_.size(), 16u);
  emulator_.write(frame_);
  emulator_.expectShows(model_);
}

// Where the terminal's cursor stands once it is given back: at the start
// of the row below the lowest drawn row that holds text, the screen as it
// was (scrolled up by one only when that row is the terminal's last).
struct RestoreCase {
  const char* name;
  TerminalSize size;
  std::vector<std::pair<int, int>> textAt;  // row, column of an "x"
  int cursorRow;                            // 1-based, after the restore
  int scrolled;                             // rows pushed off the top
};

TEST(RestoreSequence, ShellGoesOnBelowTheLowestRowWithText) {
  const RestoreCase cases[] = {
      {"blank screen", {25, 80}, {}, 1, 0},
      {"completion text on row 12", {25, 80}, {{12, 30}}, 13, 0},
      {"error report on row 16 of 24", {24, 80}, {{6, 5}, {16, 1}}, 17, 0},
      {"text on the last row of 24", {24, 80}, {{24, 1}}, 24, 1},
      {"text on row 25 of 25", {25, 80}, {{25, 80}}, 25, 1},
      {"row 25 is not drawn on 24 rows", {24, 80}, {{10, 1}, {25, 1}}, 11, 0},
      {"column 60 is not drawn on 40", {20, 40}, {{5, 1}, {9, 60}}, 6, 0},
      {"taller terminal", {40, 132}, {{14, 23}}, 15, 0},
  };
  OutputCharset charset("UTF-8");
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel model;
    clearScreen(model);
    for (auto [row, column] : c.textAt) model.cells[row - 1][column - 1] = 'x';
    model.row = 25;  // the model's cursor has no say
    model.column = 7;
    Emulator emulator(c.size.rows, c.size.columns);
    Renderer renderer(charset);
    std::string frame;
    renderer.frame(model, c.size, frame);
    emulator.write(frame);
    emulator.write(renderer.restoreSequence(model, c.size));
    EXPECT_EQ(emulator.cursor().row + 1, c.cursorRow);
    EXPECT_EQ(emulator.cursor().col + 1, 1);
    EXPECT_EQ(emulator.linesScrolledOff(), c.scrolled);
    for (auto [row, column] : c.textAt) {
      if (row > c.size.rows || column > c.size.columns) continue;
      EXPECT_EQ(emulator.cell(row - c.scrolled, column), static_cast<std::uint32_t>('x'))
          << "text at " << row << "," << column << " stays";
    }
  }
}

// The emulator's row as text, trailing blanks cut (ASCII rows only).
std::string emulatorRow(const Emulator& emulator, int row) {
  std::string text;
  for (int column = 1; column <= emulator.columns(); ++column) {
    text.push_back(static_cast<char>(emulator.cell(row, column)));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A window smaller than 80x24 gets words in place of the dialogue, wrapped
// at its width, as many rows as it has; the model stays what it was, and
// the dialogue comes back whole once the window fits.
TEST(SmallWindow, WordsInPlaceOfTheDialogueThenTheDialogueWhole) {
  const std::string words =
      "tncsplit: this window is 40x12; the dialogue needs 80x24 or more. "
      "Make the window larger and the dialogue goes on.";
  struct Case {
    TerminalSize size;
    bool fits;
  };
  const Case cases[] = {{{12, 40}, false}, {{23, 80}, false}, {{24, 79}, false},
                        {{3, 12}, false},  {{1, 200}, false}, {{24, 80}, true},
                        {{25, 80}, true}};
  OutputCharset charset("UTF-8");
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows);
    SCOPED_TRACE(label);
    EXPECT_EQ(fitsDialogue(c.size), c.fits);
    if (c.fits) continue;
    ScreenModel model;
    clearScreen(model);
    moveCursor(model, 10, 5);
    showText(model, "Name: ");
    const ScreenModel before = model;
    Emulator emulator(c.size.rows, c.size.columns);
    Renderer renderer(charset);
    std::string frame;
    renderer.frame(model, c.size, frame);  // the dialogue drawn before a shrink
    renderer.smallWindowFrame(c.size, frame);
    emulator.write(frame);
    std::string shown;
    int used = 0;
    for (int row = 1; row <= c.size.rows; ++row) {
      const std::string text = emulatorRow(emulator, row);
      if (text.empty()) continue;
      used = row;
      shown += (shown.empty() ? "" : " ") + text;
    }
    std::string expected = words;
    const std::string size12 = "40x12";
    expected.replace(expected.find(size12), size12.size(), label);
    if (c.size.rows * c.size.columns >= static_cast<int>(expected.size()) * 2) {
      EXPECT_EQ(shown, expected);
    } else {
      EXPECT_EQ(expected.compare(0, 9, shown, 0, 9), 0) << shown;  // as much as fits
    }
    EXPECT_FALSE(emulator.cursorVisible());
    EXPECT_EQ(std::memcmp(model.cells, before.cells, sizeof model.cells), 0);
    renderer.smallWindowFrame(c.size, frame);
    EXPECT_EQ(frame, "") << "the words stand already";
    // The shell goes on below the words.
    emulator.write(renderer.restoreSequence(model, c.size));
    EXPECT_EQ(emulator.cursor().row + 1, std::min(used + 1, c.size.rows));
    EXPECT_EQ(emulator.cursor().col, 0);
  }
  // Back at 80x24 the dialogue is drawn whole over the words.
  ScreenModel model;
  clearScreen(model);
  moveCursor(model, 10, 5);
  showText(model, "Name: ");
  Emulator emulator(24, 80);
  Renderer renderer(charset);
  std::string frame;
  renderer.smallWindowFrame({12, 40}, frame);
  emulator.write(frame);
  renderer.frame(model, {24, 80}, frame);
  emulator.write(frame);
  emulator.expectShows(model);
}

// In Russian the words wrap at the window's width in characters, each
// Cyrillic letter two bytes of UTF-8 and one column, never cut inside one.
TEST(SmallWindow, RussianWordsWrapByCharacters) {
#ifndef TNCSPLIT_BUILD_LOCALEDIR
  GTEST_SKIP() << "built without msgfmt: no catalogue";
#else
  setenv("TNCSPLIT_LOCALEDIR", TNCSPLIT_BUILD_LOCALEDIR, 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("LANGUAGE", "ru", 1);
  sys::chooseLanguage();
  OutputCharset charset("UTF-8");
  Renderer renderer(charset);
  std::string frame;
  renderer.smallWindowFrame({12, 30}, frame);
  setenv("LC_ALL", "C", 1);  // English again for the other tests
  unsetenv("LANGUAGE");
  setlocale(LC_ALL, "C");
  std::vector<std::string> rows;
  for (std::size_t at = frame.find(";1H"); at != std::string::npos; at = frame.find(";1H", at)) {
    at += 3;
    rows.push_back(frame.substr(at, frame.find('\x1b', at) - at));
  }
  std::string joined;
  for (const std::string& row : rows) {
    std::size_t columns = 0;
    for (const char c : row) columns += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
    EXPECT_LE(columns, 30u) << row;
    EXPECT_NE(static_cast<unsigned char>(row[0]) & 0xc0, 0x80) << row;
    joined += (joined.empty() ? "" : " ") + row;
  }
  EXPECT_EQ(joined,
            "tncsplit: \xd0\xbe\xd0\xba\xd0\xbd\xd0\xbe \xd1\x81\xd0\xb5\xd0\xb9\xd1\x87\xd0\xb0\xd1\x81 30x12, "
            "\xd0\xb0 \xd0\xb4\xd0\xb8\xd0\xb0\xd0\xbb\xd0\xbe\xd0\xb3\xd1\x83 \xd0\xbd\xd1\x83\xd0\xb6\xd0\xbd\xd0\xbe "
            "\xd0\xbd\xd0\xb5 \xd0\xbc\xd0\xb5\xd0\xbd\xd1\x8c\xd1\x88\xd0\xb5 80x24. \xd0\xa3\xd0\xb2\xd0\xb5\xd0\xbb\xd0\xb8\xd1\x87\xd1\x8c\xd1\x82\xd0\xb5 "
            "\xd0\xbe\xd0\xba\xd0\xbd\xd0\xbe, \xd0\xb8 \xd0\xb4\xd0\xb8\xd0\xb0\xd0\xbb\xd0\xbe\xd0\xb3 "
            "\xd0\xbf\xd1\x80\xd0\xbe\xd0\xb4\xd0\xbe\xd0\xbb\xd0\xb6\xd0\xb8\xd1\x82\xd1\x81\xd1\x8f.");
  EXPECT_GE(rows.size(), 4u);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RendererTest,
    ::testing::Values(TerminalSize{25, 80}, TerminalSize{24, 80},
                      TerminalSize{20, 40}, TerminalSize{40, 132}),
    [](const ::testing::TestParamInfo<TerminalSize>& info) {
      return std::to_string(info.param.rows) + "x" + std::to_string(info.param.columns);
    });

std::string cp866Text(const char* utf8Cyrillic) {
  // Only what the screens above use: ASCII and the Russian letters.
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8Cyrillic);
  while (*p) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p++));
      continue;
    }
    unsigned cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    p += 2;
    unsigned char b = cp == 0x401 ? 0xF0 : cp == 0x451 ? 0xF1
                    : cp < 0x440 ? static_cast<unsigned char>(0x80 + cp - 0x410)
                                 : static_cast<unsigned char>(0xE0 + cp - 0x440);
    out.push_back(static_cast<char>(b));
  }
  return out;
}

TEST(OutputCharset, ConvertsCodePage866ThroughIconv) {
  struct Case { const char* codeset; unsigned char byte; std::string expected; };
  const Case cases[] = {
      {"UTF-8", 'A', "A"},
      {"UTF-8", 0x80, "\xd0\x90"},      // А
      {"UTF-8", 0xEF, "\xd1\x8f"},      // я
      {"UTF-8", 0xF1, "\xd1\x91"},      // ё
      {"UTF-8", 0xC4, "\xe2\x94\x80"},  // ─
      {"KOI8-R", 0x80, "\xe1"},         // А
      {"ISO-8859-5", 0xA0, "\xd0"},     // а
      {"ISO-8859-1", 0x80, "?"},        // no Cyrillic there
      {"UTF-8", 0x01, "?"},             // control bytes never go out raw
      {"UTF-8", 0x1B, "?"},
      {"UTF-8", 0x7F, "?"},
  };
  for (const Case& c : cases) {
    OutputCharset charset(c.codeset);
    std::string out;
    charset.append(out, c.byte);
    EXPECT_EQ(out, c.expected) << c.codeset << " byte " << int{c.byte};
  }
}

// UTF-8 comes from the program's own table of the page, every other set
// through iconv: the table must give what iconv gives, byte for byte.
TEST(OutputCharset, OwnUtf8TableAgreesWithIconv) {
  std::string probe;
  if (!sys::convertFromCp866("UTF-8", 0x80, probe)) {
    GTEST_SKIP() << "this C library has no CP866 converter to compare with";
  }
  for (const char* spelling : {"UTF-8", "utf8", "UTF8"}) {
    OutputCharset charset(spelling);
    for (int b = 0x80; b < 0x100; ++b) {
      std::string fromIconv;
      ASSERT_TRUE(sys::convertFromCp866("UTF-8", static_cast<unsigned char>(b), fromIconv)) << b;
      std::string out;
      charset.append(out, static_cast<unsigned char>(b));
      EXPECT_EQ(out, fromIconv) << spelling << " byte " << b;
    }
  }
}

// A pseudo-terminal pair; the test holds the master side.
struct Pty {
  Pty(int rows = 24, int columns = 80) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    setSize(rows, columns);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool ok() const { return master >= 0 && slave >= 0; }
  void setSize(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  std::string drain() {
    std::string out;
    char buf[4096];
    for (;;) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  void type(const std::string& keys) {
    ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  termios settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  int master = -1;
  int slave = -1;
};

TEST(RawMode, IsEnteredAndGivenBackOnce) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal available";
  termios before = pty.settings();
  ASSERT_TRUE(before.c_lflag & ICANON);
  ASSERT_TRUE(sys::enterRawInput(sys::Stream{pty.slave}));
  termios raw = pty.settings();
  EXPECT_FALSE(raw.c_lflag & ICANON);
  EXPECT_FALSE(raw.c_lflag & ECHO);
  EXPECT_FALSE(raw.c_iflag & ICRNL);
  EXPECT_FALSE(raw.c_iflag & IXON);
  EXPECT_TRUE(raw.c_lflag & ISIG);
  EXPECT_TRUE(raw.c_lflag & NOFLSH);
  EXPECT_EQ(raw.c_cc[VINTR], before.c_cc[VINTR]);
  EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
  // Entering again must not save the raw settings as the ones to restore.
  ASSERT_TRUE(sys::enterRawInput(sys::Stream{pty.slave}));
  sys::restoreConsole();
  termios after = pty.settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  ASSERT_TRUE(sys::enterRawInput(sys::Stream{pty.slave}));
  sys::restoreConsole();
  sys::restoreConsole();  // the second time does nothing
  EXPECT_EQ(pty.settings().c_lflag, before.c_lflag);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_FALSE(sys::enterRawInput(sys::Stream{pipeFds[0]}));
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// A fatal signal gives the terminal back before the process dies of it.
TEST(RawMode, FatalSignalRestoresTheTerminalAndDies) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal available";
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares our pty
  for (int signal : {SIGSEGV, SIGABRT, SIGFPE}) {
    SCOPED_TRACE(signal);
    pty.drain();
    EXPECT_EXIT(
        {
          sys::installConsoleHandlers();
          sys::enterRawInput(sys::Stream{pty.slave});
          sys::setRestoreSequence(sys::Stream{pty.slave}, "\x1b[?7h\x1b[?25h");
          raise(signal);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_TRUE(pty.settings().c_lflag & ICANON);
    EXPECT_NE(pty.drain().find("\x1b[?7h\x1b[?25h"), std::string::npos);
  }
  GTEST_FLAG_SET(death_test_style, style);
}

// Every signal whose default action ends the process, sent from outside
// (kill) as much as raised: the terminal is given back first, and the
// process still ends by that signal, so that its parent sees which.
TEST(RawMode, EverySignalThatEndsTheProcessGivesTheTerminalBack) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal available";
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares our pty
  std::vector<int> signals = {SIGQUIT, SIGILL,  SIGTRAP,   SIGBUS,  SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGSYS,  SIGSEGV};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
  signals.push_back(SIGRTMIN);
  signals.push_back(SIGRTMAX);
  for (int signal : signals) {
    SCOPED_TRACE(signal);
    pty.drain();
    EXPECT_EXIT(
        {
          sys::installConsoleHandlers();
          sys::enterRawInput(sys::Stream{pty.slave});
          sys::setRestoreSequence(sys::Stream{pty.slave}, "\x1b[?7h\x1b[?25h");
          kill(getpid(), signal);
          sleep(5);  // a signal that did not end the process: fail, not hang
          _exit(99);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_TRUE(pty.settings().c_lflag & ICANON);
    EXPECT_NE(pty.drain().find("\x1b[?7h\x1b[?25h"), std::string::npos);
  }
  GTEST_FLAG_SET(death_test_style, style);
}

// The whole console on a pseudo-terminal: what it writes is fed to the
// emulator, the keys come from the master side.
class ConsoleOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pty_.ok()) GTEST_SKIP() << "no pseudo-terminal available";
    before_ = pty_.settings();
  }
  void TearDown() override {
    if (pty_.ok()) {
      EXPECT_EQ(pty_.settings().c_lflag, before_.c_lflag);
    }
  }
  void sync() { emulator_.write(pty_.drain()); }
  void expectShows(Console& console, const char* step) {
    SCOPED_TRACE(step);
    sync();
    emulator_.expectShows(console.screen);
  }

  Pty pty_{24, 80};
  Emulator emulator_{24, 80};
  termios before_{};
};

TEST_F(ConsoleOnTerminal, DialogueDrawnAndTerminalGivenBack) {
  Console console(sys::Stream{pty_.slave}, sys::Stream{pty_.slave});
  EXPECT_FALSE(pty_.settings().c_lflag & ICANON);
  clearScreen(console);
  moveCursor(console, 2, 10);
  printText(console, cp866Text("Разрезка"));
  printNumber(console, 101);
  expectShows(console, "banner");
  endLine(console);
  printText(console, "Name: ");
  pty_.type("abX\x7f\x1b[Dc\x1b[A\r");  // Backspace, Left, Up ignored
  EXPECT_EQ(readAnswerText(console), "ac");
  expectShows(console, "answered");

  pty_.setSize(30, 100);
  emulator_.resize(30, 100);
  raise(SIGWINCH);
  printText(console, "after the resize");
  expectShows(console, "resized");

  try {
    endRun(console, 0);
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
  sync();
  EXPECT_TRUE(pty_.settings().c_lflag & ICANON);
  EXPECT_TRUE(emulator_.cursorVisible());
  // Rows 2 to 4 hold text: the shell goes on at the start of row 5.
  EXPECT_EQ(rowText(console.screen, 4).substr(0, 16), "after the resize");
  EXPECT_EQ(emulator_.cursor().row + 1, 5);
  EXPECT_EQ(emulator_.cursor().col + 1, 1);
  // Auto-wrap is back on: a text run past the last column wraps.
  emulator_.write("\x1b[1;99Hwxyz");
  EXPECT_EQ(emulator_.cell(2, 1), static_cast<std::uint32_t>('y'));
}

TEST_F(ConsoleOnTerminal, DestructorGivesTheTerminalBackWithoutEndRun) {
  {
    Console console(sys::Stream{pty_.slave}, sys::Stream{pty_.slave});
    clearScreen(console);
    EXPECT_FALSE(pty_.settings().c_lflag & ICANON);
  }
  sync();
  EXPECT_TRUE(emulator_.cursorVisible());  // TearDown checks the settings
}

// A window too small for the dialogue: the words say so, the keys typed
// meanwhile wait, and the dialogue comes back whole (the answer with it)
// once the window is large enough; a run ending small leaves the shell
// below the words.
TEST_F(ConsoleOnTerminal, SmallWindowShowsWordsAndKeysWaitUntilItFits) {
  pty_.setSize(12, 40);
  emulator_.resize(12, 40);
  Console console(sys::Stream{pty_.slave}, sys::Stream{pty_.slave});
  clearScreen(console);
  moveCursor(console, 10, 19);
  printText(console, "Name: ");
  const pthread_t dialogue = pthread_self();
  std::string whileSmall;
  std::thread operatorAtTheWindow([&] {
    pty_.type("ab\r");
    usleep(300 * 1000);
    sync();
    for (int row = 1; row <= 12; ++row) whileSmall += emulatorRow(emulator_, row) + "|";
    pty_.setSize(24, 80);
    emulator_.resize(24, 80);
    pthread_kill(dialogue, SIGWINCH);
  });
  EXPECT_EQ(readAnswerText(console), "ab");
  operatorAtTheWindow.join();
  EXPECT_EQ(whileSmall.rfind("tncsplit: this window is 40x12; the|", 0), 0u) << whileSmall;
  EXPECT_EQ(whileSmall.find("Name"), std::string::npos) << whileSmall;
  expectShows(console, "large enough");

  pty_.setSize(12, 40);
  emulator_.resize(12, 40);
  raise(SIGWINCH);
  printText(console, "more");
  try {
    endRun(console, 0);
  } catch (const RunEnded&) {
  }
  sync();
  EXPECT_EQ(emulatorRow(emulator_, 1), "tncsplit: this window is 40x12; the");
  int words = 0;
  while (words < 12 && !emulatorRow(emulator_, words + 1).empty()) ++words;
  EXPECT_EQ(emulator_.cursor().row, words);  // the row below the words
  EXPECT_EQ(emulator_.cursor().col, 0);
  EXPECT_TRUE(emulator_.cursorVisible());
}

TEST_F(ConsoleOnTerminal, LoneEscWaitsBrieflyThenErases) {
  Console console(sys::Stream{pty_.slave}, sys::Stream{pty_.slave});
  clearScreen(console);
  pty_.type("abc\x1b");
  // The ESC must be taken as Esc after the short wait, not held for ever;
  // the Enter comes later from another thread.
  std::thread typist([&] {
    usleep(200 * 1000);
    pty_.type("d\r");
  });
  EXPECT_EQ(readAnswerText(console), "d");
  typist.join();
  expectShows(console, "after the answer");
}

}  // namespace
