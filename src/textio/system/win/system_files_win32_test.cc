// The Windows side of the system files: wide names from code page 866, the
// read-only attribute, devices, the lock held against a second process,
// and the error numbers of the failure codes Wine cannot be made to show.
#include "textio/system/system_files.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class SystemFilesWin32 : public ::testing::Test {
 protected:
  SystemFilesWin32() {
    old_ = fs::current_path();
    const std::string unique = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("tncsplit-win32-" + unique);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  ~SystemFilesWin32() override {
    fs::current_path(old_);
    std::error_code ignored;
    // Stopped, not thrown, by a path the iterator cannot take.
    for (fs::recursive_directory_iterator it(dir_, ignored), end; !ignored && it != end; it.increment(ignored)) {
      ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
  fs::path old_;
};

// "Прог.H" typed in code page 866 is the file of that name in UTF-16.
TEST_F(SystemFilesWin32, NamesAreCodePage866) {
  const std::string typed = "\x8f\xe0\xae\xa3.H";
  sys::File file;
  bool created = false;
  ASSERT_EQ(sys::openForWriting(typed, file, created), sys::kFileOk);
  std::size_t written = 0;
  ASSERT_EQ(sys::writeFile(file, "1\r\n", 3, written), sys::kFileOk);
  sys::closeFile(file);
  EXPECT_TRUE(fs::exists(fs::path(L"\x41f\x440\x43e\x433.H")));

  // A name outside code page 866 is not listed: it could not be typed.
  std::ofstream(fs::path(L"\x3b1\x3b2.TXT"), std::ios::binary) << "x";
  std::vector<std::string> names;
  ASSERT_TRUE(sys::listDirectory("", names));
  EXPECT_EQ(names, std::vector<std::string>{typed});
  // Both separators name directories.
  fs::create_directory("SUB");
  std::ofstream("SUB/IN.H", std::ios::binary) << "x";
  EXPECT_TRUE(sys::entryExists("SUB\\IN.H"));
  ASSERT_EQ(sys::openForReading("SUB\\IN.H", file), sys::kFileOk);
  sys::closeFile(file);
  EXPECT_TRUE(sys::isDirectorySeparator('\\'));
}

// Windows refuses to open a read-only file for writing. Wine run by root
// lets the open through, as Linux does for root: then the attribute shows
// in the facts, for the line files to refuse the file all the same.
TEST_F(SystemFilesWin32, ReadOnlyAttributeIsRefusedOrToldApart) {
  std::ofstream("TNC_____.1--", std::ios::binary) << "old\r\n";
  ASSERT_TRUE(::SetFileAttributesW(L"TNC_____.1--", FILE_ATTRIBUTE_READONLY));
  sys::File file;
  bool created = false;
  const int error = sys::openForWriting("TNC_____.1--", file, created);
  if (error == sys::kFileOk) {
    sys::FileFacts facts;
    ASSERT_EQ(sys::fileFacts(file, facts), sys::kFileOk);
    EXPECT_TRUE(facts.readOnly);
    sys::closeFile(file);
  } else {
    EXPECT_EQ(error, sys::kFileErrorAccessDenied);
    EXPECT_FALSE(file.isOpen());
  }
  std::ifstream in("TNC_____.1--", std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old\r\n");
}

// NUL opens like a file but holds no lines.
TEST_F(SystemFilesWin32, DeviceIsNoRegularFile) {
  sys::File file;
  ASSERT_EQ(sys::openForReading("NUL", file), sys::kFileOk);
  sys::FileFacts facts;
  ASSERT_EQ(sys::fileFacts(file, facts), sys::kFileOk);
  EXPECT_FALSE(facts.regular);
  sys::closeFile(file);
}

// What Windows refuses, each told by its cause: characters no Windows name
// holds, the "?" among them (also what a character code page 866 lacks
// becomes), a directory as the file to read, a file another program holds
// open, a file where a directory should be, a name longer than Windows
// takes.
TEST_F(SystemFilesWin32, RefusalsHaveTheirCauses) {
  fs::create_directory("SUB");
  std::ofstream("FILE", std::ios::binary) << "x";
  std::ofstream("HELD.H", std::ios::binary) << "x";
  const HANDLE held = ::CreateFileW(L"HELD.H", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  struct Case {
    const char* name;
    bool writing;
    std::string path;
    int expected;
  };
  const Case cases[] = {
      {"wildcard", false, "*.H", sys::kFileErrorInvalidName},
      {"less-than", false, "a<b.h", sys::kFileErrorInvalidName},
      {"bar, writing", true, "a|b.h", sys::kFileErrorInvalidName},
      {"question mark", false, "\x8f?.H", sys::kFileErrorInvalidName},
      {"a directory", false, "SUB", sys::kFileErrorNotRegular},
      {"held by another program", true, "HELD.H", sys::kFileErrorInUse},
      {"held, reading", false, "HELD.H", sys::kFileErrorInUse},
      {"a file as directory", true, "FILE\\TNC_____.1--", sys::kFileErrorNotDirectory},
      {"a file as directory, reading", false, "FILE/PROG.H", sys::kFileErrorNotDirectory},
      {"missing directory", true, "NODIR\\TNC_____.1--", sys::kFileErrorPathNotFound},
      {"too long", true, "SUB\\" + std::string(300, 'L'), sys::kFileErrorNameTooLong},
      {"a name of 256", false, std::string(252, 'n') + ".H.H", sys::kFileErrorNameTooLong},
      {"long, in a missing directory", false, std::string(200, 'a') + "\\" + std::string(200, 'b') + "\\PROG.H",
       sys::kFileErrorPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys::File file;
    bool created = false;
    const int error = c.writing ? sys::openForWriting(c.path, file, created) : sys::openForReading(c.path, file);
    EXPECT_EQ(error, c.expected);
    EXPECT_FALSE(file.isOpen());
  }
  ::CloseHandle(held);
  sys::DirectoryLock lock;
  EXPECT_EQ(sys::lockDirectory("FILE", lock), sys::kFileErrorNotDirectory);
  EXPECT_EQ(sys::lockDirectory(std::string(300, 'D'), lock), sys::kFileErrorNameTooLong);
  EXPECT_FALSE(lock.isHeld());
  EXPECT_EQ(sys::directorySeparator(), '\\');
}

// A path far beyond MAX_PATH, below a directory of the same length: every
// file function of the seam works there, and so does the \\?\ form given
// as it is.
TEST_F(SystemFilesWin32, LongPathsWork) {
  const std::string deep = std::string(200, 'D') + "\\" + std::string(200, 'E');
  const std::wstring outer = L"\\\\?\\" + (dir_ / std::string(200, 'D')).wstring();
  const std::wstring inner = outer + L"\\" + std::wstring(200, L'E');
  ASSERT_TRUE(::CreateDirectoryW(outer.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(inner.c_str(), nullptr));
  const std::string part = deep + "\\TNC_____.1--";
  sys::File file;
  bool created = false;
  ASSERT_EQ(sys::openForWriting(part + ".tmp", file, created), sys::kFileOk);
  EXPECT_TRUE(created);
  std::size_t written = 0;
  ASSERT_EQ(sys::writeFile(file, "0 BEGIN PGM 1 MM\r\n", 18, written), sys::kFileOk);
  ASSERT_EQ(sys::closeFile(file), sys::kFileOk);
  ASSERT_EQ(sys::renameReplacing(part + ".tmp", part), sys::kFileOk);
  EXPECT_TRUE(sys::entryExists(part));
  std::vector<std::string> names;
  ASSERT_TRUE(sys::listDirectory(deep, names));
  EXPECT_EQ(names, std::vector<std::string>{"TNC_____.1--"});
  sys::DirectoryStamp stamp;
  EXPECT_TRUE(sys::directoryStamp(deep, stamp));
  EXPECT_EQ(sys::directoryError(deep), sys::kFileOk);
  sys::DirectoryLock lock;
  EXPECT_EQ(sys::lockDirectory(deep, lock), sys::kFileOk);
  sys::unlockDirectory(lock);

  const std::string extended = "\\\\?\\" + dir_.string() + "\\" + part;
  ASSERT_EQ(sys::openForReading(extended, file), sys::kFileOk);
  char read[32];
  std::size_t got = 0;
  ASSERT_EQ(sys::readFile(file, read, sizeof read, got), sys::kFileOk);
  EXPECT_EQ(std::string(read, got), "0 BEGIN PGM 1 MM\r\n");
  sys::closeFile(file);
  EXPECT_EQ(sys::removeFile(part), sys::kFileOk);
  EXPECT_FALSE(sys::entryExists(part));
  EXPECT_TRUE(::RemoveDirectoryW(inner.c_str()));
  EXPECT_TRUE(::RemoveDirectoryW(outer.c_str()));
}

// The second process: run by the test below with TNCSPLIT_LOCK_PROBE set to
// a directory, it fails unless that directory's lock is refused to it.
TEST(SystemFilesWin32Probe, LockIsRefused) {
  const char* directory = std::getenv("TNCSPLIT_LOCK_PROBE");
  if (directory == nullptr) GTEST_SKIP() << "runs only as the second process of LockHoldsAgainstAnotherProcess";
  sys::DirectoryLock lock;
  EXPECT_EQ(sys::lockDirectory(directory, lock), sys::kFileErrorAccessDenied);
}

TEST_F(SystemFilesWin32, LockHoldsAgainstAnotherProcess) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  auto probe = [&self](const std::string& directory) {
    ::SetEnvironmentVariableA("TNCSPLIT_LOCK_PROBE", directory.c_str());
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=SystemFilesWin32Probe.LockIsRefused";
    // Its report would only confuse this one's: it goes to NUL.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    DWORD status = 99;
    if (::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &process)) {
      ::WaitForSingleObject(process.hProcess, 60000);
      ::GetExitCodeProcess(process.hProcess, &status);
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(nul);
    ::SetEnvironmentVariableA("TNCSPLIT_LOCK_PROBE", nullptr);
    return status;
  };
  sys::DirectoryLock lock;
  ASSERT_EQ(sys::lockDirectory(dir_.string(), lock), sys::kFileOk);
  EXPECT_EQ(probe(dir_.string()), 0u) << "the other process got the lock";
  sys::unlockDirectory(lock);
  EXPECT_NE(probe(dir_.string()), 0u) << "the other process was refused a free directory";
}

// What GetTempPathW gives: a directory that is there, ending in a
// separator, so that a name can be put after it.
TEST(SystemFilesWin32Temporary, TemporaryDirectoryIsThereWithItsSeparator) {
  const std::string directory = sys::temporaryDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_TRUE(sys::isDirectorySeparator(directory.back())) << directory;
  EXPECT_EQ(sys::directoryError(directory), sys::kFileOk) << directory;
}

// The failure codes Wine cannot be made to give through real files.
TEST(SystemFilesWin32Errors, FailureCodesHaveTheirNumbers) {
  struct Case {
    DWORD code;
    int expected;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 53},      {ERROR_INVALID_DRIVE, 53},      {ERROR_PATH_NOT_FOUND, 76},
      {ERROR_BAD_NETPATH, 76},         {ERROR_ACCESS_DENIED, 75},
      {ERROR_SHARING_VIOLATION, sys::kFileErrorInUse},               {ERROR_LOCK_VIOLATION, sys::kFileErrorInUse},
      {ERROR_TOO_MANY_OPEN_FILES, 67}, {ERROR_DISK_FULL, 61},          {ERROR_HANDLE_DISK_FULL, 61},
      {ERROR_WRITE_PROTECT, 70},       {ERROR_NOT_READY, 72},          {ERROR_CRC, 72},
      {ERROR_SECTOR_NOT_FOUND, 72},    {ERROR_GEN_FAILURE, 72},        {ERROR_IO_DEVICE, 72},
      {ERROR_INVALID_NAME, sys::kFileErrorInvalidName},              {ERROR_INVALID_PARAMETER, 51},
      {ERROR_FILENAME_EXCED_RANGE, sys::kFileErrorNameTooLong},      {ERROR_DIRECTORY, sys::kFileErrorNotDirectory},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::fileErrorNumber(static_cast<long>(c.code)), c.expected) << c.code;
}

}  // namespace
