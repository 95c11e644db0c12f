// System files on Linux and other POSIX systems: open, read, write,
// ftruncate and close on descriptors, lstat and readdir for the names,
// flock on the directory for the one run it may hold.
#include "textio/system/system_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace sys {

namespace {

int descriptorOf(const File& file) { return static_cast<int>(file.handle); }

// A failed open: a missing entry is a missing file (53) when the directory
// that should hold it is there, else a missing directory (76). A socket
// does not open at all; it is no regular file either.
int openError(int err, const std::string& path) {
  if (err == ENOENT) {
    const std::size_t last = path.find_last_not_of('/');
    const std::size_t slash = (last == std::string::npos) ? std::string::npos : path.rfind('/', last);
    if (slash != std::string::npos) {
      struct stat st;
      const std::string directory = path.substr(0, slash + 1);
      if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kFileErrorPathNotFound;
    }
  }
  if (err == ENXIO) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kFileErrorNotRegular;
  }
  return fileErrorNumber(err);
}

// The opens use O_NONBLOCK so that a FIFO or device cannot hang them; the
// reads and writes themselves wait as usual.
int makeBlocking(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return fileErrorNumber(errno);
  return kFileOk;
}

// Keeps the descriptor only when the open as a whole succeeded.
int finishOpen(int descriptor, File& file) {
  if (const int error = makeBlocking(descriptor)) {
    ::close(descriptor);
    return error;
  }
  file.handle = descriptor;
  return kFileOk;
}

}  // namespace

int openForReading(const std::string& path, File& file) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return openError(errno, path);
  return finishOpen(descriptor, file);
}

// A write past the file size limit must fail with EFBIG or fall short, not
// end the process with SIGXFSZ.
void readyForWriting() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

int openForWriting(const std::string& path, File& file, bool& created, void (*beforeCreating)()) {
  constexpr int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  created = false;
  int descriptor = ::open(path.c_str(), flags);
  if (descriptor < 0 && errno == ENOENT) {
    if (beforeCreating != nullptr) beforeCreating();
    descriptor = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (descriptor >= 0) {
      created = true;
    } else if (errno == EEXIST) {  // a dangling symlink, or a file just made
      descriptor = ::open(path.c_str(), flags | O_CREAT, 0666);
    }
  }
  if (descriptor < 0) return openError(errno, path);
  return finishOpen(descriptor, file);
}

int fileFacts(const File& file, FileFacts& facts) {
  struct stat st;
  if (::fstat(descriptorOf(file), &st) != 0) return fileErrorNumber(errno);
  facts.identity.volume = static_cast<std::uint64_t>(st.st_dev);
  facts.identity.index = static_cast<std::uint64_t>(st.st_ino);
  facts.regular = S_ISREG(st.st_mode);
  facts.directory = S_ISDIR(st.st_mode);
  // Read-only by its mode bits, whoever runs the program (root could write
  // to it, but the operator marked it as not to be changed).
  facts.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  facts.size = facts.regular ? static_cast<std::uint64_t>(st.st_size) : 0;
  return kFileOk;
}

int truncateFile(const File& file, std::uint64_t length) {
  const off_t end = static_cast<off_t>(length);
  int result;
  do {
    result = ::ftruncate(descriptorOf(file), end);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return fileErrorNumber(errno);
  // ftruncate leaves the offset alone; past the new end a write would leave
  // a hole of zeros.
  if (::lseek(descriptorOf(file), end, SEEK_SET) < 0) return fileErrorNumber(errno);
  return kFileOk;
}

int readFile(const File& file, char* buffer, std::size_t size, std::size_t& got) {
  const ssize_t n = ::read(descriptorOf(file), buffer, size);
  if (n < 0) {
    got = 0;
    return errno == EINTR ? kFileInterrupted : fileErrorNumber(errno);
  }
  got = static_cast<std::size_t>(n);
  return kFileOk;
}

int readFileAt(const File& file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  ssize_t n;
  do {
    n = ::pread(descriptorOf(file), buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    got = 0;
    return fileErrorNumber(errno);
  }
  got = static_cast<std::size_t>(n);
  return kFileOk;
}

int writeFile(const File& file, const char* bytes, std::size_t size, std::size_t& written) {
  const ssize_t n = ::write(descriptorOf(file), bytes, size);
  if (n < 0) {
    written = 0;
    return errno == EINTR ? kFileInterrupted : fileErrorNumber(errno);
  }
  written = static_cast<std::size_t>(n);
  return kFileOk;
}

int closeFile(File& file) {
  if (!file.isOpen()) return kFileOk;
  const int descriptor = descriptorOf(file);
  file.handle = -1;
  // Linux frees the descriptor even when close reports EINTR.
  if (::close(descriptor) != 0 && errno != EINTR) return fileErrorNumber(errno);
  return kFileOk;
}

int removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? kFileOk : fileErrorNumber(errno);
}

int createNewFile(const std::string& path, File& file, bool& taken) {
  taken = false;
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_CREAT | O_EXCL, 0666);
  if (descriptor < 0 && errno == EEXIST) {
    taken = true;
    return kFileOk;
  }
  if (descriptor < 0) return openError(errno, path);
  file.handle = descriptor;
  return kFileOk;
}

int renameReplacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? kFileOk : openError(errno, to);
}

bool entryIsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool pathsAreCp866() { return false; }

bool entryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool listDirectory(const std::string& directory, const std::function<void(const std::string&)>& each) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  std::string name;
  while (const dirent* entry = ::readdir(dir)) {
    name = entry->d_name;
    if (name != "." && name != "..") each(name);
  }
  ::closedir(dir);
  return true;
}

bool listDirectory(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  return listDirectory(directory, [&names](const std::string& name) { names.push_back(name); });
}

bool directoryStamp(const std::string& directory, DirectoryStamp& stamp) {
  struct stat st;
  if (::stat(directory.empty() ? "." : directory.c_str(), &st) != 0) return false;
  stamp.identity.volume = static_cast<std::uint64_t>(st.st_dev);
  stamp.identity.index = static_cast<std::uint64_t>(st.st_ino);
  stamp.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return true;
}

bool isDirectorySeparator(char c) { return c == '/'; }

const char* nullDeviceName() { return "/dev/null"; }

char directorySeparator() { return '/'; }

// flock on a descriptor of the directory itself: no file is made, and the
// lock goes with the last descriptor of it, however the process ends. Two
// opens of the directory are two locks even in one process.
namespace {

// A descriptor of the directory itself, or why there is none.
int openDirectory(const std::string& directory, int& descriptor) {
  descriptor = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (descriptor >= 0) return kFileOk;
  return errno == ENOENT ? kFileErrorPathNotFound : fileErrorNumber(errno);
}

}  // namespace

int directoryError(const std::string& directory) {
  int descriptor = -1;
  if (const int error = openDirectory(directory, descriptor)) return error;
  ::close(descriptor);
  return kFileOk;
}

int lockDirectory(const std::string& directory, DirectoryLock& lock, LockUse use) {
  if (lock.isHeld()) return kFileOk;
  int descriptor = -1;
  if (const int error = openDirectory(directory, descriptor)) return error;
  int result;
  do {
    result = ::flock(descriptor, (use == LockUse::kReader ? LOCK_SH : LOCK_EX) | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    lock.handle = descriptor;
    return kFileOk;
  }
  const int err = errno;
  ::close(descriptor);
  if (err == EWOULDBLOCK) {
    lock.heldElsewhere = true;
    return kFileErrorAccessDenied;
  }
  // A file system without locks (some network file systems): refusing
  // every run there would help nobody.
  if (err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == EBADF) return kFileOk;
  return kFileErrorOther;
}

void unlockDirectory(DirectoryLock& lock) {
  if (!lock.isHeld()) return;
  ::close(static_cast<int>(lock.handle));
  lock.handle = -1;
}

std::string temporaryDirectory() {
  const char* set = std::getenv("TMPDIR");
  std::string directory = (set != nullptr && *set != '\0') ? set : "/tmp";
  if (directory.back() != '/') directory += '/';
  return directory;
}

int fileErrorNumber(long systemError) {
  switch (systemError) {
    case ENOENT:
      return kFileErrorNotFound;
    case ENOTDIR:
      return kFileErrorNotDirectory;
    case ENAMETOOLONG:
      return kFileErrorNameTooLong;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kFileErrorAccessDenied;
    case EMFILE:
    case ENFILE:
      return kFileErrorTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kFileErrorDiskFull;
    case EROFS:
      return kFileErrorWriteProtected;
    case EIO:
      return kFileErrorDeviceFault;
    default:
      return kFileErrorOther;
  }
}

}  // namespace sys
