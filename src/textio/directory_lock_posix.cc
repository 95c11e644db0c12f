// The directory lock on POSIX systems: flock on a handle of the directory.
// A second run's flock meets the first run's lock and fails at once.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "textio/directory_lock.h"
#include "textio/run_error.h"

namespace {

constexpr int kErrorOther = 51;
constexpr int kErrorTooManyFiles = 67;
constexpr int kErrorAccessDenied = 75;
constexpr int kErrorPathNotFound = 76;

int openErrorNumber(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyFiles;
    default:
      return kErrorOther;
  }
}

}  // namespace

void DirectoryLock::take(const std::string& directory, int place) {
  if (held()) return;
  const char* path = directory.empty() ? "." : directory.c_str();
  const int handle = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) throw RunError{openErrorNumber(errno), place};
  int result;
  do {
    result = ::flock(handle, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    handle_ = handle;
    return;
  }
  const int err = errno;
  ::close(handle);
  if (err == EWOULDBLOCK) throw RunError{kErrorAccessDenied, place};
  // A file system without locks (some network file systems): refusing
  // every run there would help nobody.
  if (err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == EBADF) return;
  throw RunError{kErrorOther, place};
}

void DirectoryLock::release() {
  if (!held()) return;
  ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
}
