// The built program in a real terminal: tmux at 80x25 and 80x24, keys
// typed with send-keys, the screen read back with capture-pane, the part
// files looked at afterwards. The program's exit status is echoed by the
// shell into the pane once the program has ended and left its screen.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
// scratch directory; the server goes with the object. With jobControl the
// pane runs an interactive bash instead, at whose prompt ("$ ") the test
// starts the program (typeCommand): bash then runs it as a job of its own
// that can be stopped and taken back with fg.
class TmuxPane {
 public:
  // args: the program's arguments, already quoted for the shell;
  // environment: assignments put before the program ("TERM=dumb").
  TmuxPane(const std::string& dir, int rows, const std::string& args = "",
           bool jobControl = false, int columns = 80, const std::string& environment = "") {
    socket_ = "tncsplit-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_);
    std::string program = std::string("cd ") + shellQuoted(dir) + " && " +
                          (jobControl ? std::string("PS1='$ ' exec bash --norc --noprofile --noediting -i")
                                      : environment + (environment.empty() ? "" : " ") +
                                            std::string(TNCSPLIT_BINARY) +
                                            (args.empty() ? "" : " " + args) +
                                            "; echo \"[exit $?]\"; exec sleep 120");
    tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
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

  // Waits until some row holds the text; false after the time (ten
  // seconds unless told).
  bool waitFor(const std::string& text, int pollsOf5ms = 2000) {
    for (int i = 0; i < pollsOf5ms; ++i) {
      for (const std::string& row : rows())
        if (row.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  void typeCommand() {
    type(std::string(TNCSPLIT_BINARY) + "; echo \"[exit $?]\"");
    key("Enter");
  }

  // The pane's terminal, its settings as stty shows them, and the process
  // that the pane's shell started (the program).
  std::string paneTty() {
    std::string tty = tmux("display -p '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
  }
  std::string ttySettings() { return runCommand("stty -a -F " + paneTty() + " 2>&1"); }
  bool ttyRaw() { return ttySettings().find("-icanon") != std::string::npos; }
  // cursor_flag and wrap_flag: "1 1" for a terminal given back.
  std::string cursorAndWrap() {
    std::string flags = tmux("display -p '#{cursor_flag} #{wrap_flag}'");
    while (!flags.empty() && flags.back() == '\n') flags.pop_back();
    return flags;
  }
  pid_t programPid() {
    const std::string shell = tmux("display -p '#{pane_pid}'");
    const int pid = std::atoi(shell.c_str());
    for (int i = 0; i < 200; ++i) {
      std::string children = readWholeFile("/proc/" + std::to_string(pid) + "/task/" +
                                            std::to_string(pid) + "/children");
      if (!children.empty()) return std::atoi(children.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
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

// Rows as the pane shows them: the dialogue's texts from column 5.
std::string blanks(int n) { return std::string(n, ' '); }
const std::string kRow6 = blanks(16) + "Строчный Делитель Файлов в коде ISO (TEXT)";
const std::string kRow8 = blanks(21) + "версия для Heidenhain TNC-151W";

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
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
  // The report stands as it is; once the terminal is given back the same
  // failure follows in words on the row below, and the shell after it.
  EXPECT_EQ(pane.row(16), "Error 75  at pgm-ctr: 120");
  EXPECT_EQ(pane.row(17), "tncsplit: TNC_____.2--: access denied (error 75)");
  EXPECT_EQ(pane.row(18), "[exit 75]");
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
  // The count line's text ended the run before it was shown: the shell
  // goes on at the start of the row below the answer.
  EXPECT_EQ(pane.row(11), "[exit 0]");
  EXPECT_EQ(pane.row(12), "");
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"MILL.H"});
}

// A long command-line run on a terminal shows its progress on standard
// error and erases it at the end: the shell goes on on the same row. The
// run is held stopped for a second, so that it lasts long enough for its
// progress on any machine.
TEST_F(TerminalRun, CommandLineProgressIsShownAndErased) {
  ScratchDir dir;
  writeWholeFile("HUGE.H", shopProgram(3000000));
  TmuxPane pane(dir.path(), 25, "-l 20000 HUGE.H");
  const pid_t pid = pane.programPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  kill(pid, SIGCONT);
  const bool shown = pane.waitFor("tncsplit: ", 4000);
  ASSERT_TRUE(pane.waitFor("[exit 0]", 12000));
  if (!shown) GTEST_SKIP() << "the run was over before its progress could be seen";
  EXPECT_EQ(pane.row(1), "[exit 0]");
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(pane.row(r), "") << "row " << r;
  EXPECT_TRUE(fileExists("TNC_____.151"));
}

// The process state letter of /proc/PID/stat ('T' when stopped).
char processState(pid_t pid) {
  const std::string stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Signals sent with kill that end the program: the terminal is given back
// (cooked, cursor shown, auto-wrap on) and the shell sees 128 + signal.
TEST_F(TerminalRun, EndingSignalsSentWithKillGiveTheTerminalBack) {
  std::vector<int> signals = {SIGQUIT, SIGUSR1, SIGALRM, SIGSYS};
#ifndef TNCSPLIT_TESTS_EMULATED
  // Under qemu-user this test program's own kill is emulated too, and qemu
  // maps a guest's real-time signals onto other host numbers: the program
  // would get and end by another one. The native build tests this one.
  signals.push_back(SIGRTMIN + 3);
#endif
  for (int signal : signals) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    ScratchDir dir;
    writeWholeFile("MILL.H", shopProgram(300));
    TmuxPane pane(dir.path(), 25);
    ASSERT_TRUE(pane.waitFor("Введи Имя файла"));
    const pid_t pid = pane.programPid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(pane.ttyRaw());
    EXPECT_EQ(pane.cursorAndWrap(), "1 0");
    kill(pid, signal);
    ASSERT_TRUE(pane.waitFor("[exit " + std::to_string(128 + signal) + "]"));
    EXPECT_FALSE(pane.ttyRaw()) << pane.ttySettings();
    EXPECT_EQ(pane.cursorAndWrap(), "1 1");
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"MILL.H"});
  }
}

// A stop signal gives the terminal back and stops the program; SIGCONT
// takes the terminal again and redraws the whole screen, and the run goes
// on where it was.
TEST_F(TerminalRun, StopGivesTheTerminalBackAndContinueRedrawsTheScreen) {
  for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    ScratchDir dir;
    writeWholeFile("MILL.H", shopProgram(300));
    TmuxPane pane(dir.path(), 25, "", /*jobControl=*/true);
    ASSERT_TRUE(pane.waitFor("$"));
    pane.typeCommand();
    ASSERT_TRUE(pane.waitFor("Введи Имя файла"));
    pane.type("mil");
    ASSERT_TRUE(pane.waitFor("mil"));
    const pid_t pid = pane.programPid();
    ASSERT_GT(pid, 0);
    kill(pid, signal);
    for (int i = 0; i < 200 && processState(pid) != 'T'; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(processState(pid), 'T');
    ASSERT_TRUE(pane.waitFor("Stopped"));
    EXPECT_FALSE(pane.ttyRaw()) << pane.ttySettings();
    EXPECT_EQ(pane.cursorAndWrap(), "1 1");

    // The operator works in the shell meanwhile, then takes the run back.
    pane.type("clear; echo junk left by another program");
    pane.key("Enter");
    ASSERT_TRUE(pane.waitFor("junk left"));
    pane.type("fg");
    pane.key("Enter");
    ASSERT_TRUE(pane.waitFor("Строчный Делитель"));
    EXPECT_TRUE(pane.ttyRaw());
    EXPECT_EQ(pane.row(1), "");
    EXPECT_EQ(pane.row(6), kRow6);
    EXPECT_EQ(pane.row(8), kRow8);
    EXPECT_EQ(pane.row(10), blanks(18) + "Введи Имя файла (*.*) >  mil");
    EXPECT_EQ(pane.cursorAndWrap(), "1 0");
    pane.type("l.h");
    pane.key("Enter");
    ASSERT_TRUE(pane.waitFor("Введи MAX"));
    pane.type("100");
    pane.key("Enter");
    ASSERT_TRUE(pane.waitFor("Гуляй"));
    // fg's status is the program's.
    pane.type("echo \"[exit $?]\"");
    pane.key("Enter");
    ASSERT_TRUE(pane.waitFor("[exit 0]")) << pane.tmux("capture-pane -p");
    EXPECT_EQ(directoryNames().size(), 5u);  // the source and four parts
  }
}

// Waits until the process is stopped ('T'); false after two seconds.
bool waitUntilStopped(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (processState(pid) == 'T') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Whether any row of the pane holds the text.
bool paneShows(TmuxPane& pane, const std::string& text) {
  for (const std::string& row : pane.rows())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

// Stopped while the name is typed and continued in the background with bg,
// the dialogue wants keys that only the foreground gets: it stops again
// (SIGTTIN) instead of reading, so the shell's own lines never become
// answers and nothing is drawn over the shell; fg brings it back as it
// was.
TEST_F(TerminalRun, DialogueContinuedInTheBackgroundStopsAndNeverAnswersItself) {
  ScratchDir dir;
  writeWholeFile("MILL.H", shopProgram(300));
  TmuxPane pane(dir.path(), 25, "", /*jobControl=*/true);
  ASSERT_TRUE(pane.waitFor("$"));
  pane.typeCommand();
  ASSERT_TRUE(pane.waitFor("Введи Имя файла"));
  pane.type("MILL.H");
  ASSERT_TRUE(pane.waitFor("MILL.H"));
  const pid_t pid = pane.programPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTSTP);
  ASSERT_TRUE(waitUntilStopped(pid));
  ASSERT_TRUE(pane.waitFor("Stopped"));
  pane.type("clear");
  pane.key("Enter");
  pane.type("bg");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("&"));  // bash: "[1]+ ... &", the job goes on
  // The operator types at the shell: the terminal has a line to read now.
  pane.type("echo typed at the $((40 + 2)) shell");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("typed at the 42 shell"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(processState(pid), 'T');
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"MILL.H"});
  EXPECT_FALSE(paneShows(pane, "Введи")) << pane.tmux("capture-pane -p");
  EXPECT_FALSE(pane.ttyRaw()) << pane.ttySettings();

  pane.type("fg");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("Строчный Делитель"));
  EXPECT_TRUE(pane.ttyRaw());
  EXPECT_EQ(pane.row(10), blanks(18) + "Введи Имя файла (*.*) >  MILL.H");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("Введи MAX"));
  pane.type("100");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("Гуляй"));
  EXPECT_EQ(directoryNames().size(), 5u);  // the source and four parts
  for (int i = 0; i < 200 && pane.ttyRaw(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(pane.ttyRaw()) << pane.ttySettings();
}

// `kill %1` on a stopped dialogue (bash sends SIGTERM, then SIGCONT, which
// continues it in the background) ends the run at once with status 143,
// the terminal as the stop gave it back, and no part file touched; so does
// a stopped copy, whose last part keeps its whole lines.
TEST_F(TerminalRun, KillOfAStoppedDialogueEndsItAtOnce) {
  for (const bool copying : {false, true}) {
    SCOPED_TRACE(copying ? "copying" : "asking");
    ScratchDir dir;
    writeWholeFile("MILL.H", shopProgram(copying ? 3000000 : 300));
    TmuxPane pane(dir.path(), 25, "", /*jobControl=*/true);
    ASSERT_TRUE(pane.waitFor("$"));
    pane.typeCommand();
    ASSERT_TRUE(pane.waitFor("Введи Имя файла"));
    const pid_t pid = pane.programPid();
    ASSERT_GT(pid, 0);
    if (copying) {
      pane.type("MILL.H");
      pane.key("Enter");
      ASSERT_TRUE(pane.waitFor("Введи MAX"));
      pane.type("20000");
      pane.key("Enter");
      ASSERT_TRUE(pane.waitFor("Создан файл"));
    }
    kill(pid, SIGTSTP);
    ASSERT_TRUE(waitUntilStopped(pid));
    if (copying && fileExists("TNC_____.151")) GTEST_SKIP() << "the copy was over before it could be stopped";
    ASSERT_TRUE(pane.waitFor("Stopped"));
    pane.type("clear; kill %1");
    pane.key("Enter");
    // At once for the program; a loaded machine may take its time to say so.
    bool gone = false;
    for (int i = 0; i < 2000 && !gone; ++i) {
      gone = processState(pid) == '?' || processState(pid) == 'Z';
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "state " << processState(pid);
    pane.key("Enter");  // the next prompt tells how the job ended
    ASSERT_TRUE(pane.waitFor("Exit 143")) << pane.tmux("capture-pane -p");
    EXPECT_FALSE(pane.ttyRaw()) << pane.ttySettings();
    EXPECT_FALSE(paneShows(pane, "Строчный")) << pane.tmux("capture-pane -p");
    if (!copying) {
      EXPECT_EQ(directoryNames(), std::vector<std::string>{"MILL.H"});
      continue;
    }
    EXPECT_FALSE(fileExists("TNC_____.151"));
    // Each part written holds whole lines only.
    for (const std::string& name : directoryNames()) {
      const std::string part = readWholeFile(name);
      EXPECT_EQ(part.substr(part.size() - 2), "\r\n") << name;
    }
  }
}

// A copy stopped and continued in the background goes on only to its next
// screen, where it stops (SIGTTOU) instead of drawing over the shell; fg
// redraws the screen and the copy ends as it would have.
TEST_F(TerminalRun, CopyContinuedInTheBackgroundStopsAtItsNextScreen) {
  ScratchDir dir;
  writeWholeFile("HUGE.H", shopProgram(3000000));
  TmuxPane pane(dir.path(), 25, "", /*jobControl=*/true);
  ASSERT_TRUE(pane.waitFor("$"));
  pane.typeCommand();
  ASSERT_TRUE(pane.waitFor("Введи Имя файла"));
  pane.type("HUGE.H");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("Введи MAX"));
  const pid_t pid = pane.programPid();
  ASSERT_GT(pid, 0);
  pane.type("20000");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("Создан файл"));
  kill(pid, SIGTSTP);
  ASSERT_TRUE(waitUntilStopped(pid));
  if (fileExists("TNC_____.151")) GTEST_SKIP() << "the copy was over before it could be stopped";
  ASSERT_TRUE(pane.waitFor("Stopped"));
  pane.type("clear");
  pane.key("Enter");
  const std::size_t stoppedWith = directoryNames().size();
  pane.type("bg");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("&"));
  // Going on to the end of its part takes a few milliseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(processState(pid), 'T');
  const std::size_t backgroundWith = directoryNames().size();
  EXPECT_LE(backgroundWith, stoppedWith + 2);
  EXPECT_FALSE(fileExists("TNC_____.151"));
  EXPECT_FALSE(paneShows(pane, "Создан")) << pane.tmux("capture-pane -p");
  EXPECT_FALSE(paneShows(pane, "Строчный")) << pane.tmux("capture-pane -p");

  pane.type("fg");
  pane.key("Enter");
  ASSERT_TRUE(pane.waitFor("Гуляй", 12000));
  EXPECT_TRUE(fileExists("TNC_____.151"));
  const std::string last = readWholeFile("TNC_____.151");
  EXPECT_NE(last.find(" END PGM 4861 MM\r\n"), std::string::npos);
}

// A window smaller than 80x24 says so in words, and the answers typed
// meanwhile wait; once the window is large enough the dialogue is drawn
// and goes on with them.
TEST_F(TerminalRun, SmallWindowSaysSoAndTheDialogueComesWhenItFits) {
  ScratchDir dir;
  writeWholeFile("MILL.H", shopProgram(300));
  TmuxPane pane(dir.path(), 12, "", false, 40);
  ASSERT_TRUE(pane.waitFor("this window is 40x12"));
  EXPECT_EQ(pane.row(1), "tncsplit: this window is 40x12; the");
  EXPECT_FALSE(paneShows(pane, "Введи"));
  pane.type("MILL.H");
  pane.key("Enter");
  pane.type("100");
  pane.key("Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"MILL.H"});
  EXPECT_FALSE(paneShows(pane, "MILL.H"));
  pane.tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(pane.waitFor("[exit 0]")) << pane.tmux("capture-pane -p");
  EXPECT_EQ(pane.row(12), blanks(31) + "Гуляй...       !!!");
  EXPECT_EQ(directoryNames().size(), 5u);
}

// A dumb terminal cannot show the dialogue: words point to the command
// line, and nothing is touched.
TEST_F(TerminalRun, DumbTerminalPointsToTheCommandLine) {
  ScratchDir dir;
  writeWholeFile("MILL.H", shopProgram(300));
  TmuxPane pane(dir.path(), 25, "", false, 80, "TERM=dumb");
  ASSERT_TRUE(pane.waitFor("[exit 2]")) << pane.tmux("capture-pane -p");
  EXPECT_EQ(pane.row(1), "tncsplit: this terminal (TERM=dumb) cannot show the 25x80 dialogue.");
  EXPECT_EQ(pane.row(2), "Split from the command line instead: tncsplit -l LINES SOURCE");
  EXPECT_EQ(pane.row(4), "[exit 2]");
  EXPECT_FALSE(paneShows(pane, "Введи"));
  EXPECT_FALSE(pane.ttyRaw()) << pane.ttySettings();
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"MILL.H"});
}

}  // namespace
