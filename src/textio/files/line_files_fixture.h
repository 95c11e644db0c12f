// The line files' test fixture: a fresh temporary directory of real files,
// shared by the tests of the line files on every system and on POSIX.
#ifndef TNCSPLIT_TEXTIO_FILES_LINE_FILES_FIXTURE_H_
#define TNCSPLIT_TEXTIO_FILES_LINE_FILES_FIXTURE_H_

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "textio/files/line_files.h"
#include "textio/run_error.h"

namespace line_files_fixture {

namespace fs = std::filesystem;

// The error a call raises, {0, 0} when it raises none.
inline RunError errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunError& error) {
    return error;
  }
  return RunError{0, 0};
}

class LineFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto unique = std::to_string(std::random_device{}()) + "-" +
                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const fs::path dir = fs::temp_directory_path() / ("linefiles" + unique);
    ASSERT_TRUE(fs::create_directory(dir));
    // Forward slashes on every system: the names are built as dir_ + "/" + name.
    dir_ = dir.generic_string();
  }
  void TearDown() override {
    closeAllFiles();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  void put(const std::string& name, const std::string& bytes) const {
    const std::string path = at(name);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.good()) << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out.good()) << path;
  }

  std::string contents(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    if (!in) return "(missing)";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Every line of the file as a loop that reads until atEnd delivers them,
  // and the error that ends the loop: 62 from the readLine after atEnd, or
  // whatever readLine raised on the way.
  std::pair<std::vector<std::string>, RunError> readAll(const std::string& name) {
    std::vector<std::string> lines;
    RunError error{0, 0};
    openForInput(1, at(name));
    try {
      while (!atEnd(1)) lines.push_back(readLine(1));
      readLine(1);
    } catch (const RunError& raised) {
      error = raised;
    }
    closeFile(1);
    return {lines, error};
  }

  std::vector<std::string> entries(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(at(sub))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

}  // namespace line_files_fixture

#endif  // TNCSPLIT_TEXTIO_FILES_LINE_FILES_FIXTURE_H_
