// The line reader, run against real files in a fresh temporary directory,
// the same on every system. What needs POSIX file semantics (permission
// bits, links, limits, FIFOs and sockets) is in line_files_posix_test.cc.
#include "textio/files/line_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "textio/files/line_files_fixture.h"
#include "textio/run_error.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using namespace line_files_fixture;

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

// What ended each line: the line end told after each read, across a
// block's edge too (the LFs after a CR in the next block).
TEST_F(LineFilesRead, EachLineTellsWhatEndedIt) {
  struct Ending {
    bool ended;
    bool byLineFeed;
    std::size_t lineFeeds;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Ending> endings;
  };
  // The first block ends right after an empty line's CR; its LFs follow
  // in the next.
  std::string edge;
  std::vector<Ending> edgeEndings;
  while (edge.size() + 3 <= kReadBlockBytes - 1) {
    edge += "A\r\n";
    edgeEndings.push_back({true, false, 1});
  }
  edge.resize(kReadBlockBytes - 1, 'A');
  edge += "\r\n\nB";
  edgeEndings.push_back({true, false, 2});
  edgeEndings.push_back({false, false, 0});
  const Case cases[] = {
      {"CR LF, lone CR, CR and two LFs, none", "A\r\nB\rC\r\n\nD",
       {{true, false, 1}, {true, false, 0}, {true, false, 2}, {false, false, 0}}},
      {"LF CR inside a line is data", "A\n\rB\r\n", {{true, false, 1}}},
      {"LF lines", "A\nB\n", {{true, true, 0}, {true, true, 0}}},
      {"LFs in the next block", edge, edgeEndings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("case.nc", c.bytes);
    openForInput(1, at("case.nc"));
    for (const Ending& expected : c.endings) {
      ASSERT_FALSE(atEnd(1));
      readLineView(1);
      const LineEnding ending = lastLineEnding(1);
      EXPECT_EQ(ending.ended, expected.ended);
      EXPECT_EQ(ending.byLineFeed, expected.byLineFeed);
      EXPECT_EQ(ending.lineFeeds, expected.lineFeeds);
    }
    EXPECT_TRUE(atEnd(1));
    closeFile(1);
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

// Counting the file with skipLines ends with error 15 at a read.
void expectSkippingCountsTo15(const std::string& path) {
  openForInput(1, path);
  const RunError error = errorOf([] {
    while (!atEnd(1)) skipLines(1, 1000);
  });
  closeFile(1);
  EXPECT_EQ(error.number, 15);
  EXPECT_EQ(error.place, kPlaceReadLine);
}

// A source whose data holds no CR at all was written on Unix: each LF ends
// a line, and nothing else changes. One CR anywhere in the data brings
// back the CR rules for the whole file (or, past the first block, refuses
// it, as those rules would); a CR after the first 1Ah is no data and
// counts for nothing.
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

  // The only CR lies three blocks into the file. The first block decides
  // for LF lines, and the CR refuses the file once reading meets it (under
  // the CR rules its first line would have been too long): the count of
  // the source ends with error 15 before any part is written, as it always
  // did, without the whole file searched at its open.
  std::string far;
  while (far.size() < 3 * kReadBlockBytes) far += "12 L X+1 Y+2\n";
  put("far.nc", far + "\r\n");
  const auto [lines, error] = readAll("far.nc");
  EXPECT_GE(lines.size(), kReadBlockBytes / 13);
  EXPECT_LT(lines.size(), far.size() / 13);
  EXPECT_EQ(error.number, 15);
  EXPECT_EQ(error.place, kPlaceReadLine);
  expectSkippingCountsTo15(at("far.nc"));

  // The same with a 1Ah before that CR: the data holds no CR, LF rules.
  put("far.nc", far + "\x1a\r\n");
  const auto [unixLines, unixError] = readAll("far.nc");
  EXPECT_EQ(unixLines.size(), far.size() / 13);
  EXPECT_EQ(unixLines.back(), "12 L X+1 Y+2");
  EXPECT_EQ(unixError.number, 62);
}

// A huge file without any CR (a sparse one of 5 GiB here, all zeros after
// its first line) is taken for LF lines from its first block alone, and
// refused at its second line, which is too long; a CR far into it is
// never looked for.
TEST_F(LineFilesRead, HugeFileWithoutCrIsRefusedAtItsFirstLongLine) {
  put("huge.nc", "0 BEGIN PGM 1 MM\n");
  std::error_code failed;
  fs::resize_file(at("huge.nc"), std::uintmax_t{5} << 30, failed);
  if (failed) GTEST_SKIP() << "no sparse file of 5 GiB here: " << failed.message();
  openForInput(1, at("huge.nc"));
  EXPECT_EQ(readLine(1), "0 BEGIN PGM 1 MM");
  const RunError error = errorOf([] { readLine(1); });
  EXPECT_EQ(error.number, 15);
  closeFile(1);
  expectSkippingCountsTo15(at("huge.nc"));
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

// Counts the lines of the file at `path` with skipLines, `step` lines a call with a
// readLine between calls, and expects what reading delivered: `lines`
// lines, ended by the same error at the same place. A refused line ends the
// count where skipLines raised it, and the lines it passed over in that call
// are not counted here.
void expectSkippingCounts(const std::string& path, std::size_t step, std::size_t lines,
                          const RunError& error) {
  SCOPED_TRACE("step " + std::to_string(step));
  std::size_t counted = 0;
  openForInput(1, path);
  const RunError skipError = errorOf([&] {
    while (!atEnd(1)) {
      const std::size_t skipped = skipLines(1, step);
      EXPECT_LE(skipped, step);
      counted += skipped;
      if (!atEnd(1)) {
        readLine(1);
        ++counted;
      }
    }
    readLine(1);
  });
  closeFile(1);
  if (error.number == 15) {
    EXPECT_LE(counted, lines);
  } else {
    EXPECT_EQ(counted, lines);
  }
  EXPECT_EQ(skipError.number, error.number);
  EXPECT_EQ(skipError.place, error.place);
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
      expectSkippingCounts(at("soup.nc"), step, lines.size(), error);
    }
  }
}

// The same on the usual shape of a source, long runs of usual lines ended
// by CR LF (or by LF alone), which the count passes over 128 bytes at a
// time: lines near 255 bytes and one of 256 here and there, an LF CR
// or a lone CR now and then, across block edges.
TEST_F(LineFilesRead, SkippingCountsPlainRunsAsReadingDelivers) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 120; ++round) {
    const bool unixFile = round % 3 == 1;
    const bool tooLong = round % 4 == 3;
    std::string bytes;
    const std::size_t size = kReadBlockBytes * (1 + round % 3) + rng() % 9000;
    while (bytes.size() < size) {
      const unsigned r = rng() % 1000;
      std::size_t length = rng() % 70;
      if (r < 30) length = 200 + rng() % 56;           // up to 255
      if (tooLong && r == 999) length = 256;
      bytes.append(length, static_cast<char>('a' + rng() % 26));
      if (unixFile) {
        bytes += '\n';
      } else if (r < 990) {
        bytes += "\r\n";
      } else {
        bytes += r < 995 ? "\n\r" : "\r";
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    put("plain.nc", bytes);
    const auto [lines, error] = readAll("plain.nc");
    for (std::size_t step : {std::size_t{1} << 30, std::size_t{7}, std::size_t{65536}}) {
      expectSkippingCounts(at("plain.nc"), step, lines.size(), error);
    }
  }
}

// A pass never goes past the lines asked for, however densely the line
// ends stand: a run of empty LF lines has one in every byte.
TEST_F(LineFilesRead, SkippingStopsAtTheLinesAskedFor) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty LF lines", std::string(5000, '\n')},
      {"short CR LF lines", [] {
         std::string bytes;
         for (int k = 0; k < 5000; ++k) bytes += "a\r\n";
         return bytes;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("dense.nc", c.bytes);
    openForInput(1, at("dense.nc"));
    std::size_t counted = 0;
    for (std::size_t got; (got = skipLines(1, 300)) > 0; counted += got) {
      ASSERT_EQ(got, std::min<std::size_t>(300, 5000 - counted));
    }
    closeFile(1);
    EXPECT_EQ(counted, 5000u);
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

}  // namespace
