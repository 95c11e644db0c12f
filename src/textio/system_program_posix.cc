// System program on Linux and other POSIX systems: argv as it is.
#include "textio/system_program.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace sys {

std::vector<std::string> programArguments(int argc, char* argv[]) {
  return std::vector<std::string>(argv, argv + argc);
}

unsigned fileReadingHelpers() {
  const unsigned processors = std::thread::hardware_concurrency();
  if (processors <= 1) return 0;
  return processors > 8 ? 7 : processors - 1;
}

std::thread startQuietThread(std::function<void()> work) {
  // A new thread starts with the signal mask of the one that makes it:
  // everything is held back for that moment, and this thread's own mask
  // comes back at once (a signal that came meanwhile is taken then, here).
  sigset_t all, own;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &own);
  struct Restore {
    sigset_t& own;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &own, nullptr); }
  } restore{own};
  return std::thread(std::move(work));
}

}  // namespace sys
