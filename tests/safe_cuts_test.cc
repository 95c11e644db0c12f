// Cuts that break the program, end to end: the warnings after a run on the
// command line and after the dialogue, and --safe-cuts: the cuts it moves,
// the run it refuses before any part file, and random programs whose parts
// must start only where a cut is safe, stay within the limit and join up to
// the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "splitter/faces/command_line.h"
#include "splitter/dialect/cut_safety.h"
#include "splitter/job/part_count.h"
#include "splitter/job/part_files.h"
#include "test_support.h"

namespace {

struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string readBack(std::FILE* file) {
  std::string bytes;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

// The command line's whole run in this process, its output kept.
CommandRun runCommand(std::vector<std::string> args) {
  args.insert(args.begin(), "tncsplit");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  CommandRun run;
  // The run closes its standard output at the end, as the program does:
  // it gets a copy of the descriptor, the file stays to be read.
  run.status = runCommandLine(static_cast<int>(args.size()), argv.data(), ::dup(fileno(out)), fileno(err));
  run.out = readBack(out);
  run.err = readBack(err);
  return run;
}

// Blocks numbered from 0, CR LF after each.
std::string program(const std::vector<std::string>& blocks) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < blocks.size(); ++i) lines.push_back(std::to_string(i) + " " + blocks[i]);
  return crlfLines(lines);
}

// A small plate: a contour with RL and a rounding, a circle, a pecking
// cycle called by M99 and by a subprogram, M4, a Q parameter.
std::vector<std::string> plateBlocks() {
  return {
      "BEGIN PGM 77 MM",                  // 1
      "BLK FORM 0.1 Z X+0 Y+0 Z-20",      // 2
      "BLK FORM 0.2 X+100 Y+80 Z+0",      // 3
      "TOOL CALL 1 Z S2000",              // 4
      "L Z+100 R0 F MAX M3",              // 5
      "L X-10 Y-10 R0 F MAX",             // 6
      "L Z-5 R0 F200",                    // 7
      "L X+0 Y+0 RL F300",                // 8  RL
      "L X+100",                          // 9
      "RND R5",                           // 10
      "L Y+80",                           // 11
      "L X+0",                            // 12
      "L Y+0",                            // 13
      "L X-10 Y-10 R0",                   // 14 R0
      "CC X+50 Y+40",                     // 15
      "L X+70 Y+40 R0 F MAX",             // 16
      "L Z-3 R0 F100",                    // 17
      "C X+70 Y+40 DR+ R0 F200",          // 18 uses the CC of 15
      "L Z+100 R0 F MAX",                 // 19
      "TOOL CALL 2 Z S1200",              // 20
      "CYCL DEF 1.0 PECKING",             // 21
      "CYCL DEF 1.1 SET UP -2",           // 22
      "CYCL DEF 1.2 DEPTH -20",           // 23
      "CYCL DEF 1.3 PECKG -5",            // 24
      "CYCL DEF 1.4 DWELL 0",             // 25
      "CYCL DEF 1.5 F100",                // 26
      "L X+10 Y+10 R0 F MAX M3",          // 27
      "L Z+2 R0 F MAX M99",               // 28 calls the cycle of 21
      "FN 0: Q1 = +30",                   // 29
      "CALL LBL 1",                       // 30 the subprogram reads Q1, calls the cycle
      "L Z+100 R0 F MAX M5",              // 31
      "TOOL CALL 3 Z S800",               // 32
      "L X+50 Y+40 R0 F MAX M4",          // 33 M4
      "L Z+2 R0 F MAX",                   // 34
      "L Z-10 R0 F50",                    // 35
      "L Z+100 R0 F MAX M5",              // 36 M5
      "L X+0 Y+0 R0 F MAX M30",           // 37
      "LBL 1",                            // 38
      "L X+Q1 Y+60 R0 F MAX M99",         // 39
      "L X+70 R0 F MAX M99",              // 40
      "LBL 0",                            // 41
      "L X+0 Y+0 R0 F MAX",               // 42
      "STOP M30",                         // 43, not copied
      "END PGM 77 MM",                    // 44, not copied
  };
}

TEST(CutWarningsAfterRun, CommandLineTellsEveryUnsafeCutAndKeepsItsStatus) {
  ScratchDir dir;
  writeWholeFile("PLATE.H", program(plateBlocks()));
  // A limit of 20 (stored 15): part 1 holds lines 1 to 16, the others 10
  // lines each: the cuts fall before 17 (between the CC and its arc), 27
  // (between the cycle and its M99) and 37 (safe).
  CommandRun run = runCommand({"-l", "20", "PLATE.H"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "tncsplit: TNC_____.2-- starts between a circle centre and the arc that uses it (CC on source "
            "line 15, the arc on source line 18); --safe-cuts would cut before line 15\n"
            "tncsplit: TNC_____.3-- starts between a cycle definition and its call (CYCL DEF 1 on source "
            "line 21, called on source line 28); --safe-cuts would cut before line 21\n"
            "tncsplit: LBL 1 on source line 38 is in TNC_____.4-- but is called from source line 30 in "
            "TNC_____.3--; no cut mends that\n");
  // A limit of 14 (stored 9): part 1 holds lines 1 to 10, the others 4
  // lines each; the contour alone (lines 8 to 14) is longer than that.
  run = runCommand({"-l", "14", "PLATE.H"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "tncsplit: TNC_____.2-- starts inside a radius-compensated contour (RL since source line 8)\n"
            "tncsplit: TNC_____.5-- starts inside a cycle definition (CYCL DEF 1 since source line 21)\n"
            "tncsplit: TNC_____.6-- starts between a cycle definition and its call (CYCL DEF 1 on source "
            "line 21, called on source line 28)\n"
            "tncsplit: TNC_____.8-- starts with the spindle turning counterclockwise (M4 since source line "
            "33); its opening block turns it clockwise\n"
            "tncsplit: TNC_____.9-- starts inside a subprogram (LBL 1 on source line 38 to LBL 0 on source "
            "line 41)\n"
            "tncsplit: --safe-cuts would end the run: no safe cut from source line 9 to 12; a line limit of "
            "20 or more would do\n"
            "tncsplit: LBL 1 on source line 38 is in TNC_____.8-- but is called from source line 30 in "
            "TNC_____.6--; no cut mends that\n");
}

TEST(CutWarningsAfterRun, DialogueTellsThemBelowItsScreen) {
  ScratchDir dir;
  writeWholeFile("PLATE.H", program(plateBlocks()));
  const ScriptedRun run = runScripted("PLATE.H\r38\r");
  EXPECT_EQ(run.status, 0);
  // A limit of 38 (stored 33): one cut, before line 35, while M4 turns the
  // spindle; the subprogram lies in the second part, its call in the first.
  EXPECT_EQ(run.words,
            "tncsplit: TNC_____.2-- starts with the spindle turning counterclockwise (M4 since source line "
            "33); its opening block turns it clockwise; --safe-cuts would cut before line 33\n"
            "tncsplit: LBL 1 on source line 38 is in TNC_____.2-- but is called from source line 30 in "
            "TNC_____.1--; no cut mends that\n");
}

TEST(CutWarningsAfterRun, NoneAfterARunThatFails) {
  ScratchDir dir;
  writeWholeFile("PLATE.H", program(plateBlocks()));
  // The third part file cannot be written: the run ends there, its cuts
  // unfinished, and only the error is told.
  writeWholeFile("TNC_____.3--", "0 OLD\r\n");
  std::filesystem::permissions("TNC_____.3--", std::filesystem::perms::owner_read);
  const CommandRun run = runCommand({"-l", "20", "PLATE.H"});
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.err, "tncsplit: TNC_____.3--: access denied (error 75)\n");
}

TEST(CutWarningsAfterRun, NoneForSafeCutsOrOnePart) {
  ScratchDir dir;
  writeWholeFile("PLATE.H", program(plateBlocks()));
  EXPECT_EQ(runCommand({"-l", "100", "PLATE.H"}).err, "");  // one part file
  writeWholeFile("MOVES.H", program({"BEGIN PGM 1 MM", "L X+0 R0 F MAX", "L X+1 R0", "L X+2 R0", "L X+3 R0",
                                     "L X+4 R0", "L X+5 R0", "L X+6 R0", "L X+7 R0", "STOP M30",
                                     "END PGM 1 MM"}));
  const CommandRun run = runCommand({"-l", "10", "MOVES.H"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}


// The copied lines of a run's part files, their numbers cut off: each part
// without its opening block (continuations) and its closing or final block.
std::vector<std::string> copiedLines(int parts) {
  std::vector<std::string> lines;
  for (int part = 1; part <= parts; ++part) {
    std::vector<std::string> file = splitCrlf(readWholeFile(partFileName(partSuffixFor(static_cast<StoredNumber>(part)))));
    const std::size_t from = part == 1 ? 0 : 6;
    const std::size_t blockLines = part == parts ? 2 : 3;
    EXPECT_GE(file.size(), from + blockLines + 1) << "part " << part;
    if (file.size() < from + blockLines + 1) return lines;
    for (std::size_t i = from; i + blockLines < file.size(); ++i) lines.push_back(file[i].substr(file[i].find(' ') + 1));
  }
  return lines;
}

// Text lines without their LF.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The first source line of each part, from the verbose lines
// ("TNC_____.2--: 15 lines, source lines 15 to 20").
std::vector<std::uint32_t> partStartsTold(const std::string& verbose) {
  std::vector<std::uint32_t> starts;
  for (std::size_t at = verbose.find("source lines "); at != std::string::npos;
       at = verbose.find("source lines ", at + 1)) {
    starts.push_back(static_cast<std::uint32_t>(std::stoul(verbose.substr(at + 13))));
  }
  return starts;
}

const std::string kBracket = std::string(TNCSPLIT_SOURCE_DIR) + "/examples/BRACKET.H";

TEST(SafeCuts, TheBracketIsWarnedOfAtAUsualLimitAndCutSafelyWithTheOption) {
  ScratchDir dir;
  writeWholeFile("BRACKET.H", readWholeFile(kBracket));
  CommandRun run = runCommand({"-l", "120", "BRACKET.H"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "tncsplit: TNC_____.2-- starts inside a radius-compensated contour (RR since source line 114); "
            "--safe-cuts would cut before line 114\n"
            "tncsplit: LBL 1 on source line 255 is in TNC_____.3-- but is called from source line 214 in "
            "TNC_____.2-- and 1 more call from other part files; no cut mends that\n"
            "tncsplit: source line 268 (LBL 0) is one of the source's last two lines, which the final block "
            "(STOP M30, END PGM) replaces, but it is no end block: what it does is lost; no cut mends that\n");
  run = runCommand({"-v", "--safe-cuts", "-l", "120", "BRACKET.H"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "TNC_____.1--: 116 lines, source lines 1 to 113\n"
            "TNC_____.2--: 113 lines, source lines 114 to 217\n"
            "TNC_____.3--: 58 lines, source lines 218 to 267\n");
  EXPECT_EQ(run.err,
            "tncsplit: LBL 1 on source line 255 is in TNC_____.3-- but is called from source line 214 in "
            "TNC_____.2--; no cut mends that\n"
            "tncsplit: source line 268 (LBL 0) is one of the source's last two lines, which the final block "
            "(STOP M30, END PGM) replaces, but it is no end block: what it does is lost; no cut mends that\n");
  run = runCommand({"--safe-cuts", "-l", "20", "BRACKET.H"});
  EXPECT_EQ(run.status, 58);
  EXPECT_EQ(run.err,
            "tncsplit: --safe-cuts: no safe cut from source line 173 to 182; a line limit of 36 or more would "
            "do (error 58)\n");
  // At every limit from the smallest that does: parts start at safe lines
  // only, no part file is longer than the limit, and the copied lines are
  // the source's.
  const std::vector<std::string> lines = splitCrlf(readWholeFile("BRACKET.H"));
  CutWatch watch;
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) watchLine(watch, lines[i]);
  std::vector<std::string> copies;
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) copies.push_back(lines[i].substr(lines[i].find(' ') + 1));
  for (int limit = 36; limit <= 272; limit += 4) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    ScratchDir parts;
    writeWholeFile("BRACKET.H", readWholeFile(kBracket));
    run = runCommand({"-v", "--safe-cuts", "-l", std::to_string(limit), "BRACKET.H"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint32_t> starts = partStartsTold(run.out);
    for (std::size_t p = 1; p < starts.size(); ++p) EXPECT_TRUE(cutIsSafe(watch, starts[p])) << starts[p];
    for (const std::string& name : directoryNames()) {
      if (name == "BRACKET.H") continue;
      EXPECT_LE(splitCrlf(readWholeFile(name)).size(), static_cast<std::size_t>(limit)) << name;
    }
    EXPECT_EQ(copiedLines(static_cast<int>(starts.size())), copies);
  }
}

TEST(SafeCuts, EveryCutMovesBackToASafeLine) {
  ScratchDir dir;
  const std::vector<std::string> blocks = plateBlocks();
  writeWholeFile("PLATE.H", program(blocks));
  // A limit of 20 (stored 15): the count would cut before 17, 27 and 37;
  // the plan before 15 (the CC), 21 (the cycle), 31 and 38 (the subprogram).
  const CommandRun run = runCommand({"-v", "--safe-cuts", "-l", "20", "PLATE.H"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "TNC_____.1--: 17 lines, source lines 1 to 14\n"
            "TNC_____.2--: 15 lines, source lines 15 to 20\n"
            "TNC_____.3--: 19 lines, source lines 21 to 30\n"
            "TNC_____.4--: 16 lines, source lines 31 to 37\n"
            "TNC_____.5--: 13 lines, source lines 38 to 42\n");
  // What no cut can mend is still told.
  EXPECT_EQ(run.err,
            "tncsplit: LBL 1 on source line 38 is in TNC_____.5-- but is called from source line 30 in "
            "TNC_____.3--; no cut mends that\n");
  std::vector<std::string> copies;
  for (std::size_t i = 0; i + 2 < blocks.size(); ++i) copies.push_back(blocks[i]);
  EXPECT_EQ(copiedLines(5), copies);
  // The parts keep the usual blocks: the second opens as any continuation.
  const std::vector<std::string> second = splitCrlf(readWholeFile("TNC_____.2--"));
  EXPECT_EQ(second[0], "0 BEGIN PGM 78 MM");
  EXPECT_EQ(second[3], "3 L X-10 Y-10 R F1000");
  EXPECT_EQ(second[6], "6 CC X+50 Y+40");
  EXPECT_EQ(second.back(), "14 END PGM 78 MM");
}

// The words of the cut marks that --plot draws ringed, in the order drawn.
std::vector<std::string> warnedCutMarks(const std::string& svg) {
  std::vector<std::string> words;
  const std::string mark = "<g><title>";
  for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    const std::size_t from = at + mark.size();
    words.push_back(svg.substr(from, svg.find("</title>", from) - from));
  }
  return words;
}

// The picture of a run marks exactly the cuts the same run warns of, with
// the words of its warning; the cuts it does not warn of are drawn plain.
// A dry run warns and draws the same.
TEST(CutWarningsAfterRun, ThePictureMarksTheCutsTheRunWarnsOf) {
  struct Case {
    const char* name;
    std::string source;
    const char* lines;
    std::size_t warned;  // how many of the cuts
  };
  const Case cases[] = {
      {"the bracket by 120", readWholeFile(kBracket), "120", 1},
      {"the plate by 14", program(plateBlocks()), "14", 5},
      {"the plate by 20", program(plateBlocks()), "20", 2},
      {"the plate in one part", program(plateBlocks()), "100", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeWholeFile("SOURCE.H", c.source);
    const CommandRun run = runCommand({"-l", c.lines, "--plot", "cuts.svg", "SOURCE.H"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> told;
    const std::string starts = "tncsplit: TNC_____.";
    for (const std::string& line : splitLines(run.err)) {
      if (line.rfind(starts, 0) == 0 && line.find("-- starts ") != std::string::npos) {
        told.push_back(line.substr(std::string("tncsplit: ").size()));
      }
    }
    EXPECT_EQ(told.size(), c.warned) << run.err;
    const std::string svg = readWholeFile("cuts.svg");
    EXPECT_EQ(warnedCutMarks(svg), told);
    // Every other cut is drawn without a ring.
    std::size_t plain = 0;
    for (std::size_t at = svg.find("<g><circle"); at != std::string::npos; at = svg.find("<g><circle", at + 1)) ++plain;
    const std::vector<std::string> names = directoryNames();
    const auto parts = std::count_if(names.begin(), names.end(),
                                     [](const std::string& name) { return name.rfind("TNC_____.", 0) == 0; });
    EXPECT_EQ(static_cast<long>(plain + told.size()), parts - 1);
    // A dry run's picture marks them the same.
    const CommandRun dry = runCommand({"-n", "-l", c.lines, "--plot", "plan.svg", "SOURCE.H"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.err, run.err);
    EXPECT_EQ(warnedCutMarks(readWholeFile("plan.svg")), told);
  }
}

TEST(SafeCuts, WithTheOtherOptions) {
  ScratchDir dir;
  writeWholeFile("PLATE.H", program(plateBlocks()));
  // A dry run's plan has the safe cuts, and writes nothing.
  const CommandRun dry = runCommand({"--dry-run", "--safe-cuts", "-l", "20", "PLATE.H"});
  EXPECT_EQ(dry.status, 0);
  std::vector<std::string> firstLines;
  for (const std::string& row : splitLines(dry.out)) {
    const std::size_t tab = row.find('\t', row.find('\t') + 1);
    firstLines.push_back(row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1));
  }
  EXPECT_EQ(firstLines, (std::vector<std::string>{"first", "1", "15", "21", "31", "38"}));
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"PLATE.H"});
  // The check is told the parts were cut safely; a restart goes by the
  // count's cuts.
  ASSERT_EQ(runCommand({"--safe-cuts", "-l", "20", "PLATE.H"}).status, 0);
  const CommandRun check = runCommand({"--check", "--safe-cuts", "-l", "20", "PLATE.H"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("; all right"), std::string::npos) << check.out;
  EXPECT_EQ(runCommand({"--check", "-l", "20", "PLATE.H"}).status, 1) << "by the count's cuts they differ";
  const CommandRun restart = runCommand({"--safe-cuts", "--restart-at", "2:7", "-l", "20", "PLATE.H"});
  EXPECT_EQ(restart.status, kUsageStatus);
  EXPECT_EQ(restart.err,
            "tncsplit: --safe-cuts does not go with --restart-at\nTry 'tncsplit --help' for more information.\n");
}

TEST(SafeCuts, NoSafeLineEndsTheRunBeforeAnyPartFile) {
  ScratchDir dir;
  writeWholeFile("PLATE.H", program(plateBlocks()));
  // A limit of 14 leaves 4 lines to a continuation part: the contour from
  // line 8 to 14 does not fit.
  const CommandRun run = runCommand({"--safe-cuts", "-l", "14", "PLATE.H"});
  EXPECT_EQ(run.status, 58);
  EXPECT_EQ(run.err,
            "tncsplit: --safe-cuts: no safe cut from source line 9 to 12; a line limit of 20 or more would "
            "do (error 58)\n");
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"PLATE.H"});
  // The limit named does.
  EXPECT_EQ(runCommand({"--safe-cuts", "-l", "20", "PLATE.H"}).status, 0);
}

TEST(SafeCuts, WithoutHazardsThePartsAreTheCountsByteForByte) {
  std::vector<std::string> blocks = {"BEGIN PGM 815 MM", "BLK FORM 0.1 Z X+0 Y+0 Z-20", "BLK FORM 0.2 X+300 Y+200 Z+0"};
  for (int k = 0; k < 500; ++k) {
    blocks.push_back(k % 9 == 0 ? "L Z-" + std::to_string(k % 17) + ".5 F200"
                                : "L X+" + std::to_string(k % 300) + " Y-" + std::to_string(k % 200) + ".25 R F1200");
  }
  blocks.push_back("L Z+100 R0 F MAX M2");
  blocks.push_back("END PGM 815 MM");
  for (const char* limit : {"10", "12", "30", "499", "600"}) {
    SCOPED_TRACE(limit);
    ScratchDir dir;
    writeWholeFile("PROG.H", program(blocks));
    std::filesystem::create_directory("count");
    std::filesystem::create_directory("safe");
    ASSERT_EQ(runCommand({"-C", "count", "-l", limit, "PROG.H"}).status, 0);
    const CommandRun safe = runCommand({"-C", "safe", "--safe-cuts", "-l", limit, "PROG.H"});
    ASSERT_EQ(safe.status, 0);
    EXPECT_EQ(safe.err, "");
    std::vector<std::pair<std::string, std::string>> count;
    std::vector<std::pair<std::string, std::string>> planned;
    for (const auto& entry : std::filesystem::directory_iterator("count")) {
      count.emplace_back(entry.path().filename().string(), readWholeFile(entry.path().string()));
    }
    for (const auto& entry : std::filesystem::directory_iterator("safe")) {
      planned.emplace_back(entry.path().filename().string(), readWholeFile(entry.path().string()));
    }
    std::sort(count.begin(), count.end());
    std::sort(planned.begin(), planned.end());
    EXPECT_TRUE(count == planned) << "the part files differ";
  }
}

// Parts of a plan: the first line of each, the part after the last cut
// running to the last copied line.
std::vector<std::uint32_t> partStarts(const CutPlan& plan) {
  std::vector<std::uint32_t> starts = {1};
  starts.insert(starts.end(), plan.cuts.begin(), plan.cuts.end());
  return starts;
}

// The most copied lines a part may hold: numbered 0 to the limit in the
// first part, 6 to the limit in the others, which hold one line at least.
std::uint32_t partRoom(StoredNumber lineLimit, bool first) {
  const long room = first ? static_cast<long>(lineLimit) + 1 : static_cast<long>(lineLimit) - 5;
  return static_cast<std::uint32_t>(room < 1 ? 1 : room);
}

TEST(CutPlan, WithoutHazardsItIsTheCount) {
  CutWatch watch;
  for (int i = 0; i < 300; ++i) watchLine(watch, std::to_string(i) + " L X+" + std::to_string(i) + " R0");
  for (StoredNumber lines : {3.0f, 4.0f, 50.0f, 301.0f, 302.0f}) {
    for (StoredNumber limit : {-4.0f, 0.0f, 1.0f, 5.0f, 6.0f, 7.0f, 20.0f, 100.0f, 299.0f, 400.0f}) {
      const CutPlan plan = planCuts(watch, limit, lines);
      ASSERT_TRUE(plan.found);
      EXPECT_EQ(static_cast<long>(plan.cuts.size()) + 1, countPartFiles(lines, limit, 1000))
          << lines << " lines, limit " << limit;
      const std::vector<std::uint32_t> starts = partStarts(plan);
      for (std::size_t p = 1; p < starts.size(); ++p) {
        EXPECT_EQ(starts[p] - starts[p - 1], partRoom(limit, p == 1)) << lines << " lines, limit " << limit;
      }
    }
  }
}


// Random programs of the blocks the watch knows, numbered from 0.
std::vector<std::string> randomProgram(std::mt19937& random, int segments) {
  std::vector<std::string> blocks = {"BEGIN PGM 1 MM"};
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto moves = [&](int most, const char* radius) {
    for (int k = pick(most + 1); k > 0; --k) blocks.push_back("L X+" + std::to_string(pick(100)) + radius);
  };
  for (int s = 0; s < segments; ++s) {
    switch (pick(8)) {
      case 0:
        blocks.push_back("L X+0 Y+0 RL F200");
        moves(6, "");
        if (pick(2) == 0) blocks.push_back("RND R2");
        blocks.push_back("L X-5 R0");
        break;
      case 1:
        blocks.push_back("CC X+10 Y+10");
        moves(3, " R0");
        blocks.push_back("C X+10 Y+20 DR+");
        break;
      case 2:
        blocks.push_back("CYCL DEF 1.0 PECKING");
        for (int k = 1; k <= 5; ++k) blocks.push_back("CYCL DEF 1." + std::to_string(k) + " F100");
        for (int k = pick(4); k > 0; --k) blocks.push_back("L X+" + std::to_string(pick(90)) + " R0 F MAX M99");
        break;
      case 3:
        blocks.push_back("L Z+2 R0 F MAX M4");
        moves(5, " R0");
        blocks.push_back("L Z+100 R0 F MAX M5");
        break;
      case 4:
        blocks.push_back("FN 0: Q3 = +" + std::to_string(pick(9)));
        moves(5, " R0");
        blocks.push_back("L X+Q3 R0");
        break;
      case 5:
        blocks.push_back("LBL 5");
        moves(4, " R0");
        blocks.push_back("CALL LBL 5 REP 2/2");
        break;
      default:
        moves(12, " R0 F800");
        break;
    }
  }
  blocks.push_back("L Z+100 R0 F MAX M30");
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < blocks.size(); ++i) lines.push_back(std::to_string(i) + " " + blocks[i]);
  return lines;
}

TEST(CutPlan, RandomProgramsKeepEveryPartWholeAndWithinTheLimit) {
  std::mt19937 random(20240623);
  int failed = 0;
  int cutSeveralTimes = 0;
  for (int round = 0; round < 300; ++round) {
    const std::vector<std::string> lines = randomProgram(random, 1 + static_cast<int>(random() % 40));
    CutWatch watch;
    for (const std::string& line : lines) watchLine(watch, line);
    const auto sourceLines = static_cast<StoredNumber>(lines.size() + 2);
    const StoredNumber limit = static_cast<StoredNumber>(random() % 40);
    const CutPlan plan = planCuts(watch, limit, sourceLines);
    const long smallest = smallestSafeAnswer(watch, sourceLines);
    EXPECT_EQ(plan.found, limit + 5 >= smallest) << "round " << round;
    EXPECT_TRUE(planCuts(watch, static_cast<StoredNumber>(smallest - 5), sourceLines).found);
    if (smallest > 1) {
      EXPECT_FALSE(planCuts(watch, static_cast<StoredNumber>(smallest - 6), sourceLines).found);
    }
    if (!plan.found) {
      ++failed;
      for (std::uint32_t k = plan.stretchFirst; k <= plan.stretchLast; ++k) EXPECT_FALSE(cutIsSafe(watch, k));
      continue;
    }
    if (plan.cuts.size() > 2) ++cutSeveralTimes;
    // Every part starts at a safe line, holds no more than its room, and
    // ends where the next starts; the last runs to the last copied line.
    const std::vector<std::uint32_t> starts = partStarts(plan);
    const std::uint32_t end = static_cast<std::uint32_t>(lines.size()) + 1;
    for (std::size_t p = 0; p < starts.size(); ++p) {
      const std::uint32_t next = p + 1 < starts.size() ? starts[p + 1] : end;
      ASSERT_LT(starts[p], next);
      EXPECT_LE(next - starts[p], partRoom(limit, p == 0)) << "round " << round;
      if (p > 0) {
        EXPECT_TRUE(cutIsSafe(watch, starts[p])) << "round " << round;
      }
      // The latest safe line: none between it and where the count cuts.
      if (p + 1 < starts.size()) {
        const std::uint32_t countCut = starts[p] + partRoom(limit, p == 0);
        for (std::uint32_t k = next + 1; k <= countCut && k < end; ++k) EXPECT_FALSE(cutIsSafe(watch, k));
      }
    }
  }
  // Both ways out were taken often.
  EXPECT_GT(failed, 30);
  EXPECT_GT(cutSeveralTimes, 30);
}


TEST(SafeCuts, RandomProgramsStartEveryPartSafelyWithinTheLimit) {
  std::mt19937 random(19970623);
  int moved = 0;
  int refused = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    std::vector<std::string> lines = randomProgram(random, 2 + static_cast<int>(random() % 30));
    lines.push_back(std::to_string(lines.size()) + " END PGM 1 MM");
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    writeWholeFile("RANDOM.H", bytes);
    CutWatch watch;
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) watchLine(watch, lines[i]);
    const long answer = 10 + static_cast<long>(random() % 40);
    const long smallest = smallestSafeAnswer(watch, static_cast<StoredNumber>(lines.size()));
    const CommandRun run = runCommand({"-v", "--safe-cuts", "-l", std::to_string(answer), "RANDOM.H"});
    if (answer < smallest) {
      ++refused;
      EXPECT_EQ(run.status, 58);
      EXPECT_EQ(directoryNames(), std::vector<std::string>{"RANDOM.H"});
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint32_t> starts = partStartsTold(run.out);
    ASSERT_FALSE(starts.empty());
    for (std::size_t p = 1; p < starts.size(); ++p) {
      EXPECT_TRUE(cutIsSafe(watch, starts[p])) << "part " << p + 1 << " starts at line " << starts[p];
    }
    const std::vector<std::string> names = directoryNames();
    ASSERT_EQ(names.size(), starts.size() + 1);
    for (const std::string& name : names) {
      if (name == "RANDOM.H") continue;
      EXPECT_LE(splitCrlf(readWholeFile(name)).size(), static_cast<std::size_t>(answer)) << name;
    }
    std::vector<std::string> source;
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) source.push_back(lines[i].substr(lines[i].find(' ') + 1));
    EXPECT_EQ(copiedLines(static_cast<int>(starts.size())), source);
    // Where the count alone would have cut.
    const CutPlan count = planCuts(CutWatch{}, static_cast<StoredNumber>(answer - 5),
                                   static_cast<StoredNumber>(lines.size()));
    if (std::vector<std::uint32_t>(starts.begin() + 1, starts.end()) != count.cuts) ++moved;
  }
  // Cuts were moved often, and runs refused now and then.
  EXPECT_GT(moved, 10);
  EXPECT_GT(refused, 3);
}

}  // namespace

namespace {

// Blocks numbered from 0: a tool call, a first move, `before` plain moves,
// the hazard's blocks, `after` plain moves, STOP M30 and END PGM.
std::vector<std::string> programAround(const std::vector<std::string>& hazard, int before, int after) {
  std::vector<std::string> blocks = {"BEGIN PGM 21 MM", "TOOL CALL 1 Z S1000", "L X+0 Y+0 Z+0 R0 F MAX M3"};
  for (int k = 1; k <= before; ++k) blocks.push_back("L X+" + std::to_string(k) + " R0 F500");
  blocks.insert(blocks.end(), hazard.begin(), hazard.end());
  for (int k = 1; k <= after; ++k) blocks.push_back("L Y+" + std::to_string(k) + " R0 F500");
  blocks.push_back("STOP M30");
  blocks.push_back("END PGM 21 MM");
  return blocks;
}

// What the warnings missed: a run by the count warns of the cut, and
// --safe-cuts moves it to the latest line before the hazard.
TEST(SafeCuts, KeepEachNewHazardInOnePart) {
  const struct {
    const char* name;
    std::vector<std::string> blocks;
    const char* limit;
    const char* countWarning;  // of the cut the count makes before line countCut
    std::vector<std::uint32_t> starts;  // of the parts --safe-cuts makes
  } cases[] = {
      // The count cuts before line 15, inside the shift (cuts before 12 to
      // 18 break the program: its definitions, the moves under it, and the
      // X+0 of its undoing, which no move has replaced before line 19).
      {"datum shift",
       programAround({"CYCL DEF 7.0 DATUM SHIFT", "CYCL DEF 7.1 X+20", "L X+1 R0", "L X+2 R0", "L X+3 R0",
                      "CYCL DEF 7.0 DATUM SHIFT", "CYCL DEF 7.1 X+0", "L X+0 R0"},
                     7, 6),
       "18",
       "tncsplit: TNC_____.2-- starts with a datum shift in force (CYCL DEF 7 since source line 11); the part "
       "runs without it; --safe-cuts would cut before line 11\n",
       {1, 11, 19}},
      // The count cuts before line 12, after the incremental moves of 8
      // to 11 and before the absolute X of 12.
      {"incremental moves",
       programAround({"L IX+5 R0", "L IX+5 R0", "L IX+5 R0", "L IX+5 R0", "L X+50 R0"}, 4, 8),
       "15",
       "tncsplit: TNC_____.2-- starts with a move back to a place the tool never had (the X of source line 11 "
       "is incremental); --safe-cuts would cut before line 8\n",
       {1, 8, 13, 18}},
      // The count cuts before line 14, between the jump on 10 and its label
      // on 15; the plan keeps them in one part (the run by the count once
      // said only that no cut mends it).
      {"jump forward",
       programAround({"FN 9: IF +0 EQU +0 GOTO LBL 6", "L X+10 R0", "L X+11 R0", "L X+12 R0", "L X+13 R0",
                      "LBL 6"},
                     6, 5),
       "17",
       "tncsplit: TNC_____.2-- starts between a jump and its label (GOTO LBL 6 on source line 10, the label "
       "on source line 15); --safe-cuts would cut before line 10\n",
       {1, 10, 17}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeWholeFile("PROG.H", program(c.blocks));
    const CommandRun count = runCommand({"-l", c.limit, "PROG.H"});
    EXPECT_EQ(count.status, 0);
    EXPECT_EQ(count.err, c.countWarning);
    ScratchDir safe;
    writeWholeFile("PROG.H", program(c.blocks));
    const CommandRun run = runCommand({"-v", "--safe-cuts", "-l", c.limit, "PROG.H"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(partStartsTold(run.out), c.starts) << run.out;
  }
}

const std::string kPocket = std::string(TNCSPLIT_SOURCE_DIR) + "/examples/POCKET.H";

// A cut before the pocket's first tool call opens the part at the blank
// form's corner with the spindle on and no tool; --safe-cuts cuts only
// after the tool's first move (line 8), where the count cuts by 16.
TEST(SafeCuts, NoPartStartsBeforeTheFirstToolCall) {
  ScratchDir dir;
  writeWholeFile("POCKET.H", readWholeFile(kPocket));
  CommandRun run = runCommand({"-l", "10", "POCKET.H"});
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> warnings = splitLines(run.err);
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "tncsplit: TNC_____.2-- starts before the first tool call (TOOL CALL on source line 7); its opening "
            "block moves and turns the spindle on with no tool called");
  EXPECT_EQ(warnings[1],
            "tncsplit: TNC_____.3-- starts with a move back to a place the tool never had (the X of source line "
            "3 is the blank form's)");
  // The part files stay as they were.
  EXPECT_EQ(splitCrlf(readWholeFile("TNC_____.2--"))[3], "3 L X+160 Y+120 R F1000");
  run = runCommand({"--safe-cuts", "-l", "10", "POCKET.H"});
  EXPECT_EQ(run.status, 58);
  EXPECT_EQ(run.err,
            "tncsplit: --safe-cuts: no safe cut from source line 2 to 7; a line limit of 16 or more would do "
            "(error 58)\n");
  run = runCommand({"-v", "--safe-cuts", "-l", "16", "POCKET.H"});
  EXPECT_EQ(run.status, 0);
  ASSERT_GE(partStartsTold(run.out).size(), 2u);
  EXPECT_EQ(partStartsTold(run.out)[1], 13u);
}

// What no cut mends is told after every run, the check of a split too.
TEST(CutWarningsAfterRun, ProgramNumberTooLongForThePartFiles) {
  ScratchDir dir;
  std::vector<std::string> blocks = programAround({}, 20, 0);
  blocks.front() = "BEGIN PGM 12345678 MM";
  blocks.back() = "END PGM 12345678 MM";
  writeWholeFile("LONG.H", program(blocks));
  const std::string words =
      "tncsplit: the program number 12345678 on source line 1 has 8 digits, the part files keep 7: "
      "TNC_____.1-- begins with it and ends with END PGM 1234567, which the control refuses; no cut mends "
      "that\n";
  CommandRun run = runCommand({"-l", "100", "LONG.H"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, words);
  const std::vector<std::string> part = splitCrlf(readWholeFile("TNC_____.1--"));
  EXPECT_EQ(part.front(), "0 BEGIN PGM 12345678 MM");
  EXPECT_EQ(part.back(), "24 END PGM 1234567 MM");
  run = runCommand({"--check", "LONG.H"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, words);
  EXPECT_EQ(runCommand({"-n", "-l", "10", "LONG.H"}).err, words);
}

}  // namespace
