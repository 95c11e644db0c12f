// The built program in a real terminal: tmux at 80x25 and 80x24, keys
// typed with send-keys, the screen read back with capture-pane, the part
// files looked at afterwards. The program's exit status is echoed by the
// shell into the pane once the program has ended and left its screen.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

std::string runCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// One private tmux server holding one pane that runs tncsplit in a
// scratch directory; the server goes with the object.
class TmuxPane {
 public:
  TmuxPane(const std::string& dir, int rows) {
    socket_ = "tncsplit-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_);
    std::string program = std::string("cd ") + shellQuoted(dir) + " && " + TNCSPLIT_BINARY +
                          "; echo \"[exit $?]\"; exec sleep 120";
    tmux("-f /dev/null new-session -d -x 80 -y " + std::to_string(rows) +
         " -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 " + shellQuoted(program));
  }
  ~TmuxPane() { tmux("kill-server"); }

  std::string tmux(const std::string& args) {
    return runCommand("tmux -L " + socket_ + " " + args + " 2>&1");
  }
  void type(const std::string& text) { tmux("send-keys -l " + shellQuoted(text)); }
  void key(const std::string& name) { tmux("send-keys " + name); }

  // The pane's rows, 1-based (index 0 unused), trailing blanks cut, UTF-8.
  std::vector<std::string> rows() {
    std::vector<std::string> result(1);
    std::string text = tmux("capture-pane -p");
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      result.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return result;
  }

  // Waits until some row holds the text; false after ten seconds.
  bool waitFor(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      for (const std::string& row : rows())
        if (row.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string row(int r) {
    std::vector<std::string> all = rows();
    return r < static_cast<int>(all.size()) ? all[r] : std::string();
  }

 private:
  std::string socket_;
  static inline int count_ = 0;
};

bool haveTmux() { return runCommand("command -v tmux").find("tmux") != std::string::npos; }

// A real program of a few thousand blocks, numbered from 0.
std::string shopProgram(int lines) {
  std::vector<std::string> out = {"0 BEGIN PGM 4711 MM", "1 BLK FORM 0.1 Z X+0 Y+0 Z-30",
                                  "2 BLK FORM 0.2 X+200 Y+150 Z+0", "3 TOOL CALL 4 Z S2500",
                                  "4 L Z+50 R0 F MAX M3"};
  for (int k = 5; k < lines - 2; ++k) {
    int step = k % 40;
    out.push_back(std::to_string(k) + (step == 0 ? " L Z-" + std::to_string(k % 9) + ".25 F250"
                                                 : " L X+" + std::to_string(k % 200) + ".5 Y-" +
                                                       std::to_string(k % 150) + " R F1200"));
  }
  out.push_back(std::to_string(lines - 2) + " L Z+100 R0 F MAX M2");
  out.push_back(std::to_string(lines - 1) + " END PGM 4711 MM");
  return crlfLines(out);
}

// Rows as the pane shows them: the dialogue's texts from column 5.
std::string blanks(int n) { return std::string(n, ' '); }
const std::string kRow6 = blanks(16) + "Строчный Делитель Файлов в коде ISO (TEXT)";
const std::string kRow8 = blanks(21) + "версия для Heidenhain TNC-151W";

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (!cp866ToUtf8Available()) {
      GTEST_SKIP() << "this C library has no iconv module for CP866 (the "
                      "cross C library under qemu): the dialogue cannot be "
                      "shown in UTF-8 here";
    }
  }
};

TEST_F(TerminalRun, OperatorSplitsAThousandsOfLinesProgramAt80x25) {
  ScratchDir dir;
  writeWholeFile("MILL.H", shopProgram(5000));
  TmuxPane pane(dir.path(), 25);
  ASSERT_TRUE(pane.waitFor("Введи Имя файла"));
  EXPECT_EQ(pane.row(6), kRow6);
  EXPECT_NE(pane.row(7).find("Ver.1.0"), std::string::npos);
  EXPECT_EQ(pane.row(8), kRow8);
  pane.type("mill.h");
  EXPECT_TRUE(pane.waitFor("mill.h"));
  EXPECT_EQ(pane.row(10), blanks(18) + "Введи Имя файла (*.*) >  mill.h");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("Введи MAX"));
  EXPECT_EQ(pane.row(12), blanks(18) + "В файле  5001  строк");
  pane.type("2000");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("[exit 0]"));
  EXPECT_EQ(pane.row(12), blanks(31) + "Гуляй...       !!!");
  EXPECT_EQ(pane.row(13), "[exit 0]");
  for (int r : {1, 6, 10, 14, 24, 25}) EXPECT_EQ(pane.row(r), "") << "row " << r;

  // 4998 copied lines at 1995 a part: three parts.
  std::vector<std::string> names = directoryNames();
  EXPECT_EQ(names, (std::vector<std::string>{"MILL.H", "TNC_____.1--", "TNC_____.2--",
                                             "TNC_____.3--"}));
  std::string part2 = readWholeFile("TNC_____.2--");
  EXPECT_EQ(part2.substr(0, part2.find("\r\n")), "0 BEGIN PGM 4712 MM");
  EXPECT_NE(part2.find("\r\n1998 END PGM 4712 MM\r\n"), std::string::npos);
  std::string part3 = readWholeFile("TNC_____.3--");
  const std::string end3 = "\r\n1018 STOP M30\r\n1019 END PGM 4713 MM\r\n";
  EXPECT_EQ(part3.substr(part3.size() - end3.size()), end3);
}

TEST_F(TerminalRun, PartNoticeAndErrorReportAt80x24) {
  ScratchDir dir;
  writeWholeFile("MILL.H", shopProgram(300));
  writeWholeFile("TNC_____.2--", "old\r\n");
  chmod("TNC_____.2--", 0444);
  TmuxPane pane(dir.path(), 24);
  ASSERT_TRUE(pane.waitFor("Введи Имя файла"));
  pane.type("MILL.H");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("Введи MAX"));
  pane.type("100");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("[exit 75]"));
  EXPECT_EQ(pane.row(6), kRow6);
  EXPECT_EQ(pane.row(13), blanks(16) + "Введи MAX кол-во строк в одном файле   100");
  EXPECT_EQ(pane.row(14), blanks(22) + "..Создан файл  TNC_____.1--");
  EXPECT_EQ(pane.row(15), "");
  EXPECT_EQ(pane.row(16), "Error 75  at pgm-ctr: 120 [exit 75]");
  EXPECT_EQ(readWholeFile("TNC_____.2--"), "old\r\n");
  std::string part1 = readWholeFile("TNC_____.1--");
  EXPECT_NE(part1.find("\r\n98 END PGM 4711 MM\r\n"), std::string::npos);
}

TEST_F(TerminalRun, CtrlCWhileTheNameIsTypedEndsTheRunBeforeTheCount) {
  ScratchDir dir;
  writeWholeFile("MILL.H", shopProgram(300));
  TmuxPane pane(dir.path(), 25);
  ASSERT_TRUE(pane.waitFor("Введи Имя файла"));
  pane.type("MIL");
  pane.key("C-c");
  pane.type("L.H");
  EXPECT_TRUE(pane.waitFor("MILL.H"));
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("[exit 0]"));
  EXPECT_EQ(pane.row(10), blanks(18) + "Введи Имя файла (*.*) >  MILL.H");
  // The cursor was placed for the count line, whose text then ended the
  // run: the shell's line lands there, on an otherwise empty row 12.
  EXPECT_EQ(pane.row(11), "");
  EXPECT_EQ(pane.row(12), "    [exit 0]");
  EXPECT_EQ(pane.row(13), "");
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"MILL.H"});
}

}  // namespace
