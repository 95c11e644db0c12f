// What only the POSIX side of the system files can be shown doing: a full
// device, device files, files over 4 GiB, the lock held across a fork, the
// temporary directory of the environment.
#include "textio/system/system_files.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(SystemFilesPosix, FullDiskIsErrorSixtyOne) {
  sys::File file;
  bool created = true;
  ASSERT_EQ(sys::openForWriting("/dev/full", file, created), sys::kFileOk);
  EXPECT_FALSE(created);
  std::size_t written = 99;
  EXPECT_EQ(sys::writeFile(file, "0 L X+1\r\n", 9, written), sys::kFileErrorDiskFull);
  EXPECT_EQ(written, 0u);
  sys::closeFile(file);
}

// A symbolic link is told apart from what it points at, a dangling one
// too; a plain file, a directory and a missing name are no links.
TEST(SystemFilesPosix, LinksAreToldApart) {
  char dir[] = "/tmp/tncsplit-links-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string at(dir);
  ASSERT_EQ(symlink("/dev/null", (at + "/device").c_str()), 0);
  ASSERT_EQ(symlink("nothing", (at + "/dangling").c_str()), 0);
  EXPECT_TRUE(sys::entryIsLink(at + "/device"));
  EXPECT_TRUE(sys::entryIsLink(at + "/dangling"));
  EXPECT_FALSE(sys::entryIsLink("/dev/null"));
  EXPECT_FALSE(sys::entryIsLink(at));
  EXPECT_FALSE(sys::entryIsLink(at + "/none"));
  unlink((at + "/device").c_str());
  unlink((at + "/dangling").c_str());
  rmdir(dir);
}

TEST(SystemFilesPosix, DeviceIsNoRegularFile) {
  sys::File file;
  ASSERT_EQ(sys::openForReading("/dev/null", file), sys::kFileOk);
  sys::FileFacts facts;
  ASSERT_EQ(sys::fileFacts(file, facts), sys::kFileOk);
  EXPECT_FALSE(facts.regular);
  EXPECT_FALSE(facts.directory);
  std::size_t got = 5;
  char buffer[4];
  EXPECT_EQ(sys::readFile(file, buffer, sizeof buffer, got), sys::kFileOk);
  EXPECT_EQ(got, 0u);
  sys::closeFile(file);
}

// Every build has 64-bit file offsets and times, 32-bit CPUs too: without
// them a source over 2 GiB does not open, a directory whose entries carry
// 64-bit positions is listed only in part, and times end in 2038.
TEST(SystemFilesPosix, OffsetsAndTimesHave64Bits) {
  EXPECT_EQ(sizeof(off_t), 8u);
#if defined(__GLIBC__) && (__GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 34))
  GTEST_SKIP() << "glibc before 2.34 has no 64-bit time on 32-bit CPUs";
#endif
  EXPECT_EQ(sizeof(time_t), 8u);
}

// A sparse file of 5 GiB and a few bytes: its size, a read past 4 GiB
// that leaves the position alone, and a cut there.
TEST(SystemFilesPosix, FileOverFourGiB) {
  char pattern[] = "/tmp/tncsplit-large-XXXXXX";
  const int made = mkstemp(pattern);
  ASSERT_GE(made, 0);
  close(made);
  const std::string path = pattern;
  const std::uint64_t hole = std::uint64_t{5} << 30;
  sys::File file;
  bool created = true;
  ASSERT_EQ(sys::openForWriting(path, file, created), sys::kFileOk);
  if (sys::truncateFile(file, hole) != sys::kFileOk) {
    sys::closeFile(file);
    unlink(pattern);
    GTEST_SKIP() << "the file system here takes no file of 5 GiB";
  }
  std::size_t written = 0;
  ASSERT_EQ(sys::writeFile(file, "END\r\n", 5, written), sys::kFileOk);
  ASSERT_EQ(written, 5u);
  sys::FileFacts facts;
  ASSERT_EQ(sys::fileFacts(file, facts), sys::kFileOk);
  EXPECT_EQ(facts.size, hole + 5);
  ASSERT_EQ(sys::closeFile(file), sys::kFileOk);

  ASSERT_EQ(sys::openForReading(path, file), sys::kFileOk);
  char bytes[8] = {};
  std::size_t got = 0;
  ASSERT_EQ(sys::readFileAt(file, hole, bytes, sizeof bytes, got), sys::kFileOk);
  EXPECT_EQ(std::string(bytes, got), "END\r\n");
  ASSERT_EQ(sys::readFile(file, bytes, 2, got), sys::kFileOk);
  EXPECT_EQ(std::string(bytes, got), std::string(2, '\0')) << "reading goes on from the start";
  sys::closeFile(file);

  ASSERT_EQ(sys::openForWriting(path, file, created), sys::kFileOk);
  ASSERT_EQ(sys::truncateFile(file, hole + 3), sys::kFileOk);
  ASSERT_EQ(sys::fileFacts(file, facts), sys::kFileOk);
  EXPECT_EQ(facts.size, hole + 3);
  sys::closeFile(file);
  unlink(pattern);
}

// The table for failures that real files here cannot be made to show.
TEST(SystemFilesPosix, ErrorNumbersOfErrno) {
  struct Case {
    long err;
    int expected;
  };
  const Case cases[] = {
      {ENOENT, 53},  {ENOTDIR, sys::kFileErrorNotDirectory}, {EACCES, 75}, {EPERM, 75}, {EISDIR, 75},
      {EMFILE, 67},  {ENFILE, 67}, {ENOSPC, 61}, {EDQUOT, 61}, {EFBIG, 61}, {EROFS, 70}, {EIO, 72},
      {EINVAL, 51},  {ENAMETOOLONG, sys::kFileErrorNameTooLong},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::fileErrorNumber(c.err), c.expected) << c.err;
}

// Another process meets the lock as another run would, and takes it once
// the holder has gone, however it went.
// $TMPDIR, else /tmp, always ending in a separator; the variable as it
// was is put back after.
TEST(SystemFilesPosix, TemporaryDirectoryIsTmpdirOrTmp) {
  const char* set = std::getenv("TMPDIR");
  const std::string kept = set != nullptr ? set : "";
  const struct {
    const char* tmpdir;  // nullptr: unset
    const char* directory;
  } cases[] = {{nullptr, "/tmp/"},
               {"", "/tmp/"},
               {"/var/scratch", "/var/scratch/"},
               {"/var/scratch/", "/var/scratch/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir == nullptr ? "unset" : c.tmpdir);
    if (c.tmpdir == nullptr) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", c.tmpdir, 1);
    }
    EXPECT_EQ(sys::temporaryDirectory(), c.directory);
  }
  if (set != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST(SystemFilesPosix, LockHoldsAgainstAnotherProcess) {
  char pattern[] = "/tmp/tncsplit-lock-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string directory = pattern;
  auto childLocks = [&directory] {
    const pid_t child = fork();
    if (child == 0) {
      sys::DirectoryLock lock;
      _exit(sys::lockDirectory(directory, lock));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  sys::DirectoryLock lock;
  ASSERT_EQ(sys::lockDirectory(directory, lock), sys::kFileOk);
  EXPECT_EQ(childLocks(), sys::kFileErrorAccessDenied);
  sys::unlockDirectory(lock);
  EXPECT_EQ(childLocks(), sys::kFileOk);

  // A holder killed outright lets go all the same.
  const pid_t holder = fork();
  if (holder == 0) {
    sys::DirectoryLock held;
    // A probe of the loop below may hold it for a moment.
    while (sys::lockDirectory(directory, held) != sys::kFileOk) usleep(1000);
    pause();
    _exit(0);
  }
  for (int i = 0; i < 500 && childLocks() == sys::kFileOk; ++i) usleep(2000);
  EXPECT_EQ(childLocks(), sys::kFileErrorAccessDenied);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(childLocks(), sys::kFileOk);
  rmdir(pattern);
}

}  // namespace
