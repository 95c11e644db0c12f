// The system files through real files in a scratch directory: the same
// tests on every system, so that the line files above them can count on
// the same answers.
#include "textio/system/system_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh directory, the current one while the test runs.
class SystemFiles : public ::testing::Test {
 protected:
  SystemFiles() {
    old_ = fs::current_path();
    const std::string unique = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("tncsplit-sysfiles-" + unique);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  ~SystemFiles() override {
    fs::current_path(old_);
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::vector<std::string> listed(const std::string& directory) {
    std::vector<std::string> names;
    EXPECT_TRUE(sys::listDirectory(directory, names));
    std::sort(names.begin(), names.end());
    return names;
  }

  // Writes through the seam, all of it in one call.
  static void writeAll(const sys::File& file, const std::string& bytes) {
    std::size_t written = 0;
    ASSERT_EQ(sys::writeFile(file, bytes.data(), bytes.size(), written), sys::kFileOk);
    ASSERT_EQ(written, bytes.size());
  }
  static std::string readAll(const sys::File& file) {
    std::string out;
    char buffer[7];  // small, so that several reads are needed
    for (;;) {
      std::size_t got = 0;
      EXPECT_EQ(sys::readFile(file, buffer, sizeof buffer, got), sys::kFileOk);
      if (got == 0) return out;
      out.append(buffer, got);
    }
  }

  fs::path dir_;
  fs::path old_;
};

TEST_F(SystemFiles, WrittenBytesReadBackUnchanged) {
  sys::File out;
  bool created = false;
  ASSERT_EQ(sys::openForWriting("DATA.TXT", out, created), sys::kFileOk);
  EXPECT_TRUE(created);
  const std::string bytes = std::string("A\r\nB\x1a\0\xff\x8f", 9) + "\r\n";
  writeAll(out, bytes);
  // Each write is in the file at once: no buffer stands between.
  EXPECT_EQ(contents("DATA.TXT"), bytes);
  EXPECT_EQ(sys::closeFile(out), sys::kFileOk);
  EXPECT_FALSE(out.isOpen());

  sys::File in;
  ASSERT_EQ(sys::openForReading("DATA.TXT", in), sys::kFileOk);
  EXPECT_EQ(readAll(in), bytes);
  EXPECT_EQ(sys::closeFile(in), sys::kFileOk);
  EXPECT_EQ(sys::closeFile(in), sys::kFileOk);  // closed already: no error
}

TEST_F(SystemFiles, ExistingFileKeepsItsBytesUntilTruncated) {
  put("OLD.TXT", "old contents\r\n");
  sys::File out;
  bool created = true;
  ASSERT_EQ(sys::openForWriting("OLD.TXT", out, created), sys::kFileOk);
  EXPECT_FALSE(created);
  EXPECT_EQ(contents("OLD.TXT"), "old contents\r\n");

  // Cut back to a length, and the next write goes right there: no hole.
  ASSERT_EQ(sys::truncateFile(out, 4), sys::kFileOk);
  EXPECT_EQ(contents("OLD.TXT"), "old ");
  writeAll(out, "news\r\n");
  EXPECT_EQ(contents("OLD.TXT"), "old news\r\n");
  ASSERT_EQ(sys::truncateFile(out, 0), sys::kFileOk);
  writeAll(out, "X\r\n");
  EXPECT_EQ(contents("OLD.TXT"), "X\r\n");
  sys::closeFile(out);
}

TEST_F(SystemFiles, FailedOpensHaveTheirNumbers) {
  fs::create_directory("SUB");
  put("SUB/THERE.TXT", "x");
  struct Case {
    const char* name;
    bool writing;
    const char* path;
    int expected;
  };
  const Case cases[] = {
      {"missing file", false, "NONE.TXT", sys::kFileErrorNotFound},
      {"missing file in a directory", false, "SUB/NONE.TXT", sys::kFileErrorNotFound},
      {"missing directory", false, "NODIR/NONE.TXT", sys::kFileErrorPathNotFound},
      {"missing directory, writing", true, "NODIR/NEW.TXT", sys::kFileErrorPathNotFound},
      {"a directory, writing", true, "SUB", sys::kFileErrorAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys::File file;
    bool created = false;
    const int error = c.writing ? sys::openForWriting(c.path, file, created) : sys::openForReading(c.path, file);
    EXPECT_EQ(error, c.expected);
    EXPECT_FALSE(file.isOpen());
  }
  EXPECT_FALSE(fs::exists("NODIR"));
}

// Linux opens a directory for reading and tells what it is; Windows refuses
// the open, as no regular file. Either way the line files never take it for
// a source.
TEST_F(SystemFiles, DirectoryIsNoFileToRead) {
  fs::create_directory("SUB");
  sys::File file;
  const int error = sys::openForReading("SUB", file);
  if (error == sys::kFileOk) {
    sys::FileFacts facts;
    ASSERT_EQ(sys::fileFacts(file, facts), sys::kFileOk);
    EXPECT_TRUE(facts.directory);
    EXPECT_FALSE(facts.regular);
    sys::closeFile(file);
  } else {
    EXPECT_EQ(error, sys::kFileErrorNotRegular);
  }
}

// Marked read-only, a file is either refused for writing (Windows, and
// Linux for an ordinary user) or, where the system lets the writer through
// (root on Linux), shows as read-only; its bytes stay as they were.
TEST_F(SystemFiles, ReadOnlyFileIsRefusedOrToldApart) {
  put("RO.TXT", "keep me\r\n");
  fs::permissions("RO.TXT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  sys::File file;
  bool created = false;
  const int error = sys::openForWriting("RO.TXT", file, created);
  if (error == sys::kFileOk) {
    sys::FileFacts facts;
    ASSERT_EQ(sys::fileFacts(file, facts), sys::kFileOk);
    EXPECT_TRUE(facts.readOnly);
    EXPECT_FALSE(created);
    sys::closeFile(file);
  } else {
    EXPECT_EQ(error, sys::kFileErrorAccessDenied);
  }
  EXPECT_EQ(contents("RO.TXT"), "keep me\r\n");

  // Read-only does not stop reading, and the facts tell it there too.
  ASSERT_EQ(sys::openForReading("RO.TXT", file), sys::kFileOk);
  sys::FileFacts facts;
  ASSERT_EQ(sys::fileFacts(file, facts), sys::kFileOk);
  EXPECT_TRUE(facts.readOnly);
  EXPECT_TRUE(facts.regular);
  sys::closeFile(file);
}

// The same-file guard: the file being read, opened for writing under
// another name (here a hard link), must open (so that the guard can look)
// and show the same identity; another file shows another one.
TEST_F(SystemFiles, IdentityFindsTheSameFileUnderAnyName) {
  put("SOURCE.H", "1 L X+1\r\n");
  put("OTHER.H", "1 L X+1\r\n");
  std::error_code linkError;
  fs::create_hard_link("SOURCE.H", "TNC_____.1--", linkError);
  if (linkError) GTEST_SKIP() << "no hard links on this file system: " << linkError.message();

  sys::File source;
  ASSERT_EQ(sys::openForReading("SOURCE.H", source), sys::kFileOk);
  sys::File part;
  bool created = true;
  ASSERT_EQ(sys::openForWriting("TNC_____.1--", part, created), sys::kFileOk);
  EXPECT_FALSE(created);
  sys::File other;
  ASSERT_EQ(sys::openForReading("OTHER.H", other), sys::kFileOk);

  sys::FileFacts sourceFacts, partFacts, otherFacts;
  ASSERT_EQ(sys::fileFacts(source, sourceFacts), sys::kFileOk);
  ASSERT_EQ(sys::fileFacts(part, partFacts), sys::kFileOk);
  ASSERT_EQ(sys::fileFacts(other, otherFacts), sys::kFileOk);
  EXPECT_EQ(sourceFacts.identity, partFacts.identity);
  EXPECT_NE(sourceFacts.identity, otherFacts.identity);
  EXPECT_FALSE(sourceFacts.readOnly);
  sys::closeFile(source);
  sys::closeFile(part);
  sys::closeFile(other);
  EXPECT_EQ(contents("SOURCE.H"), "1 L X+1\r\n");
}

TEST_F(SystemFiles, EntriesAndListing) {
  fs::create_directory("SUB");
  put("SUB/prog.h", "x");
  put("A.TXT", "y");
  // A code page 866 name ("Прог.H") is stored and listed as the same bytes.
  const std::string cyrillic = "\x8f\xe0\xae\xa3.H";
  sys::File file;
  bool created = false;
  ASSERT_EQ(sys::openForWriting(cyrillic, file, created), sys::kFileOk);
  sys::closeFile(file);

  EXPECT_EQ(listed(""), (std::vector<std::string>{"A.TXT", "SUB", cyrillic}));
  EXPECT_EQ(listed("SUB"), std::vector<std::string>{"prog.h"});
  EXPECT_EQ(listed("SUB/"), std::vector<std::string>{"prog.h"});
  std::vector<std::string> names{"stale"};
  EXPECT_FALSE(sys::listDirectory("NODIR", names));

  struct Case {
    const char* path;
    bool there;
  };
  const Case cases[] = {
      {"A.TXT", true}, {"SUB", true}, {"SUB/prog.h", true}, {"NONE", false}, {"NODIR/NONE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::entryExists(c.path), c.there) << c.path;
  EXPECT_TRUE(sys::entryExists(cyrillic));
  EXPECT_TRUE(sys::isDirectorySeparator('/'));
  EXPECT_FALSE(sys::isDirectorySeparator('.'));
}

// A file written whole under its name: created only where no entry is,
// then put in place of the old file in one step, leaving nothing else.
TEST_F(SystemFiles, NewFileTakesTheOldOnesNameWhole) {
  put("PIC.SVG", "old picture");
  sys::File file;
  bool taken = true;
  ASSERT_EQ(sys::createNewFile("pic.tmp", file, taken), sys::kFileOk);
  EXPECT_FALSE(taken);
  ASSERT_TRUE(file.isOpen());
  writeAll(file, "new picture");
  EXPECT_EQ(sys::closeFile(file), sys::kFileOk);
  // An entry of the name, a file or a directory, is never opened.
  fs::create_directory("DIR");
  for (const char* there : {"pic.tmp", "DIR"}) {
    sys::File again;
    taken = false;
    EXPECT_EQ(sys::createNewFile(there, again, taken), sys::kFileOk) << there;
    EXPECT_TRUE(taken) << there;
    EXPECT_FALSE(again.isOpen()) << there;
  }
  EXPECT_EQ(contents("pic.tmp"), "new picture");
  EXPECT_EQ(sys::createNewFile("NODIR/pic.tmp", file, taken), sys::kFileErrorPathNotFound);

  EXPECT_EQ(sys::renameReplacing("pic.tmp", "PIC.SVG"), sys::kFileOk);
  EXPECT_EQ(contents("PIC.SVG"), "new picture");
  EXPECT_EQ(listed(""), (std::vector<std::string>{"DIR", "PIC.SVG"}));
  // Onto a name that is not there yet, too; from a missing file, 53.
  EXPECT_EQ(sys::renameReplacing("PIC.SVG", "OTHER.SVG"), sys::kFileOk);
  EXPECT_EQ(listed(""), (std::vector<std::string>{"DIR", "OTHER.SVG"}));
  EXPECT_EQ(sys::renameReplacing("NONE", "OTHER.SVG"), sys::kFileErrorNotFound);
  EXPECT_EQ(contents("OTHER.SVG"), "new picture");
}

// One run per directory: a second lock of the same directory, under
// another spelling of its name too, is refused until the first is let go,
// and the lock leaves nothing in the directory.
TEST_F(SystemFiles, DirectoryLockIsHeldOnceAndLeavesNothing) {
  fs::create_directory("SUB");
  sys::DirectoryLock first;
  ASSERT_EQ(sys::lockDirectory("", first), sys::kFileOk);
  EXPECT_TRUE(first.isHeld());
  EXPECT_EQ(listed(""), std::vector<std::string>{"SUB"});

  sys::DirectoryLock second;
  EXPECT_EQ(sys::lockDirectory("", second), sys::kFileErrorAccessDenied);
  EXPECT_EQ(sys::lockDirectory(dir_.string(), second), sys::kFileErrorAccessDenied);
  EXPECT_FALSE(second.isHeld());

  // Other directories are free, and files come and go under the lock.
  sys::DirectoryLock sub;
  EXPECT_EQ(sys::lockDirectory("SUB", sub), sys::kFileOk);
  sys::unlockDirectory(sub);
  sys::File part;
  bool created = false;
  ASSERT_EQ(sys::openForWriting("TNC_____.1--", part, created), sys::kFileOk);
  writeAll(part, "0 BEGIN PGM 1 MM\r\n");
  sys::closeFile(part);
  EXPECT_EQ(listed(""), (std::vector<std::string>{"SUB", "TNC_____.1--"}));

  sys::unlockDirectory(first);
  EXPECT_FALSE(first.isHeld());
  EXPECT_EQ(sys::lockDirectory("", second), sys::kFileOk);
  sys::unlockDirectory(second);
  sys::unlockDirectory(second);  // let go already: nothing happens
  EXPECT_EQ(listed(""), (std::vector<std::string>{"SUB", "TNC_____.1--"}));
}

}  // namespace
