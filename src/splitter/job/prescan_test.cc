#include "splitter/job/prescan.h"


#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "textio/screen/console.h"
#include "textio/files/line_files.h"
#include "textio/run_error.h"

namespace {

// A console with no terminal on either side: keys from /dev/null.
struct QuietConsole {
  QuietStreams streams;
  Console console{streams.input(), streams.output()};
  DialogueFace face{console};
};

std::string fortyThreeLines(const char* end) {
  std::string s;
  for (int k = 0; k < 43; ++k) s += std::to_string(k) + " L X+" + std::to_string(k) + end;
  return s;
}

struct PreScanCase {
  const char* name;
  std::string bytes;
  float count;
  const char* setup1;
  const char* setup2;
};

TEST(PreScan, CountsLinesAndKeepsTheSecondAndThird) {
  std::string noFinalEnd = fortyThreeLines("\r\n");
  noFinalEnd.resize(noFinalEnd.size() - 2);
  std::string lfOnly = fortyThreeLines("\n");
  lfOnly.resize(200, 'x');
  const PreScanCase cases[] = {
      {"empty", "", 0, "", ""},
      {"ctrl_z_first", "\x1A" "0 L X+1\r\n", 0, "", ""},
      {"one_line", "0 L X+1\r\n", 1, "", ""},
      {"two_lines", "0 A\r\n1 B\r\n", 2, "1 B", ""},
      {"crlf_after_each", fortyThreeLines("\r\n"), 43, "1 L X+1", "2 L X+2"},
      {"no_line_end_after_the_last", noFinalEnd, 43, "1 L X+1", "2 L X+2"},
      {"ctrl_z_after_the_last", fortyThreeLines("\r\n") + "\x1A", 43, "1 L X+1", "2 L X+2"},
      {"one_more_crlf_is_an_empty_last_line", fortyThreeLines("\r\n") + "\r\n", 44, "1 L X+1",
       "2 L X+2"},
      {"lf_ends_no_line_where_a_cr_ends_one", lfOnly + "\r\n", 1, "", ""},
      {"lf_ends_the_lines_of_a_source_without_cr", fortyThreeLines("\n"), 43, "1 L X+1",
       "2 L X+2"},
      {"cr_after_ctrl_z_is_no_data", fortyThreeLines("\n") + "\x1A\r\n", 43, "1 L X+1",
       "2 L X+2"},
      {"empty_and_cp866_setup_lines", "0 A\r\n\r\n\t2 \x8F\xE0\xAE\xA3 \r\n3\r\n", 4, "",
       "\t2 \x8F\xE0\xAE\xA3 "},
  };
  for (const PreScanCase& c : cases) {
    ScratchDir dir;
    writeWholeFile("SRC.H", c.bytes);
    QuietConsole quiet;
    SplitJob job;
    job.sourceName = "SRC.H";
    preScanSource(job, quiet.face);
    EXPECT_EQ(job.sourceLineCount, c.count) << c.name;
    EXPECT_EQ(job.setupLines[0], c.setup1) << c.name;
    EXPECT_EQ(job.setupLines[1], c.setup2) << c.name;
    // The source is closed again: file number 1 is free to open.
    EXPECT_NO_THROW(openForInput(kSourceFile, "SRC.H")) << c.name;
    closeAllFiles();
  }
}

// 2^24 lines are the most a stored count holds exactly; one more would be
// counted as the same number and the copy would stop two lines early.
void expectError6PastTheStoredCount(const std::string& end) {
  ScratchDir dir;
  const std::size_t most = 16777216;
  for (std::size_t lines : {most, most + 1}) {
    SCOPED_TRACE(std::to_string(lines) + " lines");
    std::string bytes;
    bytes.reserve(lines * end.size());
    for (std::size_t k = 0; k < lines; ++k) bytes += end;
    writeWholeFile("LONG.H", bytes);
    QuietConsole quiet;
    SplitJob job;
    job.sourceName = "LONG.H";
    if (lines == most) {
      preScanSource(job, quiet.face);
      EXPECT_EQ(job.sourceLineCount, 16777216.0f);
    } else {
      try {
        preScanSource(job, quiet.face);
        ADD_FAILURE() << "a source of 2^24 + 1 lines was counted";
      } catch (const RunError& e) {
        EXPECT_EQ(e.number, 6);
      }
      closeAllFiles();
    }
  }
}

// Lone CRs, and CR LF lines, the usual shape of a source.
TEST(PreScan, SourceLongerThanAStoredCountHoldsIsError6) { expectError6PastTheStoredCount("\r"); }

TEST(PreScan, UsualSourceLongerThanAStoredCountHoldsIsError6) { expectError6PastTheStoredCount("\r\n"); }

TEST(PreScan, MissingSourceIsError53) {
  ScratchDir dir;
  QuietConsole quiet;
  SplitJob job;
  job.sourceName = "NONE.H";
  try {
    preScanSource(job, quiet.face);
    ADD_FAILURE() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number, 53);
  }
}

}  // namespace
