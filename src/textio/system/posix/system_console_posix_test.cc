// The POSIX side of the system console: the signals as the break and end
// events, the key wait over a pipe, the restore sequence.
#include "textio/system/system_console.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

namespace {

class SystemConsolePosix : public ::testing::Test {
 protected:
  SystemConsolePosix() {
    if (pipe(keys_) != 0 || pipe(screen_) != 0) std::abort();
    fcntl(screen_[0], F_SETFL, O_NONBLOCK);
    sys::breakRequested = 0;
    sys::endRequested = 0;
    sys::resizeRequested = 0;
    sys::installConsoleHandlers();
  }
  ~SystemConsolePosix() override {
    sys::uninstallConsoleHandlers();
    for (int fd : {keys_[0], keys_[1], screen_[0], screen_[1]}) {
      if (fd >= 0) close(fd);
    }
    sys::breakRequested = 0;
    sys::endRequested = 0;
    sys::resizeRequested = 0;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(keys_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string screen() {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(screen_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
  sys::Stream keys() const { return sys::Stream{keys_[0]}; }

  int keys_[2];
  int screen_[2];
};

TEST_F(SystemConsolePosix, SignalsSetTheFlags) {
  raise(SIGINT);
  EXPECT_EQ(sys::breakRequested, 1);
  raise(SIGHUP);
  EXPECT_EQ(sys::endRequested, sys::kEndHangup);
  raise(SIGTERM);
  EXPECT_EQ(sys::endRequested, sys::kEndTerminate);
  raise(SIGWINCH);
  EXPECT_EQ(sys::resizeRequested, 1);
  raise(SIGPIPE);  // ignored: a closed screen pipe must not end the run
}

// A lone ESC on a pipe that stays open is the Esc key after a short wait;
// ESC [ D typed at once is Left.
// A signal that ends the process by default is taken over so that the
// terminal is given back first; one that has a handler already when the
// handlers are installed (libFuzzer's timer on SIGALRM) keeps it, and
// its arrival ends nothing.
volatile std::sig_atomic_t gHostAlarms = 0;
void hostAlarm(int) { gHostAlarms = gHostAlarms + 1; }

TEST(SystemConsolePosixHost, HandlerOfTheHostStays) {
  struct sigaction host {};
  host.sa_handler = hostAlarm;
  sigemptyset(&host.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGALRM, &host, &before), 0);
  gHostAlarms = 0;
  sys::installConsoleHandlers();
  struct sigaction during {};
  sigaction(SIGALRM, nullptr, &during);
  EXPECT_EQ(during.sa_handler, &hostAlarm);
  struct sigaction taken {};
  sigaction(SIGUSR2, nullptr, &taken);
  EXPECT_NE(taken.sa_handler, SIG_DFL) << "a signal at its default is taken over";
  raise(SIGALRM);
  EXPECT_EQ(gHostAlarms, 1);
  EXPECT_EQ(sys::endRequested, 0);
  EXPECT_EQ(sys::breakRequested, 0);
  sys::uninstallConsoleHandlers();
  sigaction(SIGALRM, nullptr, &during);
  EXPECT_EQ(during.sa_handler, &hostAlarm);
  sigaction(SIGUSR2, nullptr, &taken);
  EXPECT_EQ(taken.sa_handler, SIG_DFL);
  sigaction(SIGALRM, &before, nullptr);
}

TEST_F(SystemConsolePosix, EscapeWaitsForTheRestOfASequence) {
  KeyDecoder decoder;
  std::deque<KeyEvent> got;
  type("\x1b[D\x1b");
  ASSERT_EQ(sys::waitForKeys(keys(), decoder, got), sys::KeyWait::kKeys);
  EXPECT_EQ(got, (std::deque<KeyEvent>{{Key::kLeft}}));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(sys::waitForKeys(keys(), decoder, got), sys::KeyWait::kKeys);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_EQ(got, (std::deque<KeyEvent>{{Key::kLeft}, {Key::kEsc}}));
  close(keys_[1]);
  keys_[1] = -1;
  EXPECT_EQ(sys::waitForKeys(keys(), decoder, got), sys::KeyWait::kEnded);
}

// SIGTERM or SIGHUP while the wait sleeps wakes it; no key is needed.
TEST_F(SystemConsolePosix, EndSignalWakesTheWait) {
  for (int signal : {SIGTERM, SIGHUP, SIGWINCH}) {
    sys::endRequested = 0;
    sys::resizeRequested = 0;
    const pthread_t waiter = pthread_self();
    std::thread sender([waiter, signal] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pthread_kill(waiter, signal);
    });
    KeyDecoder decoder;
    std::deque<KeyEvent> got;
    EXPECT_EQ(sys::waitForKeys(keys(), decoder, got), sys::KeyWait::kEvent) << signal;
    sender.join();
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(sys::endRequested, signal == SIGTERM ? sys::kEndTerminate : signal == SIGHUP ? sys::kEndHangup : 0);
    EXPECT_EQ(sys::resizeRequested, signal == SIGWINCH ? 1 : 0);
  }
}

// The restore sequence goes out once, the last one set, however often the
// console is given back; a pipe is no terminal to put in raw mode.
TEST_F(SystemConsolePosix, RestoreWritesTheLastSequenceOnce) {
  EXPECT_FALSE(sys::enterRawInput(keys()));
  const sys::Stream output{screen_[1]};
  sys::setRestoreSequence(output, "\x1b[5;1Hfirst");
  sys::setRestoreSequence(output, "\x1b[13;1H\x1b[0m\x1b[?7h\x1b[?25h");
  sys::restoreConsole();
  sys::restoreConsole();
  EXPECT_EQ(screen(), "\x1b[13;1H\x1b[0m\x1b[?7h\x1b[?25h");
  // Longer than its buffer, it is cut rather than overrun.
  sys::setRestoreSequence(output, std::string(100, 'x'));
  sys::restoreConsole();
  EXPECT_EQ(screen(), std::string(64, 'x'));
}

// Messages are the bytes as they are (a name's code page 866 letters
// included); a write that fails says so, with errno, instead of passing.
TEST_F(SystemConsolePosix, StandardTextIsTheBytesAndAFailureIsTold) {
  const std::string words = "tncsplit: \x8f\xe0\xa8\xac\xa5\xe0.h: no such file (error 53)\n";
  EXPECT_TRUE(sys::writeStandardText(screen_[1], words));
  EXPECT_EQ(screen(), words);
  close(screen_[0]);
  screen_[0] = -1;
  errno = 0;
  EXPECT_FALSE(sys::writeStandardText(screen_[1], words));  // SIGPIPE is ignored
  EXPECT_EQ(errno, EPIPE);
}

// On a real terminal (a pty): raw mode as the dialogue needs it, entered
// twice without losing the operator's settings, given back once.
TEST(SystemConsolePty, RawModeAndItsRestoring) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios before;
  ASSERT_EQ(tcgetattr(terminal, &before), 0);
  const sys::Stream stream{terminal};

  ASSERT_TRUE(sys::enterRawInput(stream));
  ASSERT_TRUE(sys::enterRawInput(stream));  // the saved settings stay the first ones
  EXPECT_TRUE(sys::enterDrawingOutput(stream));
  termios raw;
  ASSERT_EQ(tcgetattr(terminal, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u);  // Ctrl-C still raises the break
  EXPECT_EQ(raw.c_iflag & ICRNL, 0u);  // Enter arrives as CR
  EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);

  winsize ws{};
  ws.ws_row = 30;
  ws.ws_col = 100;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  EXPECT_EQ(sys::consoleSize(stream), (sys::ConsoleSize{30, 100}));

  sys::restoreConsole();
  termios after;
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VSUSP], before.c_cc[VSUSP]);
  close(terminal);
  close(master);
}

}  // namespace
