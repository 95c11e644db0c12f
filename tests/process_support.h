// Helpers for tests that run the built program as a process of its own:
// started in a directory with its keys on a pipe and its screen into a
// file, waited for with a time limit, its end told apart as an exit status
// or a signal.
#ifndef TNCSPLIT_TESTS_PROCESS_SUPPORT_H_
#define TNCSPLIT_TESTS_PROCESS_SUPPORT_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "exec_program.h"
#include "test_support.h"

// How a process ended: exitStatus for a normal exit, signal for death by a
// signal; neither (both -1) when it was still running at the time limit
// (it is then killed).
struct ProcessEnd {
  int exitStatus = -1;
  int signal = -1;
  bool ended() const { return exitStatus >= 0 || signal >= 0; }
};

inline long long monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A running tncsplit: keys are written to `keys`, the final screen lands in
// the file `screenFile`.
class Program {
 public:
  // env entries ("NAME=value") are added to the test's own environment.
  // With args the program runs from its command line, and its standard
  // error goes to screenFile too.
  Program(const std::string& directory, const std::vector<std::string>& env = {},
          const std::string& screenFile = "/dev/null",
          const std::vector<std::string>& args = {}) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      dup2(fds[0], STDIN_FILENO);
      close(fds[0]);
      close(fds[1]);
      const int out = open(screenFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out >= 0) dup2(out, STDOUT_FILENO);
      if (out >= 0 && !args.empty()) dup2(out, STDERR_FILENO);
      if (chdir(directory.c_str()) != 0) _exit(120);
      for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
      // The test's own blocked signals and ignored ones must not reach it.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
      execProgram(args);
    }
    close(fds[0]);
    keys_ = fds[1];
  }
  ~Program() {
    closeKeys();
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // Keys for a program that has already ended (a fault or a signal at its
  // first calls) are dropped: its end is what the test then looks at, and
  // the closed pipe must not end the test program by SIGPIPE.
  void type(const std::string& keys) {
    static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipeSignalIgnored;
    const ssize_t written = write(keys_, keys.data(), keys.size());
    if (written < 0 && errno == EPIPE) return;
    if (written != static_cast<ssize_t>(keys.size())) throw std::runtime_error("write keys");
  }
  void closeKeys() {
    if (keys_ >= 0) close(keys_);
    keys_ = -1;
  }
  void signal(int number) { kill(pid_, number); }

  // Waits for the end up to the limit; a process still running then is
  // killed and reported as not ended.
  ProcessEnd wait(int milliseconds) {
    ProcessEnd end;
    if (reaped_) return end_;
    const long long deadline = monotonicMilliseconds() + milliseconds;
    int status = 0;
    for (;;) {
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) break;
      if (monotonicMilliseconds() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
        return end_;
      }
      usleep(2000);
    }
    reaped_ = true;
    if (WIFEXITED(status)) end_.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
    return end_;
  }

  // True once the process has stopped (SIGSTOP and the like).
  bool waitStopped(int milliseconds) {
    const long long deadline = monotonicMilliseconds() + milliseconds;
    int status = 0;
    while (monotonicMilliseconds() <= deadline) {
      const pid_t got = waitpid(pid_, &status, WNOHANG | WUNTRACED);
      if (got == pid_) {
        if (WIFSTOPPED(status)) return true;
        reaped_ = true;
        if (WIFEXITED(status)) end_.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
        return false;
      }
      usleep(1000);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int keys_ = -1;
  bool reaped_ = false;
  ProcessEnd end_;
};

// True once the process sleeps and has used no processor time for 300 ms:
// it waits for something (a key, a blocked read); false after the limit.
inline bool waitUntilSettled(pid_t pid, int milliseconds) {
  const long long deadline = monotonicMilliseconds() + milliseconds;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::string lastTicks;
  long long since = 0;
  while (monotonicMilliseconds() <= deadline) {
    std::string stat;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
      char buffer[1024];
      const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
      stat.assign(buffer, got);
      std::fclose(file);
    }
    // After the name in parentheses: the state (field 3) first, utime and
    // stime (fields 14 and 15) eleven and twelve places after it.
    const std::size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close != std::string::npos) {
      std::istringstream rest(stat.substr(close + 1));
      for (std::string field; rest >> field;) fields.push_back(field);
    }
    if (fields.size() > 12) {
      const std::string ticks = fields[11] + " " + fields[12];
      if (fields[0] == "S" && ticks == lastTicks) {
        if (monotonicMilliseconds() - since >= 300) return true;
      } else {
        lastTicks = ticks;
        since = monotonicMilliseconds();
      }
    }
    usleep(10000);
  }
  return false;
}

// True once the process has a handler of its own for the signal (the
// SigCgt mask of /proc/PID/status); false after the time limit. Under
// qemu-user the process is the emulator, whose own handlers catch every
// signal from its start: there the program is taken to have its handlers
// once it has settled into a wait, which it reaches only after them.
inline bool waitForHandler(pid_t pid, int signal, int milliseconds) {
#ifdef TNCSPLIT_TESTS_EMULATED
  (void)signal;
  return waitUntilSettled(pid, milliseconds);
#else
  const long long deadline = monotonicMilliseconds() + milliseconds;
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  while (monotonicMilliseconds() <= deadline) {
    if (FILE* status = std::fopen(path.c_str(), "r")) {
      char line[256];
      unsigned long long caught = 0;
      while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "SigCgt: %llx", &caught) == 1) break;
      }
      std::fclose(status);
      if (caught & (1ULL << (signal - 1))) return true;
    }
    usleep(2000);
  }
  return false;
#endif
}

// The bytes a FIFO's reader end holds once they stay the same for 20 ms,
// the writer blocked on a full FIFO; at most tries looks, 20 ms apart.
inline int heldOnceFull(int reader, int tries) {
  int held = -1, before = -2;
  for (int i = 0; i < tries && !(held > 0 && held == before); ++i) {
    usleep(20 * 1000);
    before = held;
    ioctl(reader, FIONREAD, &held);
  }
  return held;
}

// Runs the program to its end with all keys typed ahead.
inline ProcessEnd runProgram(const std::string& directory, const std::string& keys,
                             const std::vector<std::string>& env = {},
                             const std::string& screenFile = "/dev/null",
                             int milliseconds = 20000,
                             const std::vector<std::string>& args = {}) {
  Program program(directory, env, screenFile, args);
  program.type(keys);
  program.closeKeys();
  return program.wait(milliseconds);
}

#endif  // TNCSPLIT_TESTS_PROCESS_SUPPORT_H_
