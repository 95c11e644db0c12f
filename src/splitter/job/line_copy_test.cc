// The copy of a line against the rules of the line written out plainly:
// the part file and the captures a boundary reads, whether the part file
// is written line by line or in blocks.
#include "splitter/job/line_copy.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "splitter/job/axis_words.h"
#include "textio/files/line_files.h"

namespace {

namespace fs = std::filesystem;

class LineCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto unique = std::to_string(std::random_device{}()) + "-" +
                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    dir_ = (fs::temp_directory_path() / ("linecopy" + unique)).generic_string();
    ASSERT_TRUE(fs::create_directory(dir_));
  }
  void TearDown() override {
    closeAllFiles();
    setLineWriting(LineWriting::kEachLine);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
};

// A line of a milling program with every shape the captures and the
// renumbering treat apart: letters with and without values, values of more
// than nine characters, letters at the line's end, no letters at all,
// program calls, no or many leading digits, long lines.
std::string millingLine(std::mt19937& rng, std::size_t number) {
  std::string line;
  const unsigned shape = rng() % 100;
  if (shape != 0) line = std::to_string(shape < 5 ? number * 1000 : number);  // up to 10 digits
  const auto value = [&] {
    static const char* const values[] = {"+12.5", "-0.001", "+100", "", " ", "+1234567.890",
                                         ",5", "/", "-"};
    return std::string(values[rng() % 9]);
  };
  if (shape < 8) return line + " CALL PGM " + std::to_string(rng() % 900);
  if (shape < 12) return line + " BEGIN PGM 4711 MM";
  if (shape < 16) return line + " CYCL DEF 1.0 PECKING";
  line += rng() % 4 == 0 ? " LP" : " L";
  for (const char* letter : {"X", "Y", "Z"}) {
    if (rng() % 3 != 0) line += std::string(" ") + letter + value();
  }
  if (rng() % 6 == 0) line += " X" + value();  // a second X: the first decides
  if (shape < 20) line += " ; " + std::string(40 + rng() % 160, 'c');
  if (shape < 24) line += " Z";  // the letter last
  if (shape >= 24 && shape < 30) line += " R0 F MAX M3";
  return line.substr(0, 255);
}

// The rules of a copied line, written out plainly: the first "PGM" gives
// the program number (up to seven digits, four characters after its "P"),
// the first X, Y and Z each decide their axis (a run of at most nine value
// characters, or none, which zeroes the register), and the line loses its
// leading digits (at most seven) and the character after them.
struct CopyModel {
  std::string programNumberText;
  std::string axisText[kAxisCount];
  bool axisZeroed[kAxisCount] = {false, false, false};

  std::string copy(const std::string& line, long number) {
    const std::size_t marker = line.find("PGM");
    if (marker != std::string::npos) {
      std::size_t at = std::min(marker + 4, line.size()), end = at;
      while (end < line.size() && end - at < 7 && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
      programNumberText = line.substr(at, end - at);
    }
    for (int axis = 0; axis < kAxisCount; ++axis) {
      const std::size_t letter = line.find(static_cast<char>('X' + axis));
      if (letter == std::string::npos) continue;
      std::size_t end = letter + 1;
      while (end < line.size() && end - letter <= 9 && line[end] >= '+' && line[end] <= '9') ++end;
      axisZeroed[axis] = end == letter + 1;
      if (!axisZeroed[axis]) axisText[axis] = line.substr(letter + 1, end - letter - 1);
    }
    std::size_t digits = 0;
    while (digits < 7 && digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    const std::string rest = digits + 1 < line.size() ? line.substr(digits + 1) : "";
    return std::to_string(number) + " " + rest + "\r\n";
  }
};

TEST_F(LineCopy, CopiedLinesFollowTheRulesOfTheLine) {
  std::mt19937 rng(4711);
  for (const bool blocks : {false, true}) {
    SCOPED_TRACE(blocks ? "blocks" : "each line");
    std::string bytes;
    std::vector<std::string> lines;
    while (bytes.size() < 3 * kReadBlockBytes) {
      lines.push_back(millingLine(rng, lines.size()));
      bytes += lines.back() + "\r\n";
    }
    put("SOURCE.H", bytes);
    setLineWriting(blocks ? LineWriting::kBlocks : LineWriting::kEachLine);
    SplitJob job;
    CopyModel model;
    std::string expected;
    openForInput(kSourceFile, dir_ + "/SOURCE.H");
    openForOutput(kPartFile, dir_ + "/PART.H");
    for (std::size_t n = 0; n < lines.size(); ++n) {
      job.lineNumber = static_cast<StoredNumber>(n % 1000);
      copyLine(job, readLineView(kSourceFile));
      expected += model.copy(lines[n], static_cast<long>(n % 1000));
      if (n % 97 != 0) continue;
      // What a part boundary here would read.
      settleAxisValues(job);
      ASSERT_EQ(job.programNumberText, model.programNumberText) << lines[n];
      for (int axis = 0; axis < kAxisCount; ++axis) {
        ASSERT_EQ(job.axisText[axis], model.axisText[axis]) << lines[n];
        if (model.axisZeroed[axis]) {
          ASSERT_EQ(job.axisValue[axis], 0.0f) << lines[n];
        }
      }
    }
    closeAllFiles();
    EXPECT_EQ(contents("PART.H"), expected);
  }
}

}  // namespace
