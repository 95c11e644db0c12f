// Text line files, run against real files in a fresh temporary directory.
#include "textio/line_files.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "textio/run_error.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// The error a call raises, {0, 0} when it raises none.
RunError errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunError& error) {
    return error;
  }
  return RunError{0, 0};
}

// Runs `body` in a forked child (for limits and mounts that must not touch
// the test process) and hands back the numbers it reports through a pipe.
// A child that dies by a signal reports -1000 - signal.
std::vector<int> numbersFromChild(const std::function<std::vector<int>()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) return {-999};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    std::vector<int> numbers;
    try {
      numbers = body();
    } catch (...) {
      numbers = {-998};
    }
    const ssize_t n = ::write(ends[1], numbers.data(), numbers.size() * sizeof(int));
    ::_exit(n < 0 ? 1 : 0);
  }
  ::close(ends[1]);
  std::vector<int> numbers;
  int number;
  while (::read(ends[0], &number, sizeof number) == static_cast<ssize_t>(sizeof number)) {
    numbers.push_back(number);
  }
  ::close(ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) numbers.push_back(-1000 - WTERMSIG(status));
  return numbers;
}

class LineFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path().string() + "/linefilesXXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

  std::string contents(const std::string& name) const {
    std::string bytes;
    const int fd = ::open(at(name).c_str(), O_RDONLY);
    if (fd < 0) return "(missing)";
    char block[4096];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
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

// ---- Reading --------------------------------------------------------------

using LineFilesRead = LineFilesTest;

TEST_F(LineFilesRead, LineEndsAndEndOfData) {
  const std::string x255(255, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    int error;  // what ends the reading: 62 after atEnd, or 15
  };
  const Case cases[] = {
      {"CR LF after each line", "A\r\nB\r\n", {"A", "B"}, 62},
      {"last line without line end", "A\r\nB", {"A", "B"}, 62},
      {"CR LF then Ctrl-Z", "A\r\nB\r\n\x1a", {"A", "B"}, 62},
      {"nothing after Ctrl-Z is read", "A\r\n\x1a" "C\r\n", {"A"}, 62},
      {"lone CRs", "A\rB\r", {"A", "B"}, 62},
      {"lone LF stays in the line", "A\nB\r\n", {"A\nB"}, 62},
      {"LF CR inside a line is data", "A\n\rB\r\n", {"A\n\rB"}, 62},
      {"LFs after a line end vanish", "A\r\n\n\nB\r\n", {"A", "B"}, 62},
      {"CR CR LF gives an empty line", "A\r\r\n", {"A", ""}, 62},
      {"two empty lines", "\r\n\r\n", {"", ""}, 62},
      {"empty file", "", {}, 62},
      {"Ctrl-Z first", "\x1a" "A\r\n", {}, 62},
      {"final CR LF CR LF adds one empty line", "A\r\nB\r\n\r\n", {"A", "B", ""}, 62},
      {"trailing LFs after the last CR", "A\r\n\n\n", {"A"}, 62},
      {"lone LF at the end of a source with a CR", "A\r\nB\n", {"A", "B\n"}, 62},
      {"without any CR an LF ends the line", "A\n", {"A"}, 62},
      {"LF at the start of the file", "\nA\r\n", {"\nA"}, 62},
      {"TAB, NUL and high bytes pass", "\t\0\x80\xa0\xff\r\n"s, {"\t\0\x80\xa0\xff"s}, 62},
      {"255 bytes then CR LF", x255 + "\r\nB\r\n", {x255, "B"}, 62},
      {"255 bytes then lone CR", x255 + "\rB", {x255, "B"}, 62},
      {"255 bytes then end of file", x255, {x255}, 62},
      {"255 bytes then Ctrl-Z", x255 + "\x1a" "more", {x255}, 62},
      {"255 bytes ending in LF CR, then CR", std::string(253, 'x') + "\n\r\r\nB",
       {std::string(253, 'x') + "\n\r", "B"}, 62},
      {"256 bytes", "A\r\n" + x255 + "y\r\n", {"A"}, 15},
      {"255 bytes ending in LF, then CR", std::string(254, 'x') + "\n\r\n", {}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("case.nc", c.bytes);
    const auto [lines, error] = readAll("case.nc");
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(error.number, c.error);
    EXPECT_EQ(error.place, kPlaceReadLine);
  }
}

// Appends filler lines (CR LF ends) until the file holds exactly `size`
// bytes, recording the lines they read as.
void fillTo(std::string& bytes, std::vector<std::string>& lines, std::size_t size) {
  while (bytes.size() < size) {
    const std::size_t left = size - bytes.size();
    if (left == 1) {
      bytes += '\r';  // an empty line ended by a lone CR
      lines.push_back("");
      break;
    }
    const std::size_t length = std::min<std::size_t>(left - 2, 100);
    const std::string line(length, static_cast<char>('a' + lines.size() % 26));
    bytes += line + "\r\n";
    lines.push_back(line);
  }
}

TEST_F(LineFilesRead, BlockEdgesNeverShow) {
  // Small files of exactly 128 and 256 bytes.
  const std::string x126(126, 'x');
  put("128.nc", x126 + "\r\n");
  EXPECT_EQ(readAll("128.nc").first, std::vector<std::string>({x126}));
  put("256.nc", x126 + "\r\n" + x126 + "\r\n");
  EXPECT_EQ(readAll("256.nc").first, std::vector<std::string>({x126, x126}));

  // Each piece starts a few bytes before the edge of the first block, so
  // that every one of its bytes lands on the edge once.
  const std::string x255(255, 'x');
  const std::string mixed = std::string(250, 'm') + "\n\rabc";
  struct Piece {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Piece pieces[] = {
      {"CR LF", "A\r\nZ\r\n", {"A", "Z"}},
      {"CR and LFs", "A\r\n\n\nZ", {"A", "Z"}},
      {"LF CR in a line", "A\n\rB\r\nZ\r\n", {"A\n\rB", "Z"}},
      {"255-byte line", x255 + "\r\nZ\r\n", {x255, "Z"}},
      {"255 bytes with LF CR inside", mixed + "\rZ", {mixed, "Z"}},
      {"Ctrl-Z", "A\r\n\x1a" "junk\r\n", {"A"}},
  };
  for (const Piece& piece : pieces) {
    for (std::size_t before = 0; before <= piece.bytes.size(); ++before) {
      SCOPED_TRACE(std::string(piece.name) + ", starting " + std::to_string(before) + " bytes before the edge");
      std::string bytes;
      std::vector<std::string> lines;
      fillTo(bytes, lines, kReadBlockBytes - before);
      bytes += piece.bytes;
      lines.insert(lines.end(), piece.lines.begin(), piece.lines.end());
      put("edge.nc", bytes);
      const auto [got, error] = readAll("edge.nc");
      ASSERT_EQ(got, lines);
      ASSERT_EQ(error.number, 62);
    }
  }
}

// A source whose data holds no CR at all was written on Unix: each LF ends
// a line, and nothing else changes. One CR anywhere in the data brings
// back the CR rules for the whole file; a CR after the first 1Ah is no
// data and counts for nothing.
TEST_F(LineFilesRead, UnixLineEnds) {
  const std::string x255(255, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    int error;
  };
  const Case cases[] = {
      {"LF after each line", "A\nB\n", {"A", "B"}, 62},
      {"last line without line end", "A\nB", {"A", "B"}, 62},
      {"an LF on its own is an empty line", "A\n\nB\n", {"A", "", "B"}, 62},
      {"two empty lines", "\n\n", {"", ""}, 62},
      {"LF at the start of the file", "\nA", {"", "A"}, 62},
      {"Ctrl-Z ends the data", "A\n\x1a" "B\n", {"A"}, 62},
      {"CR after Ctrl-Z is no data", "A\nB\n\x1a\r\n", {"A", "B"}, 62},
      {"255 bytes then LF", x255 + "\nB", {x255, "B"}, 62},
      {"256 bytes", "A\n" + x255 + "y\n", {"A"}, 15},
      {"one CR at the end: CR rules", "A\nB\r", {"A\nB"}, 62},
      {"one CR in the middle: CR rules", "A\nB\rC\nD", {"A\nB", "C\nD"}, 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("case.nc", c.bytes);
    const auto [lines, error] = readAll("case.nc");
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(error.number, c.error);
  }

  // The only CR lies three blocks into the file: the whole file is read
  // under the CR rules, so its LF lines run together into one too long.
  std::string far;
  while (far.size() < 3 * kReadBlockBytes) far += "12 L X+1 Y+2\n";
  put("far.nc", far + "\r\n");
  const auto [lines, error] = readAll("far.nc");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(error.number, 15);

  // The same with a 1Ah before that CR: the data holds no CR, LF rules.
  put("far.nc", far + "\x1a\r\n");
  const auto [unixLines, unixError] = readAll("far.nc");
  EXPECT_EQ(unixLines.size(), far.size() / 13);
  EXPECT_EQ(unixLines.back(), "12 L X+1 Y+2");
  EXPECT_EQ(unixError.number, 62);
}

// The same lines written on Unix and for the control read alike, in files
// of many blocks with lines of every length.
TEST_F(LineFilesRead, UnixSourceReadsLikeItsCrLfTwin) {
  std::mt19937 rng(151);
  std::string unix;
  std::string crlf;
  std::vector<std::string> lines;
  while (unix.size() < 4 * kReadBlockBytes) {
    std::string line(rng() % 256, '\0');
    for (char& c : line) {
      do c = static_cast<char>(rng() % 256);
      while (c == '\r' || c == '\n' || c == '\x1a');
    }
    unix += line + "\n";
    crlf += line + "\r\n";
    lines.push_back(line);
  }
  put("unix.nc", unix);
  put("crlf.nc", crlf);
  const auto fromUnix = readAll("unix.nc");
  const auto fromCrLf = readAll("crlf.nc");
  ASSERT_EQ(fromUnix.first.size(), lines.size());
  EXPECT_TRUE(fromUnix.first == lines);
  EXPECT_TRUE(fromCrLf.first == lines);
  EXPECT_EQ(fromUnix.second.number, 62);
}

// skipLines against readLine on the same bytes: the same count, the same
// error at the same line, also when the skipping is done a few lines at a
// time between reads. The bytes are short runs of data, CR, LF and now and
// then 1Ah, in files that cross block edges, with lines around 255 bytes.
TEST_F(LineFilesRead, SkippingCountsWhatReadingDelivers) {
  std::mt19937 rng(1997);
  const char* const pieces[] = {"\r", "\n", "\r\n", "\n\r", "ab", "\x1a"};
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const std::size_t size = round % 3 == 0 ? kReadBlockBytes + rng() % 4096 : rng() % 2048;
    const bool withCtrlZ = round % 5 == 0;
    const bool unixFile = round % 4 == 1;
    while (bytes.size() < size) {
      const unsigned r = rng() % 100;
      std::string piece;
      if (r < 60) {
        piece = std::string(rng() % (r < 2 ? 300 : 40), 'd');
      } else {
        piece = pieces[rng() % (withCtrlZ ? 6 : 5)];
      }
      if (unixFile) piece.erase(std::remove(piece.begin(), piece.end(), '\r'), piece.end());
      bytes += piece;
    }
    SCOPED_TRACE("round " + std::to_string(round));
    put("soup.nc", bytes);
    const auto [lines, error] = readAll("soup.nc");

    for (std::size_t step : {std::size_t{1} << 30, std::size_t{1}, std::size_t{3}}) {
      std::size_t counted = 0;
      openForInput(1, at("soup.nc"));
      const RunError skipError = errorOf([&] {
        while (!atEnd(1)) {
          counted += skipLines(1, step);
          if (!atEnd(1)) {
            readLine(1);
            ++counted;
          }
        }
        readLine(1);
      });
      closeFile(1);
      // A refused line ends the count where skipLines raised it, and the
      // lines it passed over in that call are not counted here.
      if (error.number == 15) {
        EXPECT_LE(counted, lines.size()) << "step " << step;
      } else {
        EXPECT_EQ(counted, lines.size()) << "step " << step;
      }
      EXPECT_EQ(skipError.number, error.number) << "step " << step;
      EXPECT_EQ(skipError.place, error.place) << "step " << step;
    }
  }
}

TEST_F(LineFilesRead, ManyBlocksOfMixedLines) {
  // About 3 MB of lines of every length and byte value but CR and 1Ah,
  // ended by CR LF, a lone CR or CR LF LF; an LF neither starts nor ends a
  // line here, as it would vanish after a line end or make the CR data.
  std::mt19937 rng(866);
  std::string bytes;
  std::vector<std::string> lines;
  while (bytes.size() < 3 * kReadBlockBytes * 16) {
    std::string line(rng() % 256, '\0');
    for (char& c : line) {
      do c = static_cast<char>(rng() % 256);
      while (c == '\r' || c == '\x1a');
    }
    if (!line.empty() && line.front() == '\n') line.front() = 'N';
    if (!line.empty() && line.back() == '\n') line.back() = 'N';
    static const char* const ends[] = {"\r\n", "\r", "\r\n\n"};
    bytes += line + ends[rng() % 3];
    lines.push_back(line);
  }
  put("big.nc", bytes);
  const auto [got, error] = readAll("big.nc");
  ASSERT_EQ(got.size(), lines.size());
  EXPECT_TRUE(got == lines);
  EXPECT_EQ(error.number, 62);
}

TEST_F(LineFilesRead, AtEndReadsNothing) {
  put("two.nc", "A\r\nB");
  openForInput(1, at("two.nc"));
  EXPECT_FALSE(atEnd(1));
  EXPECT_FALSE(atEnd(1));
  std::string line = "left over";
  readLine(1, line);
  EXPECT_EQ(line, "A");
  EXPECT_FALSE(atEnd(1));
  readLine(1, line);
  EXPECT_EQ(line, "B");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(atEnd(1));
    const RunError error = errorOf([] { readLine(1); });
    EXPECT_EQ(error.number, 62);
    EXPECT_EQ(error.place, kPlaceReadLine);
  }

  put("empty.nc", "");
  openForInput(3, at("empty.nc"));
  EXPECT_TRUE(atEnd(3));
  EXPECT_EQ(errorOf([] { readLine(3); }).number, 62);
}

TEST_F(LineFilesRead, ReopeningStartsAtTheFirstByte) {
  put("src.nc", "A\r\nB\r\n");
  openForInput(1, at("src.nc"));
  EXPECT_EQ(readLine(1), "A");
  closeFile(1);
  openForInput(1, at("src.nc"));
  EXPECT_EQ(readLine(1), "A");
  EXPECT_EQ(readLine(1), "B");
}

// ---- Writing ----------------------------------------------------------------

using LineFilesWrite = LineFilesTest;

TEST_F(LineFilesWrite, EachLineIsInTheFileAtOnce) {
  openForOutput(2, at("OUT.NC"));
  EXPECT_EQ(contents("OUT.NC"), "");
  writeLine(2, "0 BEGIN PGM 1 MM");
  EXPECT_EQ(contents("OUT.NC"), "0 BEGIN PGM 1 MM\r\n");
  writeLine(2, "");
  EXPECT_EQ(contents("OUT.NC"), "0 BEGIN PGM 1 MM\r\n\r\n");
  writeLine(2, "\x1a\0\n\xff"s);
  const std::string all = "0 BEGIN PGM 1 MM\r\n\r\n\x1a\0\n\xff\r\n"s;
  EXPECT_EQ(contents("OUT.NC"), all);
  closeFile(2);
  EXPECT_EQ(contents("OUT.NC"), all);  // closing adds nothing, no Ctrl-Z
}

TEST_F(LineFilesWrite, ExistingFileIsEmptied) {
  put("OLD.NC", "old content\r\n");
  openForOutput(2, at("OLD.NC"));
  EXPECT_EQ(contents("OLD.NC"), "");
  writeLine(2, "new");
  closeFile(2);
  EXPECT_EQ(contents("OLD.NC"), "new\r\n");
}

TEST_F(LineFilesWrite, LongLinesGoOutWhole) {
  const std::string text(100000, 'L');
  openForOutput(2, at("LONG.NC"));
  writeLine(2, text);
  writeLine(2, "short");
  EXPECT_EQ(contents("LONG.NC"), text + "\r\nshort\r\n");
}

// Written in blocks, whole lines wait in the file's block: it goes out when
// the next line would not fit, a longer line goes by itself, and closing
// (or the way out of a run) writes out the rest. The bytes are those of
// writing each line at once.
TEST_F(LineFilesWrite, BlocksHoldWholeLinesUntilFullOrClosed) {
  struct BlockWriting {
    BlockWriting() { setLineWriting(LineWriting::kBlocks); }
    ~BlockWriting() { setLineWriting(LineWriting::kEachLine); }
  } blocks;
  const std::string line(98, 'B');  // 100 bytes with its CR LF
  const std::size_t perBlock = kWriteBlockBytes / 100;
  std::string all;
  openForOutput(2, at("BLOCKS.NC"));
  for (std::size_t k = 0; k < perBlock; ++k) {
    writeLine(2, line);
    all += line + "\r\n";
  }
  EXPECT_EQ(contents("BLOCKS.NC"), "") << "a block that is not full is held";
  writeLine(2, line);
  EXPECT_EQ(contents("BLOCKS.NC"), all) << "the full block went out, whole lines only";
  all += line + "\r\n";
  const std::string longLine(kWriteBlockBytes + 10, 'L');
  writeLine(2, longLine);
  all += longLine + "\r\n";
  EXPECT_EQ(contents("BLOCKS.NC"), all);
  writeLine(2, "");
  writeLine(2, "END");
  all += "\r\nEND\r\n";
  closeFile(2);
  EXPECT_EQ(contents("BLOCKS.NC"), all);

  // The way out of a failed run writes the held lines too.
  openForOutput(2, at("LEFT.NC"));
  writeLine(2, "0 L X+1");
  closeAllFiles();
  EXPECT_EQ(contents("LEFT.NC"), "0 L X+1\r\n");
}

// ---- Names ------------------------------------------------------------------

using LineFilesNames = LineFilesTest;

TEST_F(LineFilesNames, TypedNameFindsTheFile) {
  struct Case {
    const char* name;
    std::vector<std::string> present;  // each file holds its own name
    std::string typed;
    std::string opens;  // the file read, or empty for an error
    int error;
  };
  const Case cases[] = {
      {"exact spelling", {"prog.nc"}, "prog.nc", "prog.nc", 0},
      {"upper-case typed, lower-case file", {"prog.nc"}, "PROG.NC", "prog.nc", 0},
      {"mixed case both ways", {"Prog.Nc"}, "pROG.nC", "Prog.Nc", 0},
      {"exact spelling wins", {"abc", "ABC", "Abc"}, "Abc", "Abc", 0},
      {"exact lower-case spelling wins", {"abc", "ABC", "Abc"}, "abc", "abc", 0},
      {"then the upper-cased spelling", {"abc", "ABC", "aBc"}, "abC", "ABC", 0},
      {"else the first in byte order", {"abc", "abC", "aBc"}, "ABc", "aBc", 0},
      {"first in byte order, capitals first", {"abc", "aBC", "AbC"}, "ABc", "AbC", 0},
      {"first in byte order of four", {"xyZ", "xYz", "XyZ", "xYZ"}, "XYz", "XyZ", 0},
      {"first in byte order of fourteen",
       {"abCD", "abCd", "Abcd", "aBcd", "abcd", "ABCd", "AbCd", "ABcD", "aBCD", "AbcD", "ABcd", "aBCd",
        "aBcD", "AbCD"},
       "abcD", "ABCd", 0},
      {"directories matched too", {"sub/data.nc"}, "SUB/DATA.NC", "sub/data.nc", 0},
      {"each directory on its own", {"One/two/Three.nc"}, "one/TWO/three.NC", "One/two/Three.nc", 0},
      {"dot and dot-dot pass", {"sub/data.nc"}, "./SUB/../sub/./Data.nc", "sub/data.nc", 0},
      {"code page 866 letters keep their case", {"\xa0.nc"}, "\xa0.NC", "\xa0.nc", 0},
      {"no case folding beyond a-z", {"\xa0.nc"}, "\x80.nc", "", 53},
      {"no match", {"other.nc"}, "prog.nc", "", 53},
      {"no matching directory", {"other/prog.nc"}, "sub/prog.nc", "", 76},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string caseDir = "case" + std::to_string(++number) + "/";
    for (const std::string& name : c.present) put(caseDir + name, name);
    const RunError error = errorOf([&] { openForInput(1, at(caseDir + c.typed)); });
    EXPECT_EQ(error.number, c.error);
    if (error.number == 0) {
      EXPECT_EQ(readLine(1), c.opens);
    }
    closeFile(1);
  }
}

TEST_F(LineFilesNames, NewFilesAreUpperCase) {
  openForOutput(2, at("tnc_____.1--"));
  writeLine(2, "new");
  closeFile(2);
  EXPECT_EQ(entries(), std::vector<std::string>({"TNC_____.1--"}));

  // An existing file of another spelling is the one written.
  put("New.Txt", "old\r\n");
  openForOutput(2, at("new.txt"));
  writeLine(2, "replaced");
  closeFile(2);
  EXPECT_EQ(contents("New.Txt"), "replaced\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>({"New.Txt", "TNC_____.1--"}));

  // In a directory of another spelling.
  fs::create_directory(at("Parts"));
  openForOutput(2, at("parts/tnc_____.2--"));
  closeFile(2);
  EXPECT_EQ(entries("Parts"), std::vector<std::string>({"TNC_____.2--"}));
}

// A run's part files cost one listing of their directory: each file the
// run creates is known without listing again, a part file of another
// spelling that was there before is still found and rewritten, and so is
// one that another program puts there while the run goes on.
TEST_F(LineFilesNames, PartFilesCostOneListing) {
  put("tnc_____.3--", "old\r\n");
  put("Other.nc", "other\r\n");
  const auto partName = [](int k) {
    std::string suffix = std::to_string(k) + "---";
    return "TNC_____." + suffix.substr(0, 3);
  };
  const std::size_t before = directoryListings();
  for (int k = 1; k <= 60; ++k) {
    openForOutput(2, at(partName(k)));
    writeLine(2, "part " + std::to_string(k));
    closeFile(2);
  }
  EXPECT_EQ(directoryListings() - before, 1u);
  EXPECT_EQ(contents("tnc_____.3--"), "part 3\r\n");
  EXPECT_EQ(contents("TNC_____.3--"), "(missing)");
  EXPECT_EQ(contents(partName(60)), "part 60\r\n");

  // Someone else's file: the directory has changed since, so it is listed
  // again and the file found. The wait lets a coarse file-system clock tick.
  ::usleep(20000);
  put("tnc_____.61-", "theirs\r\n");
  openForOutput(2, at("TNC_____.61-"));
  writeLine(2, "part 61");
  closeFile(2);
  EXPECT_EQ(contents("tnc_____.61-"), "part 61\r\n");
  EXPECT_EQ(contents("TNC_____.61-"), "(missing)");
  EXPECT_EQ(directoryListings() - before, 2u);
  EXPECT_EQ(entries().size(), 62u);
}

TEST_F(LineFilesNames, OnlyTheFirst255CharactersCount) {
  const std::string prefix = dir_ + "/";
  ASSERT_LT(prefix.size(), 200u);
  const std::string typed = prefix + std::string(300 - prefix.size(), 'n');
  openForOutput(2, typed);
  writeLine(2, "cut");
  closeFile(2);
  const std::string kept(255 - prefix.size(), 'N');
  EXPECT_EQ(entries(), std::vector<std::string>({kept}));
  openForInput(1, typed + "anything after the cut");
  EXPECT_EQ(readLine(1), "cut");
}

// ---- Failures -----------------------------------------------------------------

class LineFilesErrors : public LineFilesTest {
 protected:
  void SetUp() override {
    LineFilesTest::SetUp();
    put("data.nc", "0 BEGIN PGM 1 MM\r\n");
    put("empty.nc", "");
    put("long.nc", std::string(300, 'x') + "\r\n");
    fs::create_directory(at("subdir"));
    fs::create_symlink(at("loop"), at("loop"));
  }
};

TEST_F(LineFilesErrors, EachFailureHasItsNumber) {
  const std::string data = at("data.nc");
  struct Case {
    const char* name;
    std::function<void()> call;
    int number;
    int place;
  };
  const Case cases[] = {
      {"missing file", [&] { openForInput(1, at("nothere.nc")); }, 53, kPlaceOpenForInput},
      {"missing directory, reading", [&] { openForInput(1, at("nodir/data.nc")); }, 76, kPlaceOpenForInput},
      {"missing directory, writing", [&] { openForOutput(2, at("nodir/PART")); }, 76, kPlaceOpenForOutput},
      {"a file used as a directory", [&] { openForInput(1, at("data.nc/x")); }, 76, kPlaceOpenForInput},
      {"directory as the name, reading", [&] { openForInput(1, at("subdir")); }, 75, kPlaceOpenForInput},
      {"directory as the name, writing", [&] { openForOutput(2, at("SUBDIR")); }, 75, kPlaceOpenForOutput},
      {"empty name, reading", [] { openForInput(1, ""); }, 64, kPlaceOpenForInput},
      {"empty name, writing", [] { openForOutput(2, ""); }, 64, kPlaceOpenForOutput},
      {"number in use, reading", [&] { openForInput(1, data); openForInput(1, data); }, 55, kPlaceOpenForInput},
      {"number in use, writing",
       [&] { openForOutput(2, at("A")); openForOutput(2, at("B")); }, 55, kPlaceOpenForOutput},
      {"number in use by an input", [&] { openForInput(1, data); openForOutput(1, at("A")); }, 55,
       kPlaceOpenForOutput},
      {"bad file number", [&] { openForInput(0, data); }, 52, kPlaceOpenForInput},
      {"read past the end", [&] { openForInput(1, at("empty.nc")); readLine(1); }, 62, kPlaceReadLine},
      {"line longer than 255 bytes", [&] { openForInput(1, at("long.nc")); readLine(1); }, 15, kPlaceReadLine},
      {"readLine, not open", [] { readLine(1); }, 54, kPlaceReadLine},
      {"atEnd, not open", [] { atEnd(1); }, 54, kPlaceAtEnd},
      {"writeLine, not open", [] { writeLine(2, "x"); }, 54, kPlaceWriteLine},
      {"readLine of an output", [&] { openForOutput(2, at("A")); readLine(2); }, 54, kPlaceReadLine},
      {"atEnd of an output", [&] { openForOutput(2, at("A")); atEnd(2); }, 54, kPlaceAtEnd},
      {"writeLine to an input", [&] { openForInput(1, data); writeLine(1, "x"); }, 54, kPlaceWriteLine},
      {"anything else: a symlink loop", [&] { openForInput(1, at("loop")); }, 51, kPlaceOpenForInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunError error = errorOf(c.call);
    EXPECT_EQ(error.number, c.number);
    EXPECT_EQ(error.place, c.place);
    closeAllFiles();
  }
  EXPECT_EQ(contents("data.nc"), "0 BEGIN PGM 1 MM\r\n");
}

TEST_F(LineFilesErrors, ReadOnlyFileIsRefusedAndLeftAlone) {
  // Tests may run as root, who could write to it anyway: the mode bits
  // decide.
  put("KEEP.NC", "keep me\r\n");
  ASSERT_EQ(::chmod(at("KEEP.NC").c_str(), 0444), 0);
  const RunError error = errorOf([&] { openForOutput(2, at("keep.nc")); });
  EXPECT_EQ(error.number, 75);
  EXPECT_EQ(error.place, kPlaceOpenForOutput);
  EXPECT_EQ(contents("KEEP.NC"), "keep me\r\n");
  EXPECT_EQ(errorOf([] { writeLine(2, "x"); }).number, 54);  // number 2 stayed free
  // Reading it is fine.
  openForInput(1, at("KEEP.NC"));
  EXPECT_EQ(readLine(1), "keep me");
}

TEST_F(LineFilesErrors, AccessDeniedToReading) {
  put("secret.nc", "secret\r\n");
  ASSERT_EQ(::chmod(at("secret.nc").c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  const std::string secret = at("secret.nc");
  const std::vector<int> numbers = numbersFromChild([&] {
    // As root, become an ordinary user first, who may not read it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::vector<int>{-1};
    return std::vector<int>{errorOf([&] { openForInput(1, secret); }).number,
                            errorOf([&] { openForOutput(2, secret); }).number};
  });
  if (numbers == std::vector<int>{-1}) GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_EQ(numbers, std::vector<int>({75, 75}));
}

TEST_F(LineFilesErrors, NoMoreOpenFiles) {
  const std::string data = at("data.nc");
  const std::vector<int> numbers = numbersFromChild([&] {
    // Allow exactly the handles in use now: the next open finds none.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::vector<int>{-1};
    return std::vector<int>{errorOf([&] { openForInput(1, data); }).number,
                            errorOf([&] { openForOutput(2, data + ".OUT"); }).number};
  });
  // valgrind keeps the handle limit to itself.
  if (numbers == std::vector<int>{-1}) GTEST_SKIP() << "the open-file limit cannot be lowered here";
  EXPECT_EQ(numbers, std::vector<int>({67, 67}));
}

TEST_F(LineFilesErrors, DiskFullLeavesOnlyWholeLines) {
  const std::string part = at("TNC_____.1--");
  const std::vector<int> numbers = numbersFromChild([&] {
    // The file may grow to 10 bytes: "ABCD" CR LF fits, of "EFGHIJ" CR LF
    // only "EFGH" does, and is cut off again; "K" CR LF then fits in the
    // room it left, "LMNOPQ" CR LF does not.
    const rlimit limit{10, 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::vector<int>{-1};
    openForOutput(2, part);
    const RunError first = errorOf([] { writeLine(2, "ABCD"); });
    const RunError shortWrite = errorOf([] { writeLine(2, "EFGHIJ"); });
    const RunError fits = errorOf([] { writeLine(2, "K"); });
    const RunError noRoom = errorOf([] { writeLine(2, "LMNOPQ"); });
    return std::vector<int>{first.number, shortWrite.number, shortWrite.place, fits.number,
                            noRoom.number};
  });
  EXPECT_EQ(numbers, std::vector<int>({0, 61, kPlaceWriteLine, 0, 61}));
  EXPECT_EQ(contents("TNC_____.1--"), "ABCD\r\nK\r\n");
}

// In blocks, a block the disk takes only in part keeps the whole lines of
// it that fit; the failure is raised where the block goes out, here when
// the file is closed.
TEST_F(LineFilesErrors, DiskFullInBlocksLeavesOnlyWholeLines) {
  const std::string part = at("TNC_____.1--");
  const std::vector<int> numbers = numbersFromChild([&] {
    const rlimit limit{10, 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::vector<int>{-1};
    setLineWriting(LineWriting::kBlocks);
    openForOutput(2, part);
    const RunError first = errorOf([] { writeLine(2, "ABCD"); });
    const RunError second = errorOf([] { writeLine(2, "EFGHIJ"); });
    const RunError closed = errorOf([] { closeFile(2); });
    return std::vector<int>{first.number, second.number, closed.number, closed.place};
  });
  EXPECT_EQ(numbers, std::vector<int>({0, 0, 61, kPlaceWriteLine}));
  EXPECT_EQ(contents("TNC_____.1--"), "ABCD\r\n");
}

// The job reads its source twice; only a regular file gives the same lines
// again. Everything else is refused when it is opened, without a byte read
// from it; a symlink to a regular file is that file.
TEST_F(LineFilesErrors, OnlyARegularFileOpensForReading) {
  ASSERT_EQ(::mkfifo(at("fifo.nc").c_str(), 0644), 0);
  // A writer that stays open: the FIFO must hold neither the open nor a read.
  const int fifoWriter = ::open(at("fifo.nc").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifoWriter, 0);
  ASSERT_EQ(::write(fifoWriter, "0 L X+1\r\n", 9), 9);
  const int socketHandle = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketHandle, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = at("socket.nc");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("data.nc", at("link.nc"));
  fs::create_symlink("fifo.nc", at("fifolink.nc"));

  struct Case {
    std::string name;
    int number;
  };
  const Case cases[] = {
      {at("fifo.nc"), 75},   {at("fifolink.nc"), 75}, {"/dev/null", 75},
      {at("socket.nc"), 75}, {at("subdir"), 75},      {at("link.nc"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunError error = errorOf([&] { openForInput(1, c.name); });
    EXPECT_EQ(error.number, c.number);
    if (c.number != 0) {
      EXPECT_EQ(error.place, kPlaceOpenForInput);
    }
    closeAllFiles();
  }
  char left[16];
  EXPECT_EQ(::read(fifoWriter, left, sizeof left), 9) << "nothing was read from the FIFO";
  ::close(fifoWriter);
  ::close(socketHandle);
  EXPECT_EQ(readAll("link.nc").first, std::vector<std::string>{"0 BEGIN PGM 1 MM"});
}

TEST_F(LineFilesErrors, WriteProtectedDisk) {
  const std::string mountPoint = at("ro");
  fs::create_directory(mountPoint);
  const std::vector<int> numbers = numbersFromChild([&] {
    // A read-only file system of its own, seen by this child only.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", mountPoint.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0) {
      return std::vector<int>{-1};
    }
    const RunError error = errorOf([&] { openForOutput(2, mountPoint + "/PART"); });
    return std::vector<int>{error.number, error.place};
  });
  if (numbers == std::vector<int>{-1}) GTEST_SKIP() << "no permission to mount a read-only file system";
  EXPECT_EQ(numbers, std::vector<int>({70, kPlaceOpenForOutput}));
}

TEST_F(LineFilesErrors, ClosingAFreeNumberDoesNothing) {
  EXPECT_EQ(errorOf([] { closeFile(1); }).number, 0);
  EXPECT_EQ(errorOf([] { closeFile(0); }).number, 0);
  EXPECT_EQ(errorOf([] { closeFile(1000); }).number, 0);
  openForInput(1, at("data.nc"));
  closeFile(1);
  EXPECT_EQ(errorOf([] { closeFile(1); }).number, 0);
  EXPECT_EQ(errorOf([] { atEnd(1); }).number, 54);
}

TEST_F(LineFilesErrors, CloseAllFilesFreesEveryNumber) {
  openForInput(1, at("data.nc"));
  openForOutput(2, at("PART"));
  openForInput(3, at("data.nc"));
  writeLine(2, "kept");
  closeAllFiles();
  EXPECT_EQ(errorOf([] { readLine(1); }).number, 54);
  EXPECT_EQ(errorOf([] { writeLine(2, "x"); }).number, 54);
  EXPECT_EQ(errorOf([] { atEnd(3); }).number, 54);
  EXPECT_EQ(contents("PART"), "kept\r\n");
  openForInput(1, at("data.nc"));  // free again
  EXPECT_EQ(readLine(1), "0 BEGIN PGM 1 MM");
}

// ---- The source is never emptied ----------------------------------------------

using LineFilesGuard = LineFilesTest;

TEST_F(LineFilesGuard, FileBeingReadIsNeverEmptied) {
  // A source named like the first part file, reached under every name.
  const std::string source = "0 BEGIN PGM 7 MM\r\n1 L X+1 R0 F9999\r\n2 END PGM 7 MM\r\n";
  put("tnc_____.1--", source);
  fs::create_symlink(at("tnc_____.1--"), at("link.nc"));
  fs::create_hard_link(at("tnc_____.1--"), at("hard.nc"));
  fs::create_directory(at("sub"));
  openForInput(1, at("tnc_____.1--"));
  EXPECT_EQ(readLine(1), "0 BEGIN PGM 7 MM");

  const char* const names[] = {"tnc_____.1--", "TNC_____.1--", "link.nc", "LINK.NC", "hard.nc",
                               "sub/../tnc_____.1--"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const RunError error = errorOf([&] { openForOutput(2, at(name)); });
    EXPECT_EQ(error.number, 55);
    EXPECT_EQ(error.place, kPlaceOpenForOutput);
    EXPECT_EQ(contents("tnc_____.1--"), source);
    EXPECT_EQ(errorOf([] { writeLine(2, "x"); }).number, 54);  // nothing left open
  }
  EXPECT_EQ(readLine(1), "1 L X+1 R0 F9999");
  EXPECT_EQ(readLine(1), "2 END PGM 7 MM");
  EXPECT_TRUE(atEnd(1));

  // Once it is closed, the name is an ordinary output again.
  closeFile(1);
  openForOutput(2, at("TNC_____.1--"));
  EXPECT_EQ(contents("tnc_____.1--"), "");
  EXPECT_EQ(entries(), std::vector<std::string>({"hard.nc", "link.nc", "sub", "tnc_____.1--"}));
}

TEST_F(LineFilesGuard, OtherFilesAreWrittenWhileTheSourceIsRead) {
  put("prog.nc", "A\r\nB\r\n");
  put("TNC_____.1--", "from an earlier run\r\n");
  openForInput(1, at("prog.nc"));
  openForOutput(2, at("TNC_____.1--"));
  while (!atEnd(1)) writeLine(2, readLine(1));
  closeAllFiles();
  EXPECT_EQ(contents("TNC_____.1--"), "A\r\nB\r\n");
  EXPECT_EQ(contents("prog.nc"), "A\r\nB\r\n");
}

}  // namespace
