// Directory lock: one run at a time writes part files in a directory. The
// lock is taken on the directory itself, so that it leaves no file behind,
// and held to the end of the run; the system gives it back when the run's
// process ends, however it ends.
#ifndef TNCSPLIT_TEXTIO_FILES_DIRECTORY_LOCK_H_
#define TNCSPLIT_TEXTIO_FILES_DIRECTORY_LOCK_H_

#include <cstdint>
#include <string>

class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock() { release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Takes the exclusive lock of the directory (already held: nothing).
  // RunError 75 at `place` while another run holds it; 76 when the
  // directory is not there or is a file ("not a directory"), 75 when it
  // may not be looked at, 64 when its name is too long. On a file
  // system that cannot lock at all, the run goes on without the lock.
  void take(const std::string& directory, int place);
  // Takes it as a reader, shared with other readers (checks of the part
  // files) but not with a run that writes there: RunError 75 at `place`
  // while one does ("a split is writing part files in this directory"),
  // else as take().
  void takeAsReader(const std::string& directory, int place);
  // Gives the lock back; nothing when none is held.
  void release();
  bool held() const { return handle_ != kNoHandle; }
  // True once take() has been refused because another run holds the lock.
  bool heldByAnotherRun() const { return heldByAnotherRun_; }

 private:
  void take(const std::string& directory, int place, bool reader);
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;  // the system's handle of the directory
  bool heldByAnotherRun_ = false;
};

// What take() would refuse for the directory itself, without locking it
// (a dry run): RunError 76 at `place` when it is not there or is a file
// ("not a directory"), 75 when it may not be listed.
void lookAtDirectory(const std::string& directory, int place);

#endif  // TNCSPLIT_TEXTIO_FILES_DIRECTORY_LOCK_H_
