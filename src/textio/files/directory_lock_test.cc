#include "textio/files/directory_lock.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "textio/run_error.h"

namespace {

namespace fs = std::filesystem;

RunError errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunError& error) {
    return error;
  }
  return RunError{0, 0};
}

class DirectoryLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path dir = fs::temp_directory_path() / ("dirlock" + std::to_string(now));
    ASSERT_TRUE(fs::create_directory(dir));
    dir_ = dir.string();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string dir_;
};

// Two holders of one directory (two runs) exclude each other; the lock
// leaves nothing in the directory and comes free with its holder.
TEST_F(DirectoryLockTest, OneHolderAtATimeAndNoFileLeftBehind) {
  {
    DirectoryLock first;
    first.take(dir_, 120);
    EXPECT_TRUE(first.held());
    first.take(dir_, 120);  // taken again by its holder: nothing happens
    DirectoryLock second;
    const RunError refused = errorOf([&] { second.take(dir_, 120); });
    EXPECT_EQ(refused.number, 75);
    EXPECT_EQ(refused.place, 120);
    ASSERT_NE(refused.words, nullptr);
    EXPECT_STREQ(refused.words, "another run is writing part files in this directory");
    EXPECT_FALSE(second.held());
    // Another directory is not affected.
    const std::string other = dir_ + "/other";
    ASSERT_TRUE(fs::create_directory(other));
    DirectoryLock elsewhere;
    EXPECT_EQ(errorOf([&] { elsewhere.take(other, 120); }).number, 0);
    elsewhere.release();  // Windows removes no directory that is held open
    fs::remove(other);
    EXPECT_TRUE(fs::is_empty(dir_));
  }
  DirectoryLock after;
  EXPECT_EQ(errorOf([&] { after.take(dir_, 120); }).number, 0);
  after.release();
  EXPECT_FALSE(after.held());
  DirectoryLock again;
  EXPECT_EQ(errorOf([&] { again.take(dir_, 120); }).number, 0);
}

// Readers (checks of the part files) share the lock with each other; a
// writer keeps them out and they keep out a writer, each with its words.
TEST_F(DirectoryLockTest, ReadersShareItAndExcludeAWriter) {
  {
    DirectoryLock firstReader;
    firstReader.takeAsReader(dir_, 170);
    EXPECT_TRUE(firstReader.held());
    DirectoryLock secondReader;
    EXPECT_EQ(errorOf([&] { secondReader.takeAsReader(dir_, 170); }).number, 0);
    DirectoryLock writer;
    const RunError refused = errorOf([&] { writer.take(dir_, 120); });
    EXPECT_EQ(refused.number, 75);
    EXPECT_STREQ(refused.words, "another run is writing part files in this directory");
    EXPECT_TRUE(writer.heldByAnotherRun());
  }
  DirectoryLock writer;
  writer.take(dir_, 120);
  DirectoryLock reader;
  const RunError refused = errorOf([&] { reader.takeAsReader(dir_, 170); });
  EXPECT_EQ(refused.number, 75);
  EXPECT_EQ(refused.place, 170);
  EXPECT_STREQ(refused.words, "a split is writing part files in this directory");
  EXPECT_FALSE(reader.held());
  writer.release();
  EXPECT_EQ(errorOf([&] { reader.takeAsReader(dir_, 170); }).number, 0);
  reader.release();
}

TEST_F(DirectoryLockTest, DirectoryThatCannotBeLockedHasItsNumber) {
  const std::string file = dir_ + "/plain";
  struct Case {
    std::string directory;
    int number;
    const char* words;  // null: the number's own words say it
  };
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  const Case cases[] = {
      {dir_ + "/missing", 76, nullptr},
      {dir_ + "/missing/deeper", 76, nullptr},
      {file, 76, "not a directory"},  // a file where the directory should be
      {file + "/deeper", 76, "not a directory"},
      {dir_ + "/" + std::string(300, 'd'), 64, "file name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    DirectoryLock lock;
    const RunError error = errorOf([&] { lock.take(c.directory, 120); });
    EXPECT_EQ(error.number, c.number);
    EXPECT_STREQ(error.words, c.words);
    EXPECT_FALSE(lock.held());
  }
}

}  // namespace
