// The whole job run through runJob with the operator's keys scripted, in a
// scratch directory: part files compared byte for byte with files written
// by hand, the dialogue's rows cell for cell, the failures an operator
// meets, and the guards against lost or overwritten part files.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "splitter/faces/driver.h"
#include "test_support.h"
#include "textio/screen/console.h"
#include "textio/screen/cp866.h"
#include "textio/system/system_console.h"

namespace {

const std::string kFixtures = std::string(TNCSPLIT_SOURCE_DIR) + "/tests/fixtures/";

// A dialogue row as the operator sees it: the text from column 5.
std::string fromColumn5(const char* utf8) { return "    " + cp866(utf8); }

TEST(DriverRun, HundredLinesByThirtyMakeFivePartsAsWrittenByHand) {
  // 30.7 behaves exactly as 30: the answer is rounded down.
  for (const char* answer : {"30", "30.7"}) {
  SCOPED_TRACE(answer);
  ScratchDir dir;
  const std::string fixture = kFixtures + "split_100_by_30/";
  const std::string source = readWholeFile(fixture + "PROG.H");
  writeWholeFile("PROG.H", source);

  ScriptedRun run = runScripted(std::string("PROG.H\r") + answer + "\r");

  EXPECT_EQ(run.status, 0);
  std::vector<std::string> parts = {"TNC_____.1--", "TNC_____.2--", "TNC_____.3--",
                                    "TNC_____.4--", "TNC_____.5--"};
  std::vector<std::string> expectedNames = parts;
  expectedNames.insert(expectedNames.begin(), "PROG.H");
  EXPECT_EQ(directoryNames(), expectedNames);
  for (const std::string& part : parts) {
    EXPECT_EQ(readWholeFile(part), readWholeFile(fixture + part)) << part;
  }
  EXPECT_EQ(readWholeFile("PROG.H"), source) << "the source must stay as it was";

  // The completion screen alone: row 12 from column 30, all else blank.
  for (int row = 1; row <= kScreenRows; ++row) {
    if (row == 12) {
      EXPECT_EQ(trimmedRow(run.screen, row),
                std::string(29, ' ') + cp866("  Гуляй...       !!!"));
    } else {
      EXPECT_EQ(trimmedRow(run.screen, row), "") << "row " << row;
    }
  }
  EXPECT_EQ(run.screen.row, 13);
  EXPECT_EQ(run.screen.column, 1);
  }
}

TEST(DriverRun, DialogueRowsStandCellForCellUpToTheErrorReport) {
  ScratchDir dir;
  writeWholeFile("ONE.H", "0 BEGIN PGM 1 MM\r\n");

  ScriptedRun run = runScripted("one.h\r30\r");

  EXPECT_EQ(run.status, 62);
  EXPECT_EQ(trimmedRow(run.screen, 6),
            fromColumn5("            Строчный Делитель Файлов в коде ISO (TEXT)"));
  const std::string maker = rowText(run.screen, 7).substr(4, 52);
  EXPECT_EQ(maker.substr(0, 15), std::string(15, ' '));
  EXPECT_NE(maker.find("Ver.1.0"), std::string::npos);
  EXPECT_NE(maker.find("23.06.1997"), std::string::npos);
  EXPECT_EQ(rowText(run.screen, 7).substr(56), std::string(24, ' '));
  EXPECT_NE(maker.back(), ' ');
  EXPECT_EQ(trimmedRow(run.screen, 8),
            fromColumn5("                 версия для Heidenhain TNC-151W"));
  EXPECT_EQ(trimmedRow(run.screen, 10),
            fromColumn5("              Введи Имя файла (*.*) >  one.h"));
  EXPECT_EQ(trimmedRow(run.screen, 12), fromColumn5("              В файле  2  строк"));
  EXPECT_EQ(trimmedRow(run.screen, 13),
            fromColumn5("            Введи MAX кол-во строк в одном файле   30"));
  EXPECT_EQ(trimmedRow(run.screen, 15), "Error 62  at pgm-ctr: 130");
  for (int row : {1, 2, 3, 4, 5, 9, 11, 14, 16, 24, 25}) {
    EXPECT_EQ(trimmedRow(run.screen, row), "") << "row " << row;
  }
  // A source this short is refused before any part file exists.
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"ONE.H"});
}

// Small sources and odd answers, each with every part file it must leave.
struct SmallRunCase {
  const char* name;
  std::string source;
  const char* keys;
  int status;
  std::map<std::string, std::vector<std::string>> parts;
};

const std::string kFiveLines = crlfLines({"0 BEGIN PGM 5 MM", "1 BLK FORM 0.1 Z X+0 Y+0 Z-20",
                                          "2 TOOL CALL 1 Z S900", "3 L X+4 Y-2 Z-1.5 R F200",
                                          "4 END PGM 5 MM"});

// What the five-line source gives with a limit of -5: one copied line a part.
const std::map<std::string, std::vector<std::string>> kFiveLinesOneLinePerPart = {
    {"TNC_____.1--",
     {"0 BEGIN PGM 5 MM", "1 L Z+100. R F3000 M", "2 STOP M30", "3 END PGM 5 MM"}},
    {"TNC_____.2--",
     {"0 BEGIN PGM 6 MM", "1 BLK FORM 0.1 Z X+0 Y+0 Z-20", "2 TOOL CALL 1 Z S900",
      "3 L X Y R F1000", "4 L Z+20 R F3000 M3", "5 L Z R F100 M",
      "6 BLK FORM 0.1 Z X+0 Y+0 Z-20", "7 L Z+100. R F3000 M", "8 STOP M30",
      "9 END PGM 6 MM"}},
    {"TNC_____.3--",
     {"0 BEGIN PGM 7 MM", "1 BLK FORM 0.1 Z X+0 Y+0 Z-20", "2 TOOL CALL 1 Z S900",
      "3 L X+0 Y+0 R F1000", "4 L Z+20 R F3000 M3", "5 L Z R F100 M", "6 TOOL CALL 1 Z S900",
      "7 STOP M30", "8 END PGM 7 MM"}},
};

const SmallRunCase kSmallRuns[] = {
    {"three_lines_one_part_no_notice",
     crlfLines({"10 BEGIN PGM 0077 MM", "20 L X+1", "30 END PGM 0077 MM"}), "S.H\r30\r", 0,
     {{"TNC_____.1--", {"0 BEGIN PGM 0077 MM", "1 STOP M30", "2 END PGM 0077 MM"}}}},
    {"two_lines_make_no_part", crlfLines({"7 BEGIN PGM 3 MM", "8 L X+1"}), "S.H\r30\r", 62, {}},
    {"one_line_without_line_end_makes_no_part", "5 L X+1", "S.H\r30\r", 62, {}},
    {"empty_source_makes_no_part", "", "S.H\r30\r", 62, {}},
    {"answer_zero", kFiveLines, "S.H\r0\r", 0, kFiveLinesOneLinePerPart},
    {"answer_empty", kFiveLines, "S.H\r\r", 0, kFiveLinesOneLinePerPart},
    {"answer_not_a_number", kFiveLines, "S.H\rabc\r", 0, kFiveLinesOneLinePerPart},
    {"answer_with_fraction_counts_whole", kFiveLines, "S.H\r5.9\r", 0, kFiveLinesOneLinePerPart},
    {"last_line_fills_the_part_to_its_limit", kFiveLines, "S.H\r7\r", 0,
     {{"TNC_____.1--",
       {"0 BEGIN PGM 5 MM", "1 BLK FORM 0.1 Z X+0 Y+0 Z-20", "2 TOOL CALL 1 Z S900",
        "3 STOP M30", "4 END PGM 5 MM"}}}},
    {"end_of_keys_acts_as_enter", kFiveLines, "S.H", 0, kFiveLinesOneLinePerPart},
};

TEST(DriverRun, SmallSourcesAndOddAnswersLeaveExactlyTheseParts) {
  for (const SmallRunCase& c : kSmallRuns) {
    ScratchDir dir;
    writeWholeFile("S.H", c.source);
    ScriptedRun run = runScripted(c.keys);
    EXPECT_EQ(run.status, c.status) << c.name;
    std::vector<std::string> expectedNames = {"S.H"};
    for (const auto& [name, lines] : c.parts) {
      expectedNames.push_back(name);
      EXPECT_EQ(readWholeFile(name), crlfLines(lines)) << c.name << " " << name;
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(directoryNames(), expectedNames) << c.name;
    EXPECT_EQ(readWholeFile("S.H"), c.source) << c.name;
  }
}

// A source of n lines numbered from 0, "k L X+k Y-k" with a Z move now and
// then, so that every copied line can be told from every other.
std::string numberedSource(int n) {
  std::vector<std::string> lines;
  for (int k = 0; k < n; ++k) {
    std::string body = (k % 7 == 3) ? "L Z-" + std::to_string(k % 11) : "L X+" +
        std::to_string(k) + " Y-" + std::to_string(k) + " R F1000";
    lines.push_back(std::to_string(k) + " " + body);
  }
  return crlfLines(lines);
}

std::string afterNumber(const std::string& line) {
  return line.substr(line.find(' ') + 1);
}

TEST(DriverRun, EveryPartOfEverySizeAndLimitHoldsTheSourceInOrder) {
  const int sizes[] = {3, 4, 5, 9, 10, 26, 37, 100, 251};
  const int answers[] = {0, 5, 6, 7, 10, 11, 12, 30, 300};
  for (int n : sizes) {
    for (int answer : answers) {
      SCOPED_TRACE("source of " + std::to_string(n) + " lines, answer " +
                   std::to_string(answer));
      ScratchDir dir;
      writeWholeFile("G.H", numberedSource(n));
      ScriptedRun run = runScripted("G.H\r" + std::to_string(answer) + "\r");
      ASSERT_EQ(run.status, 0);
      const std::vector<std::string> source = splitCrlf(readWholeFile("G.H"));

      // Parts 1, 2, ... in order, named by the first three characters of
      // their number and "---"; nothing else in the directory.
      std::vector<std::string> names;
      for (int k = 1;; ++k) {
        std::string name = "TNC_____." + (std::to_string(k) + "---").substr(0, 3);
        if (!fileExists(name)) break;
        names.push_back(name);
      }
      ASSERT_FALSE(names.empty());
      EXPECT_EQ(directoryNames().size(), names.size() + 1);
      std::vector<std::string> copied;
      for (std::size_t p = 0; p < names.size(); ++p) {
        const bool first = p == 0, last = p + 1 == names.size();
        std::vector<std::string> lines = splitCrlf(readWholeFile(names[p]));
        ASSERT_GE(lines.size(), first ? 3u : 9u);
        for (std::size_t i = 0; i < lines.size(); ++i) {
          EXPECT_EQ(lines[i].substr(0, lines[i].find(' ')), std::to_string(i))
              << names[p] << " line " << i;
        }
        std::size_t begin = 0, end = lines.size();
        if (!first) {
          EXPECT_EQ(afterNumber(lines[0]), "BEGIN PGM " + std::to_string(p) + " MM");
          EXPECT_EQ(lines[1], source[1]);
          EXPECT_EQ(lines[2], source[2]);
          EXPECT_EQ(lines[3].substr(0, 5), "3 L X");
          EXPECT_EQ(lines[4].substr(0, 5), "4 L Z");
          EXPECT_EQ(lines[5].substr(0, 5), "5 L Z");
          begin = 6;
        }
        const std::string program = first ? "" : std::to_string(p);
        if (last) {
          EXPECT_EQ(afterNumber(lines[end - 2]), "STOP M30");
          EXPECT_EQ(afterNumber(lines[end - 1]), "END PGM " + program + " MM");
          end -= 2;
        } else {
          EXPECT_EQ(afterNumber(lines[end - 3]), "L Z+100. R F3000 M");
          EXPECT_EQ(afterNumber(lines[end - 2]), "STOP M30");
          EXPECT_EQ(afterNumber(lines[end - 1]), "END PGM " + program + " MM");
          end -= 3;
          if (answer >= 11) {
            EXPECT_EQ(lines.size(), static_cast<std::size_t>(answer - 1));
          }
        }
        EXPECT_GE(end - begin, 1u) << "every part holds a copied line";
        for (std::size_t i = begin; i < end; ++i) copied.push_back(afterNumber(lines[i]));
      }
      ASSERT_EQ(copied.size(), static_cast<std::size_t>(n - 2));
      for (int k = 0; k < n - 2; ++k) EXPECT_EQ(copied[k], afterNumber(source[k]));
    }
  }
}

// A source that can never be split (fewer than three lines) ends with
// error 62 before any part file is created or emptied: an old part stays
// as it was.
TEST(DriverRun, SourceTooShortToSplitLeavesOldPartsAlone) {
  const std::string kOld = "0 BEGIN PGM 99 MM\r\n1 END PGM 99 MM\r\n";
  const std::string sources[] = {"", "\x1a", "0 BEGIN PGM 1 MM\r\n",
                                 crlfLines({"0 BEGIN PGM 1 MM", "1 L X+1"})};
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    ScratchDir dir;
    writeWholeFile("S.H", source);
    writeWholeFile("TNC_____.1--", kOld);
    ScriptedRun run = runScripted("S.H\r30\r");
    EXPECT_EQ(run.status, 62);
    EXPECT_EQ(trimmedRow(run.screen, 15), "Error 62  at pgm-ctr: 130");
    EXPECT_EQ(readWholeFile("TNC_____.1--"), kOld);
    EXPECT_EQ(directoryNames(), (std::vector<std::string>{"S.H", "TNC_____.1--"}));
  }
}

TEST(DriverRun, MissingSourceIsReportedRightAfterTheName) {
  ScratchDir dir;
  ScriptedRun run = runScripted("NOSUCH.H\r30\r");
  EXPECT_EQ(run.status, 53);
  EXPECT_EQ(trimmedRow(run.screen, 12), "Error 53  at pgm-ctr: 110");
  EXPECT_EQ(trimmedRow(run.screen, 13), "");
  EXPECT_TRUE(directoryNames().empty());
}

// The screen's report stays as it is; the same failure is told in words on
// standard error once the run is over, and a normal end tells only the cut
// warnings (one line a part: every cut comes before the tool call, and the
// source's only move is one of its last two lines, never copied).
TEST(DriverRun, DialogueErrorsAreAlsoToldInWords) {
  const struct {
    const char* keys;
    int status;
    const char* screenRow;  // where the report stands, and what it says
    int row;
    const char* words;
  } cases[] = {
      {"nosuch.h\r30\r", 53, "Error 53  at pgm-ctr: 110", 12,
       "tncsplit: nosuch.h: no such file (error 53)\n"},
      {"S.H\r1E39\r", 6, "Error 6  at pgm-ctr: 310", 15,
       "tncsplit: line limit too large (error 6)\n"},
      {"S.H\r-10\r", 0, "", 15,
       "tncsplit: TNC_____.2-- starts before the first tool call (TOOL CALL on source line 3); its opening "
       "block moves and turns the spindle on with no tool called\n"
       "tncsplit: TNC_____.3-- starts before the first tool call (TOOL CALL on source line 3); its opening "
       "block moves and turns the spindle on with no tool called\n"
       "tncsplit: --safe-cuts would end the run: no safe cut before source line 2; a line limit of 7 or more "
       "would do\n"
       "tncsplit: source line 4 (L) is one of the source's last two lines, which the final block (STOP M30, "
       "END PGM) replaces, but it is no end block: what it does is lost; no cut mends that\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ScratchDir dir;
    writeWholeFile("S.H", kFiveLines);
    ScriptedRun run = runScripted(c.keys);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(trimmedRow(run.screen, c.row), c.screenRow);
    EXPECT_EQ(run.words, c.words);
  }
}

TEST(DriverRun, EmptyNameIsError64) {
  ScratchDir dir;
  ScriptedRun run = runScripted("\r30\r");
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(trimmedRow(run.screen, 12), "Error 64  at pgm-ctr: 110");
}

TEST(DriverRun, LineLimitTooLargeForAStoredNumberIsError6BeforeAnyPart) {
  ScratchDir dir;
  writeWholeFile("S.H", kFiveLines);
  ScriptedRun run = runScripted("S.H\r1E39\r");
  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(trimmedRow(run.screen, 15), "Error 6  at pgm-ctr: 310");
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"S.H"});
}

TEST(DriverRun, ReadOnlyPartFileIsRefusedAndKept) {
  ScratchDir dir;
  writeWholeFile("S.H", kFiveLines);
  writeWholeFile("TNC_____.1--", "kept\r\n");
  chmod("TNC_____.1--", 0444);
  ScriptedRun run = runScripted("S.H\r30\r");
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(readWholeFile("TNC_____.1--"), "kept\r\n");
}

TEST(DriverRun, SourceNamedLikeThePartFileIsNeverEmptied) {
  ScratchDir dir;
  writeWholeFile("TNC_____.1--", kFiveLines);
  ScriptedRun run = runScripted("tnc_____.1--\r30\r");
  EXPECT_EQ(run.status, 55);
  EXPECT_EQ(readWholeFile("TNC_____.1--"), kFiveLines);
}

// 999 part files is the most that three suffix characters name; a run that
// needs the 1000th would overwrite part 100, so it is refused before any
// part file exists.
TEST(DriverRun, ThousandthPartIsRefusedBeforeAnyPartIsWritten) {
  ScratchDir dir;
  writeWholeFile("BIG.H", numberedSource(1002));  // 1000 copied lines
  ScriptedRun run = runScripted("BIG.H\r0\r");
  EXPECT_EQ(run.status, 58);
  EXPECT_EQ(trimmedRow(run.screen, 15), "Error 58  at pgm-ctr: 420");
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"BIG.H"});
}

TEST(DriverRun, NineHundredNinetyNinePartsAreAllWritten) {
  ScratchDir dir;
  writeWholeFile("BIG.H", numberedSource(1001));  // 999 copied lines
  ScriptedRun run = runScripted("BIG.H\r0\r");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(directoryNames().size(), 1000u);
  EXPECT_EQ(splitCrlf(readWholeFile("TNC_____.999")).back(), "8 END PGM 998 MM");
  EXPECT_EQ(splitCrlf(readWholeFile("TNC_____.100"))[6], "6 L X+99 Y-99 R F1000");
}

TEST(DriverRun, OverlongSourceLineIsRefusedBeforeAnyPartExists) {
  ScratchDir dir;
  writeWholeFile("LONG.H", crlfLines({"0 BEGIN PGM 1 MM", "1 L X+" + std::string(300, '1'),
                                      "2 L Y+1", "3 END PGM 1 MM"}));
  ScriptedRun run = runScripted("LONG.H\r30\r");
  EXPECT_EQ(run.status, 15);
  EXPECT_EQ(trimmedRow(run.screen, 12), "Error 15  at pgm-ctr: 130");
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"LONG.H"});
}

// A disk that fills up while the first part is written: the run ends with
// error 61 and the part keeps every byte the disk took. The file size limit
// stands for the full disk, in a child process so that the limit stays
// there.
TEST(DriverRun, FullDiskEndsTheRunAndKeepsWhatWasWritten) {
  ScratchDir dir;
  const std::string fixture = kFixtures + "split_100_by_30/";
  writeWholeFile("PROG.H", readWholeFile(fixture + "PROG.H"));
  constexpr rlim_t kDiskBytes = 500;  // part 1 holds 668
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{kDiskBytes, kDiskBytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    ScriptedRun run = runScripted("PROG.H\r30\r");
    _exit(run.status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 61);
  // The line the disk took in part is cut off again: the part ends with
  // the last line that went in whole.
  const std::string written = readWholeFile("TNC_____.1--");
  const std::string whole = readWholeFile(fixture + "TNC_____.1--");
  const std::size_t lastWholeLine = whole.rfind("\r\n", kDiskBytes - 2) + 2;
  EXPECT_EQ(written, whole.substr(0, lastWholeLine));
  ASSERT_GE(written.size(), 19u);
  EXPECT_EQ(written.substr(written.size() - 19), "\r\n20 L Z-2.5 F500\r\n");
  EXPECT_FALSE(fileExists("TNC_____.2--"));
}

TEST(DriverRun, BreakBeforeTheFirstTextEndsTheRunQuietly) {
  ScratchDir dir;
  ScriptedRun run = runScripted("S.H\r30\r", /*breakAtStart=*/true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(sys::breakRequested.load(), 0);
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(trimmedRow(run.screen, row), "");
  EXPECT_TRUE(directoryNames().empty());
}


// The dialogue's look before each copied line acts on an end asked from
// outside and on a new window size, and on nothing else: a Ctrl-Break
// waits for the part notice.
TEST(DialogueFace, ItsLookBeforeALineActsOnEndsAndNewSizesOnly) {
  ScratchDir dir;
  struct State {
    const char* name;
    int end, resize, brk;
  } const states[] = {
      {"nothing asked", 0, 0, 0},
      {"terminate", sys::kEndTerminate, 0, 0},
      {"hang-up", sys::kEndHangup, 0, 0},
      {"new window size", 0, 1, 0},
      {"Ctrl-Break (acted on at the part notice, not here)", 0, 0, 1},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("SCREEN", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    bool acted = false;
    {
      Console console(sys::Stream{in}, sys::Stream{out});
      DialogueFace face(console);
      sys::endRequested = state.end;
      sys::resizeRequested = state.resize;
      sys::breakRequested = state.brk;
      SplitJob job;
      try {
        face.eachLine(job, 1);
      } catch (const RunEnded& ended) {
        acted = true;
        EXPECT_EQ(ended.status, 128 + state.end);
      }
      if (state.resize != 0 && sys::resizeRequested == 0) acted = true;  // redrawn
    }
    ::close(in);
    ::close(out);
    sys::endRequested = 0;
    sys::resizeRequested = 0;
    sys::breakRequested = 0;
    EXPECT_EQ(acted, state.end != 0 || state.resize != 0);
    if (state.brk != 0) {
      EXPECT_FALSE(acted);
    }
  }
}

}  // namespace
