// The directory lock over the system's own (system_files.h): flock on the
// directory on POSIX systems, a directory handle not shared for adding
// files on Windows.
#include "textio/files/directory_lock.h"

#include "textio/files/file_error.h"
#include "textio/messages.h"
#include "textio/run_error.h"
#include "textio/system/system_files.h"

void DirectoryLock::take(const std::string& directory, int place) { take(directory, place, false); }

void DirectoryLock::takeAsReader(const std::string& directory, int place) { take(directory, place, true); }

void DirectoryLock::take(const std::string& directory, int place, bool reader) {
  if (held()) return;
  sys::DirectoryLock lock;
  if (const int error = sys::lockDirectory(directory, lock, reader ? sys::LockUse::kReader : sys::LockUse::kWriter)) {
    if (lock.heldElsewhere) {
      heldByAnotherRun_ = true;
      throw RunError{error, place,
                     reader ? N_("a split is writing part files in this directory")
                            : N_("another run is writing part files in this directory")};
    }
    throw fileError(error, place);
  }
  handle_ = lock.handle;  // stays kNoHandle where the file system cannot lock
}

void DirectoryLock::release() {
  if (!held()) return;
  sys::DirectoryLock lock;
  lock.handle = handle_;
  sys::unlockDirectory(lock);
  handle_ = kNoHandle;
}

void lookAtDirectory(const std::string& directory, int place) {
  if (const int error = sys::directoryError(directory)) throw fileError(error, place);
  if (!sys::listDirectory(directory, [](const std::string&) {})) {
    throw RunError{sys::kFileErrorAccessDenied, place};
  }
}
