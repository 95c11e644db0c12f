// System files on Windows: the Win32 file API on wide names. A path in code
// page 866 (the OEM code page of a Russian console, the character set of
// the operator's answers) becomes UTF-16 with MultiByteToWideChar(866), a
// long one in the \\?\ form, and every failure code of GetLastError has its
// error number below.
#include "textio/system/system_files.h"

#include "textio/system/win/cp866_wide.h"
#include "textio/system/win/system_path.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cwchar>

namespace sys {

namespace {

// Not in every set of MinGW headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

HANDLE handleOf(const File& file) { return reinterpret_cast<HANDLE>(file.handle); }

std::intptr_t valueOf(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

// The longest name within a path that the file systems of Windows take
// (NTFS, FAT32, exFAT), and the longest path of the \\?\ form.
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kLongestPath = 32767;

// A path as the system is given it: the UTF-16 of its code page 866 text,
// in the \\?\ form when it is long (system_path.h).
std::wstring widePath(const std::string& path) { return systemPathOf(wideOfCp866(path)); }

// A name the system gives back, in code page 866; false when a character of
// it has no place there (the operator could not have typed it).
bool narrowName(const wchar_t* wide, std::string& out) { return *wide != L'\0' && cp866OfWide(wide, out); }

// Whether a name in the path, or the whole path, is longer than Windows
// takes even in the \\?\ form: told as too long by its length, the same on
// every file system, rather than by whatever each one answers.
bool tooLong(const std::wstring& path) {
  if (path.size() > kLongestPath) return true;
  std::size_t name = 0;
  for (const wchar_t c : path) {
    name = c == L'\\' || c == L'/' ? 0 : name + 1;
    if (name > kLongestName) return true;
  }
  return false;
}

// What a failure code means for this path: a missing path whose directory
// is a file is one that is not a directory, as on Linux. A name the system
// refuses for its characters holds one that Windows allows in no name: a
// "?" is one of them, whether typed as the wildcard or put for a character
// of the command line that code page 866 lacks.
int errorFor(DWORD code, const std::string& path) {
  if (code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY) {
    std::size_t end = path.size();
    while (end > 0 && !isDirectorySeparator(path[end - 1])) --end;
    while (end > 0 && isDirectorySeparator(path[end - 1])) --end;
    if (end > 0) {
      const DWORD attributes = ::GetFileAttributesW(widePath(path.substr(0, end)).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return kFileErrorNotDirectory;
      }
    }
  }
  return fileErrorNumber(static_cast<long>(code));
}

int lastError(const std::string& path) { return errorFor(::GetLastError(), path); }

int lastError() { return fileErrorNumber(static_cast<long>(::GetLastError())); }

}  // namespace

// The source is shared for writing as well: a part file opened under
// another name of the same file must come as far as the same-file guard
// (error 55), not stop at a sharing violation first.
// A directory refuses the open (access denied): it is no regular file,
// as on Linux.
int openForReading(const std::string& path, File& file) {
  const std::wstring wide = widePath(path);
  if (tooLong(wide)) return kFileErrorNameTooLong;
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return kFileErrorNotRegular;
    }
    return errorFor(code, path);
  }
  file.handle = valueOf(handle);
  return kFileOk;
}

void readyForWriting() {}

// The existing file first, then a new one; neither open truncates. A
// read-only file refuses GENERIC_WRITE (access denied, 75), and so does a
// directory. A file made by someone else between the two opens is opened
// as it is.
int openForWriting(const std::string& path, File& file, bool& created, void (*beforeCreating)()) {
  const std::wstring wide = widePath(path);
  if (tooLong(wide)) return kFileErrorNameTooLong;
  const auto open = [&wide](DWORD disposition) {
    return ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  };
  created = false;
  HANDLE handle = open(OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
    if (beforeCreating != nullptr) beforeCreating();
    handle = open(CREATE_NEW);
    if (handle != INVALID_HANDLE_VALUE) {
      created = true;
    } else if (::GetLastError() == ERROR_FILE_EXISTS) {
      handle = open(OPEN_EXISTING);
    }
  }
  if (handle == INVALID_HANDLE_VALUE) return lastError(path);
  file.handle = valueOf(handle);
  return kFileOk;
}

int fileFacts(const File& file, FileFacts& facts) {
  facts = FileFacts{};
  const HANDLE handle = handleOf(file);
  ::SetLastError(ERROR_SUCCESS);
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS) return lastError();
  // A console, a printer port, NUL or a pipe: nothing to keep lines in.
  if (type != FILE_TYPE_DISK) return kFileOk;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return lastError();
  facts.identity.volume = info.dwVolumeSerialNumber;
  facts.identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regular = !facts.directory && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  facts.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (facts.regular) facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return kFileOk;
}

int truncateFile(const File& file, std::uint64_t length) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  if (!::SetFilePointerEx(handleOf(file), end, nullptr, FILE_BEGIN)) return lastError();
  if (!::SetEndOfFile(handleOf(file))) return lastError();
  return kFileOk;
}

int readFile(const File& file, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  const DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  DWORD n = 0;
  if (!::ReadFile(handleOf(file), buffer, wanted, &n, nullptr)) {
    const DWORD code = ::GetLastError();
    // The writing end of a pipe has closed: that is its end of data.
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return kFileOk;
    return fileErrorNumber(static_cast<long>(code));
  }
  got = n;
  return kFileOk;
}

// An OVERLAPPED offset on a handle opened for plain reading moves its file
// pointer too; it is put back where it was.
int readFileAt(const File& file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  const HANDLE handle = handleOf(file);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) return lastError();
  const DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  const BOOL ok = ::ReadFile(handle, buffer, wanted, &n, &at);
  const DWORD code = ok ? ERROR_SUCCESS : ::GetLastError();
  ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  if (!ok && code != ERROR_HANDLE_EOF) return fileErrorNumber(static_cast<long>(code));
  got = ok ? n : 0;
  return kFileOk;
}

int writeFile(const File& file, const char* bytes, std::size_t size, std::size_t& written) {
  written = 0;
  const DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  DWORD n = 0;
  const BOOL ok = ::WriteFile(handleOf(file), bytes, wanted, &n, nullptr);
  written = n;
  if (!ok) return lastError();
  return kFileOk;
}

int closeFile(File& file) {
  if (!file.isOpen()) return kFileOk;
  const HANDLE handle = handleOf(file);
  file.handle = -1;
  if (!::CloseHandle(handle)) return lastError();
  return kFileOk;
}

int removeFile(const std::string& path) {
  return ::DeleteFileW(widePath(path).c_str()) ? kFileOk : lastError();
}

int createNewFile(const std::string& path, File& file, bool& taken) {
  taken = false;
  const std::wstring wide = widePath(path);
  if (tooLong(wide)) return kFileErrorNameTooLong;
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
      taken = true;
      return kFileOk;
    }
    return errorFor(code, path);
  }
  file.handle = valueOf(handle);
  return kFileOk;
}

int renameReplacing(const std::string& from, const std::string& to) {
  const std::wstring wideTo = widePath(to);
  if (tooLong(wideTo)) return kFileErrorNameTooLong;
  if (::MoveFileExW(widePath(from).c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return kFileOk;
  }
  return lastError(to);
}

bool entryIsLink(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool pathsAreCp866() { return true; }

bool entryExists(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (tooLong(wide)) return true;  // its open tells why
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD code = ::GetLastError();
  return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
}

bool listDirectory(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  return listDirectory(directory, [&names](const std::string& name) { names.push_back(name); });
}

bool directoryStamp(const std::string& directory, DirectoryStamp& stamp) {
  const std::wstring name = directory.empty() ? std::wstring(L".") : widePath(directory);
  if (tooLong(name)) return false;
  const HANDLE handle = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL ok = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!ok) return false;
  stamp.identity.volume = info.dwVolumeSerialNumber;
  stamp.identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  stamp.modifiedSeconds = static_cast<std::int64_t>(ticks / 10000000u);
  stamp.modifiedNanoseconds = static_cast<std::int64_t>(ticks % 10000000u) * 100;
  return true;
}

bool listDirectory(const std::string& directory, const std::function<void(const std::string&)>& each) {
  std::wstring pattern = widePath(directory);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') {
    pattern += L'\\';
  }
  pattern += L'*';
  if (tooLong(pattern)) return false;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    std::string name;
    if (narrowName(found.cFileName, name)) each(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return true;
}

bool isDirectorySeparator(char c) { return c == '/' || c == '\\'; }

const char* nullDeviceName() { return "NUL"; }

char directorySeparator() { return '\\'; }

// The directory itself, opened for adding files (the right every run needs
// there anyway) and not shared for that: a second run's identical open
// meets a sharing violation (75), while listing the directory, reading its
// files and creating them go on as usual. Nothing is created, and the
// system closes the handle however the process ends.
namespace {

// The directory without its last separator ("C:\\" and "\\" keep theirs):
// a file named with one is refused as no valid name, not told as a file.
std::string withoutLastSeparator(const std::string& directory) {
  std::string bare = directory;
  while (bare.size() > 1 && isDirectorySeparator(bare.back()) && bare[bare.size() - 2] != ':') bare.pop_back();
  return bare;
}

// Why the directory cannot be used, from what the system knows of the
// entry: 0 when it is a directory.
int directoryEntryError(const std::string& bare, const std::wstring& name) {
  if (tooLong(name)) return kFileErrorNameTooLong;
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const int error = errorFor(::GetLastError(), bare);
    return error == kFileErrorNotFound ? kFileErrorPathNotFound : error;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return kFileErrorNotDirectory;  // a file
  return kFileOk;
}

}  // namespace

int directoryError(const std::string& directory) {
  const std::string bare = withoutLastSeparator(directory);
  return directoryEntryError(bare, bare.empty() ? std::wstring(L".") : widePath(bare));
}

int lockDirectory(const std::string& directory, DirectoryLock& lock, LockUse use) {
  if (lock.isHeld()) return kFileOk;
  const std::string bare = withoutLastSeparator(directory);
  const std::wstring name = bare.empty() ? std::wstring(L".") : widePath(bare);
  if (const int error = directoryEntryError(bare, name)) return error;
  // The writer opens it to add files, a reader to list it; neither shares
  // it with a writer, so that a writer keeps out both and a reader writers.
  const DWORD access = use == LockUse::kReader ? FILE_LIST_DIRECTORY : FILE_ADD_FILE;
  const HANDLE handle = ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_SHARING_VIOLATION) {
      lock.heldElsewhere = true;
      return kFileErrorAccessDenied;
    }
    const int error = errorFor(code, bare);
    return error == kFileErrorNotFound ? kFileErrorPathNotFound : error;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::CloseHandle(handle);  // a file where the directory should be
    return kFileErrorNotDirectory;
  }
  lock.handle = valueOf(handle);
  return kFileOk;
}

void unlockDirectory(DirectoryLock& lock) {
  if (!lock.isHeld()) return;
  ::CloseHandle(reinterpret_cast<HANDLE>(lock.handle));
  lock.handle = -1;
}

std::string temporaryDirectory() {
  wchar_t wide[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, wide);
  std::string directory;
  if (length == 0 || length > MAX_PATH || !narrowName(wide, directory)) return std::string();
  if (!isDirectorySeparator(directory.back())) directory += '\\';
  return directory;
}

int fileErrorNumber(long systemError) {
  switch (static_cast<DWORD>(systemError)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return kFileErrorNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kFileErrorPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_DRIVE_LOCKED:
      return kFileErrorAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kFileErrorInUse;
    case ERROR_INVALID_NAME:
      return kFileErrorInvalidName;
    case ERROR_FILENAME_EXCED_RANGE:
      return kFileErrorNameTooLong;
    case ERROR_DIRECTORY:
      return kFileErrorNotDirectory;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kFileErrorTooManyFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
    case kErrorDiskQuotaExceeded:
      return kFileErrorDiskFull;
    case ERROR_WRITE_PROTECT:
      return kFileErrorWriteProtected;
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_NOT_DOS_DISK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED:
      return kFileErrorDeviceFault;
    default:
      return kFileErrorOther;
  }
}

}  // namespace sys
