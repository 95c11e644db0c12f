// System files: the few file operations that each operating system does its
// own way, under the line files. A path is code page 866 bytes as the
// operator typed it (after the name rules of the line files); a handle is
// the system's own (a descriptor on Linux, a HANDLE on Windows). Every
// operation returns 0 or the error number of the operator's guide, so that
// the line files raise the same RunError on every system. One
// implementation per system (system_files_posix.cc, system_files_win32.cc),
// chosen by the build.
#ifndef TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_FILES_H_
#define TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sys {

// What the operations return: the error number of the operator's guide,
// or one of the causes below that share their number with another and are
// told apart in words (textio/files/file_error.h).
enum FileError : int {
  kFileOk = 0,
  kFileErrorOther = 51,
  kFileErrorNotFound = 53,
  kFileErrorDiskFull = 61,
  kFileErrorTooManyFiles = 67,
  kFileErrorWriteProtected = 70,
  kFileErrorDeviceFault = 72,
  kFileErrorAccessDenied = 75,
  kFileErrorPathNotFound = 76,
  kFileErrorNameTooLong = 164,      // 64: longer than the system takes
  kFileErrorInvalidName = 264,      // 64: a character Windows allows in no name
  kFileErrorNotRegular = 175,       // 75: a directory, device, FIFO or socket
  kFileErrorInUse = 275,            // 75: held open by another program (Windows)
  kFileErrorNotDirectory = 176,     // 76: a file where a directory should be
  // Not an error: a signal cut a read or write short before a byte moved
  // (POSIX only). The caller looks whether the run is to end, then calls
  // again.
  kFileInterrupted = -1,
};

// An open file; handle is -1 while nothing is open.
struct File {
  std::intptr_t handle = -1;
  bool isOpen() const { return handle != -1; }
};

// Which file a handle reaches, whatever name it was opened under: device and
// inode on Linux, volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && index == other.index;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

struct FileFacts {
  FileIdentity identity;
  bool regular = false;    // a plain file on a disk: no directory, device, pipe
  bool directory = false;
  bool readOnly = false;   // marked not to be written (mode bits, attribute)
  std::uint64_t size = 0;  // bytes in a regular file, when it was looked at
};

// Opens an existing file for reading only. Never waits: a FIFO without a
// writer or a device opens at once (what it is shows in fileFacts). A
// missing file is 53 when the directory that should hold it is there, 76
// when it is not.
int openForReading(const std::string& path, File& file);

// Readies the process for writing files, once before each open for
// writing (and before the last look at whether the run is to end): on
// POSIX systems a write past the file size limit must then fail or fall
// short rather than end the process with SIGXFSZ. Nothing on Windows.
void readyForWriting();

// Opens the file for writing, creating it with normal attributes when there
// is none (created then true); an existing file keeps every byte until
// truncateFile, so that it can be looked at first. Other programs may still
// read it while it is written. beforeCreating, when given, is called right
// before the file is created, and may throw: nothing is open then.
int openForWriting(const std::string& path, File& file, bool& created, void (*beforeCreating)() = nullptr);

int fileFacts(const File& file, FileFacts& facts);

// The file ends after `length` bytes, and the next write goes there.
int truncateFile(const File& file, std::uint64_t length);

// One read of at most `size` bytes; got is 0 at the end of the file.
// kFileInterrupted when a signal cut it short before anything was read.
int readFile(const File& file, char* buffer, std::size_t size, std::size_t& got);

// One read of at most `size` bytes from `offset` of a regular file; the
// position of readFile stays where it was. A signal does not end it.
int readFileAt(const File& file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got);

// One write of the bytes, at the file's end of writing. written may fall
// short of size (the disk took only part): the caller decides what that is.
// kFileInterrupted when a signal cut it short before anything was written.
int writeFile(const File& file, const char* bytes, std::size_t size, std::size_t& written);

// Closes and forgets the handle; what the close reported is returned, the
// handle is gone either way. A file not open is no error.
int closeFile(File& file);

// Removes the file. Safe in a signal handler on POSIX systems (the path
// is only read).
int removeFile(const std::string& path);

// ---- A file written whole under its name --------------------------------
// Written first under a name of its own beside the final one, then given
// the final name in one step: a reader finds the old file or the new one,
// never one cut short.

// Creates a new file for writing; an entry already of that name is never
// opened (taken set, 0 returned, nothing open).
int createNewFile(const std::string& path, File& file, bool& taken);

// Gives the file `from` the name `to` in one step, replacing a file of
// that name (both in the same directory).
int renameReplacing(const std::string& from, const std::string& to);

// Whether the entry is a symbolic link (a reparse point on Windows): a new
// file renamed onto it would take the link's place, not its target's.
bool entryIsLink(const std::string& path);

// Whether a path's bytes are code page 866 text that the seam converts for
// the system (Windows), not the system's own bytes passed as they are.
bool pathsAreCp866();

// Closes the handle on the way out of a failed open, unless it was
// released to the file that keeps it.
struct FileGuard {
  File file;
  FileGuard() = default;
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  ~FileGuard() { closeFile(file); }
  File release() {
    const File kept = file;
    file = File{};
    return kept;
  }
};

// True unless the path certainly names no entry: one that cannot be looked
// at counts as there, so that its own open reports why.
bool entryExists(const std::string& path);

// The names in the directory ("" is the current one), without "." and
// "..", in no particular order; only names that are code page 866 text.
// False when the directory cannot be listed.
bool listDirectory(const std::string& directory, std::vector<std::string>& names);
// The same names, one at a time, for a directory too big to hold in memory.
bool listDirectory(const std::string& directory, const std::function<void(const std::string&)>& each);

// Which directory a path names and when its list of entries last changed:
// a listing kept with the same stamp is still the directory's.
struct DirectoryStamp {
  FileIdentity identity;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const DirectoryStamp& other) const {
    return identity == other.identity && modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds;
  }
  bool operator!=(const DirectoryStamp& other) const { return !(*this == other); }
};
// False when the directory ("" is the current one) cannot be looked at.
bool directoryStamp(const std::string& directory, DirectoryStamp& stamp);

// True for a character that separates directories in a path.
bool isDirectorySeparator(char c);
// The one the program puts between a directory and a name it joins.
char directorySeparator();

// The name of the system's null device, which takes every byte written to
// it and keeps none: "/dev/null", "NUL" on Windows.
const char* nullDeviceName();

// A directory held by one run at a time. The lock leaves nothing behind in
// the directory, and the system drops it when the process ends in any way.
// A directory that another run holds is 75; a missing one 76. On a file
// system that cannot lock at all the answer is 0 with no lock held.
struct DirectoryLock {
  std::intptr_t handle = -1;
  // Set with a refusal (75) that means another holder of the lock, not a
  // directory this program may not open.
  bool heldElsewhere = false;
  bool isHeld() const { return handle != -1; }
};
// A writer holds the lock alone; readers (a check of the part files) share
// it with each other, never with a writer.
enum class LockUse { kWriter, kReader };
int lockDirectory(const std::string& directory, DirectoryLock& lock, LockUse use = LockUse::kWriter);
void unlockDirectory(DirectoryLock& lock);
// What lockDirectory would refuse for the directory itself, without
// locking it: 0 when it is a directory this program may use.
int directoryError(const std::string& directory);

// The directory for a run's own passing files, such as the copy of
// standard input where the part directory takes none: $TMPDIR when set,
// else /tmp; on Windows what GetTempPathW gives. It ends in a separator;
// "" when the system names none in code page 866.
std::string temporaryDirectory();

// The error number for a failure code of the system (errno on Linux, the
// GetLastError code on Windows) met outside the cases above.
int fileErrorNumber(long systemError);

}  // namespace sys

#endif  // TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_FILES_H_
