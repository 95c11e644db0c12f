// The dry run, the check and the restart through the built program, as a
// shell script would run them: the plan against the part files a real run
// then writes, the check on untouched part files and on part files spoilt
// one way at a time, a restart's part files against the tail of the whole
// split, and the errors and usage errors of all three.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "splitter/faces/run_report.h"
#include "splitter/job/prescan.h"
#include "splitter/tools/part_check.h"
#include "textio/files/line_files.h"
#include "textio/files/directory_lock.h"
#include "exec_program.h"
#include "test_support.h"

namespace {

const std::string kFixture = std::string(TNCSPLIT_SOURCE_DIR) + "/tests/fixtures/split_100_by_30/PROG.H";
const std::string kPocket = std::string(TNCSPLIT_SOURCE_DIR) + "/examples/POCKET.H";
const std::string kBracket = std::string(TNCSPLIT_SOURCE_DIR) + "/examples/BRACKET.H";

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The built program with these arguments, started in the current
// directory, its standard output and error kept apart in two files.
class StartedProgram {
 public:
  explicit StartedProgram(const std::vector<std::string>& args) {
    close(mkstemp(outName_));
    close(mkstemp(errName_));
    child_ = fork();
    if (child_ == 0) {
      dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
      dup2(open(outName_, O_WRONLY | O_TRUNC), STDOUT_FILENO);
      dup2(open(errName_, O_WRONLY | O_TRUNC), STDERR_FILENO);
      execProgram(args);
    }
  }
  ~StartedProgram() {
    unlink(outName_);
    unlink(errName_);
  }
  void signal(int number) { kill(child_, number); }
  // Waits, up to ten seconds, until the program catches signal `number`
  // (its handlers are in place), as /proc tells; at once where it cannot.
  void awaitHandler(int number) {
    const std::string status = "/proc/" + std::to_string(child_) + "/status";
    for (int tries = 0; tries < 1000; ++tries) {
      std::ifstream in(status);
      if (!in) return;
      std::string line;
      while (std::getline(in, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        if ((caught >> (number - 1)) & 1) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ProgramRun wait() {
    ProgramRun run;
    int status = 0;
    if (child_ > 0 && waitpid(child_, &status, 0) == child_) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.out = readWholeFile(outName_);
    run.err = readWholeFile(errName_);
    return run;
  }

 private:
  char outName_[40] = "/tmp/tncsplit-tools-out-XXXXXX";
  char errName_[40] = "/tmp/tncsplit-tools-err-XXXXXX";
  pid_t child_ = -1;
};

ProgramRun runProgram(const std::vector<std::string>& args) { return StartedProgram(args).wait(); }

std::vector<std::string> splitOn(const std::string& text, char separator) {
  std::vector<std::string> fields(1);
  for (const char c : text) {
    if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The lines of a text ended by LF, without the last empty one.
std::vector<std::string> outputLines(const std::string& text) {
  std::vector<std::string> lines = splitOn(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// One line of the plan.
struct PlanRow {
  std::string file;
  long lines = 0;
  long first = 0;
  long last = 0;
  std::string program;
  std::string axis[3];
  std::string tool;
  std::string warning;
};

std::vector<PlanRow> parsePlan(const std::string& out) {
  const std::vector<std::string> lines = outputLines(out);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return {};
  EXPECT_EQ(lines[0], "file\tlines\tfirst\tlast\tprogram\tx\ty\tz\ttool\twarning");
  std::vector<PlanRow> rows;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> f = splitOn(lines[k], '\t');
    EXPECT_EQ(f.size(), 10u) << lines[k];
    if (f.size() != 10) continue;
    rows.push_back({f[0], std::stol(f[1]), std::stol(f[2]), std::stol(f[3]), f[4], {f[5], f[6], f[7]}, f[8], f[9]});
  }
  return rows;
}

// A line without its leading block number and the one character after it,
// as the split takes it off.
std::string afterNumber(const std::string& line) {
  std::size_t digits = 0;
  while (digits < line.size() && digits < 7 && line[digits] >= '0' && line[digits] <= '9') ++digits;
  return digits + 1 < line.size() ? line.substr(digits + 1) : std::string();
}

// The part files in the current directory, in part order.
std::vector<std::string> partFiles() {
  std::vector<std::string> parts;
  for (const std::string& name : directoryNames()) {
    if (partNumberOfName(name) > 0) parts.push_back(name);
  }
  std::sort(parts.begin(), parts.end(),
            [](const std::string& a, const std::string& b) { return partNumberOfName(a) < partNumberOfName(b); });
  return parts;
}

// A source of n lines numbered from 0, its moves drawn from seed: X/Y
// moves, Z infeeds, a Z without a value now and then (its register reads
// 0), a called program (a "PGM" the capture takes), runs of the same line.
std::string randomSource(int n, unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  std::vector<std::string> lines = {"0 BEGIN PGM " + std::to_string(100 + pick(900)) + " MM",
                                    "1 BLK FORM 0.1 Z X+0 Y+0 Z-40", "2 BLK FORM 0.2 X+200 Y+150 Z+0"};
  for (int k = 3; k < n - 2; ++k) {
    const std::string number = std::to_string(k);
    switch (pick(12)) {
      case 0:
        lines.push_back(number + " L Z-" + std::to_string(pick(30)) + "." + std::to_string(pick(10)) + " F200");
        break;
      case 1:
        lines.push_back(number + " L Z R F MAX");
        break;
      case 2:
        lines.push_back(number + " CALL PGM " + std::to_string(pick(99)));
        break;
      case 3:
      case 4:
        lines.push_back(number + " L Z+2 R0 F MAX");
        break;
      default:
        lines.push_back(number + " L X+" + std::to_string(pick(200)) + " Y-" + std::to_string(pick(150)) +
                        ".25 R F1200");
    }
  }
  lines.push_back(std::to_string(n - 2) + " L Z+100 R0 F MAX M2");
  lines.push_back(std::to_string(n - 1) + " END PGM 1 MM");
  return crlfLines(lines);
}

// ---- The plan is what the run writes ------------------------------------------

// The plan of `-n -l LINES PROG.H`, checked against the part files the run
// with the same arguments then writes: names, line counts, the source lines
// each holds, the program number and the X, Y, Z its opening block goes back
// to, the tool called last before it with its S word and the warning of
// its cut, the -v lines, and the warnings on standard error (the real
// run's in `warnings` when given). The dry run itself leaves nothing
// behind.
void expectPlanIsWhatTheRunWrites(const std::string& source, const std::string& lines,
                                  const std::vector<std::string>& more = {}, std::string* warnings = nullptr) {
  ScratchDir dir;
  writeWholeFile("PROG.H", source);
  std::vector<std::string> args = more;
  args.insert(args.end(), {"-l", lines, "PROG.H"});
  std::vector<std::string> dryArgs = args;
  dryArgs.insert(dryArgs.begin(), "--dry-run");
  const ProgramRun dry = runProgram(dryArgs);
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(directoryNames(), std::vector<std::string>{"PROG.H"}) << "a dry run writes nothing";
  const std::vector<PlanRow> plan = parsePlan(dry.out);

  args.insert(args.begin(), "-v");
  const ProgramRun real = runProgram(args);
  ASSERT_EQ(real.status, 0) << real.err;
  EXPECT_EQ(dry.err, real.err) << "a dry run warns of the cuts the run warns of";
  if (warnings != nullptr) *warnings = real.err;
  const std::vector<std::string> parts = partFiles();
  ASSERT_EQ(parts.size(), plan.size());
  const std::vector<std::string> verbose = outputLines(real.out);
  ASSERT_EQ(verbose.size(), plan.size());
  const std::vector<std::string> sourceLines = splitCrlf(source);

  for (std::size_t k = 0; k < plan.size(); ++k) {
    const PlanRow& row = plan[k];
    SCOPED_TRACE(row.file);
    EXPECT_EQ(row.file, parts[k]);
    EXPECT_EQ(verbose[k], row.file + ": " + std::to_string(row.lines) + " lines, source lines " +
                              std::to_string(row.first) + " to " + std::to_string(row.last));
    const std::vector<std::string> written = splitCrlf(readWholeFile(parts[k]));
    EXPECT_EQ(static_cast<long>(written.size()), row.lines);
    // The copied lines between the opening block and the end block are
    // the source lines the plan names.
    const std::size_t opening = k == 0 ? 0 : 6;
    const std::size_t end = k + 1 == plan.size() ? 2 : 3;
    ASSERT_GE(written.size(), opening + end);
    ASSERT_EQ(static_cast<long>(written.size() - opening - end), row.last - row.first + 1);
    for (long line = row.first; line <= row.last; ++line) {
      ASSERT_EQ(afterNumber(written[opening + static_cast<std::size_t>(line - row.first)]),
                afterNumber(sourceLines[static_cast<std::size_t>(line - 1)]))
          << "source line " << line;
    }
    // The tool: the last TOOL CALL before the part, its number and S word.
    std::string tool;
    for (long line = 1; k > 0 && line < row.first; ++line) {
      const std::string& text = sourceLines[static_cast<std::size_t>(line - 1)];
      const std::size_t call = text.find("TOOL CALL ");
      if (call == std::string::npos) continue;
      const std::vector<std::string> words = splitOn(text.substr(call + 10), ' ');
      tool = words[0];
      for (const std::string& word : words) {
        if (word.size() > 1 && word[0] == 'S') tool += " " + word;
      }
    }
    EXPECT_EQ(row.tool, tool);
    // The warning: the real run's for the part, after its name and "starts ".
    const std::string told = row.file + " starts ";
    const std::size_t at = real.err.find(told);
    if (row.warning.empty()) {
      EXPECT_EQ(at, std::string::npos) << real.err;
    } else {
      ASSERT_NE(at, std::string::npos) << row.warning;
      EXPECT_EQ(real.err.compare(at + told.size(), row.warning.size(), row.warning), 0) << real.err;
    }
    if (k == 0) {
      EXPECT_EQ(row.first, 1);
      EXPECT_NE(written[0].find("PGM " + row.program), std::string::npos) << written[0];
      for (const std::string& axis : row.axis) EXPECT_EQ(axis, "");
      EXPECT_EQ(row.warning, "");
    } else {
      EXPECT_EQ(row.first, plan[k - 1].last + 1);
      EXPECT_EQ(written[0], "0 BEGIN PGM " + row.program + " MM");
      EXPECT_EQ(written[3], "3 L X" + row.axis[0] + " Y" + row.axis[1] + " R F1000");
      EXPECT_EQ(written[5], "5 L Z" + row.axis[2] + " R F100 M");
    }
  }
  EXPECT_EQ(plan.back().last, static_cast<long>(sourceLines.size()) - 2);
}

struct PlanCase {
  const char* name;
  std::string source;
  const char* lines;
  bool warned = false;  // the run warns of unsafe cuts
};

TEST(ToolsDryRun, PlanIsWhatTheRunThenWrites) {
  const PlanCase cases[] = {
      {"fixture by 30", readWholeFile(kFixture), "30"},
      {"sample by 100", readWholeFile(kPocket), "100"},
      {"sample by 40", readWholeFile(kPocket), "40", true},
      {"sample in one part", readWholeFile(kPocket), "2000"},
      {"ten, one copied line a part", randomSource(90, 2), "10"},
      {"eleven", randomSource(130, 3), "11"},
      {"bracket by 120", readWholeFile(kBracket), "120", true},
      {"bracket by 40", readWholeFile(kBracket), "40", true},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string warnings;
    expectPlanIsWhatTheRunWrites(c.source, c.lines, {}, &warnings);
    EXPECT_EQ(warnings.find(" starts ") != std::string::npos, c.warned) << warnings;
  }
  // Random sources and limits.
  std::mt19937 random(22);
  for (int round = 0; round < 12; ++round) {
    const int length = 3 + static_cast<int>(random() % 3000);
    // The command line takes 10 lines or more.
    const std::string lines = std::to_string(10 + random() % 391);
    SCOPED_TRACE("random source of " + std::to_string(length) + " lines by " + lines);
    expectPlanIsWhatTheRunWrites(randomSource(length, random()), lines);
  }
}

TEST(ToolsDryRun, PlanFieldsOfTheFixtureAndTheDirectory) {
  ScratchDir dir;
  writeWholeFile("PROG.H", readWholeFile(kFixture));
  ASSERT_EQ(mkdir("parts", 0755), 0);
  const ProgramRun dry = runProgram({"-n", "-C", "parts", "-l", "30", "PROG.H"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out,
            "file\tlines\tfirst\tlast\tprogram\tx\ty\tz\ttool\twarning\n"
            "parts/TNC_____.1--\t29\t1\t26\t7\t\t\t\t\t\n"
            "parts/TNC_____.2--\t29\t27\t46\t8\t+62.5\t-6.25\t-2.5\t1 S1200\t\n"
            "parts/TNC_____.3--\t29\t47\t66\t9\t+112.5\t-11\t-4.5\t1 S1200\t\n"
            "parts/TNC_____.4--\t29\t67\t86\t10\t+162.5\t-16.25\t-6.5\t1 S1200\t\n"
            "parts/TNC_____.5--\t20\t87\t98\t11\t+212.5\t-21.25\t-8.5\t1 S1200\t\n");
  EXPECT_TRUE(directoryNames() == (std::vector<std::string>{"PROG.H", "parts"}));
  // The picture of --plot is drawn all the same.
  const ProgramRun drawn = runProgram({"-n", "--plot", "plan.svg", "-l", "30", "PROG.H"});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  std::string withoutDirectory = dry.out;
  for (std::size_t at; (at = withoutDirectory.find("parts/")) != std::string::npos;) withoutDirectory.erase(at, 6);
  EXPECT_EQ(drawn.out, withoutDirectory);
  EXPECT_TRUE(directoryNames() == (std::vector<std::string>{"PROG.H", "parts", "plan.svg"}));
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  int status;
};

// What a real run refuses before its first part file, a dry run refuses in
// the same words with the same status; and it neither empties old part
// files nor waits for, or takes, the directory's lock.
TEST(ToolsDryRun, ErrorsBeforeTheFirstPartAreThoseOfTheRun) {
  const ErrorCase cases[] = {
      {"missing source", {"-l", "30", "nosuch.h"}, 53},
      {"empty source name", {"-l", "30", ""}, 64},
      {"two-line source", {"-l", "30", "TWO.H"}, 62},
      {"overlong line", {"-l", "30", "LONG.H"}, 15},
      {"a thousand parts", {"-l", "10", "BIG.H"}, 58},
      {"part directory missing", {"-l", "30", "-C", "nodir", "PROG.H"}, 76},
      {"part directory is a file", {"-l", "30", "-C", "PROG.H", "PROG.H"}, 76},
      {"restart past the end", {"-l", "30", "--restart-at", "9:6", "PROG.H"}, 2},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeWholeFile("PROG.H", readWholeFile(kFixture));
    writeWholeFile("TWO.H", crlfLines({"0 BEGIN PGM 3 MM", "1 L X+1"}));
    writeWholeFile("LONG.H", crlfLines({"0 BEGIN PGM 1 MM", "1 L X+" + std::string(300, '1'), "2 END PGM 1 MM"}));
    writeWholeFile("BIG.H", randomSource(1010, 5));  // 1003 parts by 10
    std::vector<std::string> dryArgs = c.args;
    dryArgs.insert(dryArgs.begin(), "-n");
    const std::vector<std::string> before = directoryNames();
    const ProgramRun dry = runProgram(dryArgs);
    EXPECT_EQ(directoryNames(), before);
    const ProgramRun real = runProgram(c.args);
    EXPECT_EQ(dry.status, c.status);
    EXPECT_EQ(real.status, c.status);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_NE(dry.err, "");
    EXPECT_EQ(dry.out, "");
  }

  ScratchDir dir;
  writeWholeFile("PROG.H", readWholeFile(kFixture));
  writeWholeFile("TNC_____.1--", "old\r\n");
  DirectoryLock otherRun;
  otherRun.take(".", 120);
  const ProgramRun dry = runProgram({"-n", "-l", "30", "PROG.H"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(outputLines(dry.out).size(), 6u);
  EXPECT_EQ(runProgram({"-l", "30", "PROG.H"}).status, 75) << "the real run waits for no one either";
  EXPECT_EQ(readWholeFile("TNC_____.1--"), "old\r\n");
}

// ---- The check -------------------------------------------------------------

// Byte-level spoilers of a part file, as a copy, a transfer or an editor
// may leave it.
std::vector<std::string> crlfSplit(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}
void editLines(const std::string& name, const std::function<void(std::vector<std::string>&)>& edit) {
  std::vector<std::string> lines = crlfSplit(readWholeFile(name));
  edit(lines);
  writeWholeFile(name, crlfLines(lines));
}
void dropLine(const std::string& name, std::size_t line) {
  editLines(name, [line](std::vector<std::string>& l) { l.erase(l.begin() + static_cast<long>(line) - 1); });
}
void doubleLine(const std::string& name, std::size_t line) {
  editLines(name, [line](std::vector<std::string>& l) { l.insert(l.begin() + static_cast<long>(line), l[line - 1]); });
}
void replaceInLine(const std::string& name, std::size_t line, const std::string& from, const std::string& to) {
  editLines(name, [&](std::vector<std::string>& l) {
    const std::size_t at = l[line - 1].find(from);
    ASSERT_NE(at, std::string::npos) << l[line - 1];
    l[line - 1].replace(at, from.size(), to);
  });
}

struct SpoilCase {
  const char* name;
  std::function<void()> spoil;
  std::string problem;  // the one line on standard error
};

TEST(ToolsCheck, UntouchedPartFilesPass) {
  const PlanCase cases[] = {
      {"fixture by 30", readWholeFile(kFixture), "30"},
      {"sample by 100", readWholeFile(kPocket), "100"},
      {"sample in one part", readWholeFile(kPocket), "2000"},
      {"ten, one copied line a part", randomSource(90, 9), "10"},
      {"random by 57", randomSource(2500, 10), "57"},
      {"sample by 40", readWholeFile(kPocket), "40", true},
      {"bracket by 120", readWholeFile(kBracket), "120", true},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeWholeFile("PROG.H", c.source);
    ASSERT_EQ(mkdir("card", 0755), 0);
    const ProgramRun written = runProgram({"-C", "card", "-l", c.lines, "PROG.H"});
    ASSERT_EQ(written.status, 0);
    EXPECT_EQ(written.err.find(" starts ") != std::string::npos, c.warned) << written.err;
    // The check warns of the cuts the run that wrote the files warned of.
    const ProgramRun check = runProgram({"--check", "PROG.H", "-C", "card"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, written.err);
    const std::vector<std::string> summary = outputLines(check.out);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_NE(summary[0].find("; all right"), std::string::npos) << summary[0];
    // The limit given is the one the files were written with, or a larger
    // one; the cuts warned of stay those of the files. The options come
    // in any order with SOURCE.
    for (const std::string& lines : {std::string(c.lines), std::string("5000")}) {
      const ProgramRun limited = runProgram({"--check", "-l", lines, "-C", "card", "PROG.H"});
      EXPECT_EQ(limited.status, 0) << limited.err;
      EXPECT_EQ(limited.err, written.err);
    }
  }
}

TEST(ToolsCheck, SummaryNamesPartsLinesAndTheLongest) {
  ScratchDir dir;
  writeWholeFile("PROG.H", readWholeFile(kFixture));
  ASSERT_EQ(runProgram({"-l", "30", "PROG.H"}).status, 0);
  const ProgramRun check = runProgram({"--check", "PROG.H"});
  EXPECT_EQ(check.out, "PROG.H in 5 part files (-l 30): 136 lines, the longest TNC_____.1-- with 29 lines; all right\n");
  // Written by 30, checked as at most 25: each full part is too long.
  const ProgramRun tighter = runProgram({"--check", "PROG.H", "-l", "25"});
  EXPECT_EQ(tighter.status, 1);
  EXPECT_EQ(tighter.err,
            "tncsplit: TNC_____.1--: 29 lines, more than the 24 a split by 25 lines writes\n"
            "tncsplit: TNC_____.2--: 29 lines, more than the 24 a split by 25 lines writes\n"
            "tncsplit: TNC_____.3--: 29 lines, more than the 24 a split by 25 lines writes\n"
            "tncsplit: TNC_____.4--: 29 lines, more than the 24 a split by 25 lines writes\n");
  EXPECT_EQ(tighter.out,
            "PROG.H in 5 part files (-l 30): 136 lines, the longest TNC_____.1-- with 29 lines; 4 problems\n");
}

// The fixture split by 30, spoilt one way at a time: each problem found and
// named in one line, none of the lines after it told again.
TEST(ToolsCheck, EachSpoiltCaseIsFoundAndNamedOnce) {
  const std::string tail = "tncsplit: ";
  const SpoilCase cases[] = {
      {"a line dropped", [] { dropLine("TNC_____.2--", 12); },
       "TNC_____.2--: line 12: source line 32 is missing: expected '11 L X+77.5 Y-7.75 R F1000', "
       "found '12 L X+80 Y-8 R F1000'"},
      {"a line dropped from the first part", [] { dropLine("TNC_____.1--", 5); },
       "TNC_____.1--: line 5: source line 5 is missing: expected '4 L Z+100 R0 F MAX M3', found '5 L X+12.5 Y-1.25 R F1000'"},
      {"the part's last copied line dropped", [] { dropLine("TNC_____.4--", 26); },
       "TNC_____.4--: line 26: source line 86 is missing: expected '25 L X+212.5 Y-21.25 R F1000', "
       "found '26 L Z+100. R F3000 M'"},
      {"a line doubled", [] { doubleLine("TNC_____.3--", 12); },
       "TNC_____.3--: line 13: source line 52 is doubled: expected '12 L X+130 Y-13 R F1000', "
       "found '11 L X+127.5 R F1000' again"},
      {"a line changed", [] { replaceInLine("TNC_____.3--", 12, "X+127.5", "X+172.5"); },
       "TNC_____.3--: line 12: source line 52 is changed: expected '11 L X+127.5 R F1000', "
       "found '11 L X+172.5 R F1000'"},
      {"a part missing", [] { unlink("TNC_____.3--"); },
       "TNC_____.3--: missing: the split writes it with source lines 47 to 66"},
      {"the last two parts missing", [] { unlink("TNC_____.4--"); unlink("TNC_____.5--"); },
       "TNC_____.4-- to TNC_____.5--: missing: the split writes them with source lines 67 to 98"},
      {"parts of an earlier, longer run",
       [] {
         writeWholeFile("TNC_____.6--", readWholeFile("TNC_____.5--"));
         writeWholeFile("tnc_____.7--", readWholeFile("TNC_____.5--"));
       },
       "warning: 2 files from an earlier run: TNC_____.6-- to TNC_____.7--"},
      {"a file cut in the middle of a line",
       [] {
         const std::string bytes = readWholeFile("TNC_____.5--");
         writeWholeFile("TNC_____.5--", bytes.substr(0, bytes.find("12 L X+230") + 8));
       },
       "TNC_____.5--: line 13: the file is cut in the middle of this line: expected '12 L X+230 Y-23 R F1000' "
       "and 7 lines more, found '12 L X+2' with no CR LF"},
      {"a file cut between CR and LF",
       [] {
         const std::string bytes = readWholeFile("TNC_____.5--");
         writeWholeFile("TNC_____.5--", bytes.substr(0, bytes.find("12 L X+230") - 1));
       },
       "TNC_____.5--: line 12: the file is cut in the middle of this line: expected '11 L X+227.5 Y-22.75 R F1000' "
       "and 8 lines more, found '11 L X+227.5 Y-22.75 R F1000\\r' with no CR LF"},
      {"a file cut after a whole line",
       [] {
         const std::string bytes = readWholeFile("TNC_____.2--");
         writeWholeFile("TNC_____.2--", bytes.substr(0, bytes.find("26 L Z+100.")));
       },
       "TNC_____.2--: line 27: the file ends 3 lines short: expected '26 L Z+100. R F3000 M', "
       "found the end of the file"},
      {"LF instead of CR LF",
       [] {
         std::string bytes = readWholeFile("TNC_____.2--");
         std::string lf;
         for (char c : bytes) {
           if (c != '\r') lf += c;
         }
         writeWholeFile("TNC_____.2--", lf);
       },
       "TNC_____.2--: line 1: ends in LF, not CR LF (so do all 29 lines)"},
      {"one line's CR lost",
       [] {
         std::string bytes = readWholeFile("TNC_____.2--");
         std::size_t at = 0;
         for (int line = 0; line < 9; ++line) at = bytes.find("\r\n", at) + 2;
         writeWholeFile("TNC_____.2--", bytes.erase(at - 2, 1));
       },
       "TNC_____.2--: line 9: a lone LF ends a line here, not CR LF: expected '8 L X+70 Y-7 R F1000', "
       "found '8 L X+70 Y-7 R F1000\\n9 L X+72.5 Y-7.25 R F1000'"},
      {"a wrong program number", [] { replaceInLine("TNC_____.3--", 1, "PGM 9", "PGM 19"); },
       "TNC_____.3--: line 1: the program number (BEGIN PGM) is wrong: expected '0 BEGIN PGM 9 MM', "
       "found '0 BEGIN PGM 19 MM'"},
      {"a wrong program number at the end", [] { replaceInLine("TNC_____.5--", 20, "PGM 11", "PGM 12"); },
       "TNC_____.5--: line 20: the program number (END PGM) is wrong: expected '19 END PGM 11 MM', "
       "found '19 END PGM 12 MM'"},
      {"a wrong Z height", [] { replaceInLine("TNC_____.4--", 6, "Z-6.5", "Z-7.5"); },
       "TNC_____.4--: line 6: the Z height is wrong: expected '5 L Z-6.5 R F100 M', found '5 L Z-7.5 R F100 M'"},
      {"a wrong approach height", [] { replaceInLine("TNC_____.4--", 5, "Z+13.5", "Z+3.5"); },
       "TNC_____.4--: line 5: the Z approach height is wrong: expected '4 L Z+13.5 R F3000 M3', "
       "found '4 L Z+3.5 R F3000 M3'"},
      {"renumbered lines", [] { replaceInLine("TNC_____.2--", 15, "14 L", "41 L"); },
       "TNC_____.2--: line 15: block number 41, not 14: expected '14 L X+85 Y-8.5 R F1000', "
       "found '41 L X+85 Y-8.5 R F1000'"},
      {"a part in the place of another", [] { writeWholeFile("TNC_____.3--", readWholeFile("TNC_____.2--")); },
       "TNC_____.3--: line 1: differs from the split from here on: expected '0 BEGIN PGM 9 MM', "
       "found '0 BEGIN PGM 8 MM'"},
      {"lines after the end", [] { editLines("TNC_____.5--", [](std::vector<std::string>& l) { l.push_back("20 M30"); }); },
       "TNC_____.5--: line 21: 1 line after the end of the program: expected the end of the file, found '20 M30'"},
      // The first part file spoilt: the other part files tell the limit,
      // and the plan is the split's all the same.
      {"part 1 missing", [] { unlink("TNC_____.1--"); },
       "TNC_____.1--: missing: the split writes it with source lines 1 to 26"},
      {"part 1 empty", [] { writeWholeFile("TNC_____.1--", ""); },
       "TNC_____.1--: line 1: the file is empty: expected '0 BEGIN PGM 7 MM', found nothing"},
      {"part 1 cut short",
       [] {
         const std::string bytes = readWholeFile("TNC_____.1--");
         writeWholeFile("TNC_____.1--", bytes.substr(0, bytes.find("20 L")));
       },
       "TNC_____.1--: line 21: the file ends 9 lines short: expected '20 L Z-2.5 F500', found the end of the "
       "file"},
      {"part 1 junk", [] { writeWholeFile("TNC_____.1--", std::string(300, '\x7f') + "\r\n"); },
       "TNC_____.1--: line 1: a line of more than 255 bytes, which no split writes: expected '0 BEGIN PGM 7 MM'; "
       "the file is compared no further"},
      {"part 1's closing block renumbered", [] { replaceInLine("TNC_____.1--", 27, "26 L Z+100.", "25 L Z+100."); },
       "TNC_____.1--: line 27: block number 25, not 26: expected '26 L Z+100. R F3000 M', "
       "found '25 L Z+100. R F3000 M'"},
      {"part 1's closing block edited", [] { replaceInLine("TNC_____.1--", 27, "Z+100.", "Z+100"); },
       "TNC_____.1--: line 27: the retract block is wrong: expected '26 L Z+100. R F3000 M', "
       "found '26 L Z+100 R F3000 M'"},
  };
  for (const SpoilCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeWholeFile("PROG.H", readWholeFile(kFixture));
    ASSERT_EQ(runProgram({"-l", "30", "PROG.H"}).status, 0);
    c.spoil();
    const ProgramRun check = runProgram({"--check", "PROG.H"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, tail + c.problem + "\n");
    EXPECT_NE(check.out.find("(-l 30)"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("; 1 problem\n"), std::string::npos) << check.out;
  }
}

// The same spoilers on a longer source full of repeated lines: still one
// problem each, in the right file.
TEST(ToolsCheck, SpoiltCasesOfARandomSourceAreNamedOnce) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* file;
    const char* words;
  };
  const Case cases[] = {
      {"a line dropped", [] { dropLine("TNC_____.3--", 40); }, "TNC_____.3--: line 40: ", "is missing"},
      {"a line doubled", [] { doubleLine("TNC_____.4--", 33); }, "TNC_____.4--: line 34: ", "is doubled"},
      {"a line changed", [] { replaceInLine("TNC_____.2--", 50, " ", " Q"); }, "TNC_____.2--: line 50: ",
       "is changed"},
      {"a part missing", [] { unlink("TNC_____.6--"); }, "TNC_____.6--: ", "missing"},
      {"a stale part", [] { writeWholeFile("TNC_____.99-", "0 BEGIN PGM 1 MM\r\n"); }, "warning: ",
       "a file from an earlier run: TNC_____.99-"},
      {"a wrong Z height", [] { replaceInLine("TNC_____.5--", 6, "5 L Z", "5 L Z1"); }, "TNC_____.5--: line 6: ",
       "the Z height is wrong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeWholeFile("PROG.H", randomSource(1200, 44));
    ASSERT_EQ(runProgram({"-l", "120", "PROG.H"}).status, 0);
    c.spoil();
    const ProgramRun check = runProgram({"--check", "PROG.H"});
    EXPECT_EQ(check.status, 1);
    const std::vector<std::string> problems = outputLines(check.err);
    ASSERT_EQ(problems.size(), 1u) << check.err;
    EXPECT_EQ(problems[0].rfind(std::string("tncsplit: ") + c.file, 0), 0u) << problems[0];
    EXPECT_NE(problems[0].find(c.words), std::string::npos) << problems[0];
  }
}

TEST(ToolsCheck, FilesThatCannotBeReadEndItWithTheirError) {
  ScratchDir dir;
  writeWholeFile("PROG.H", readWholeFile(kFixture));
  EXPECT_EQ(runProgram({"--check", "nosuch.h"}).status, 53);
  const ProgramRun none = runProgram({"--check", "PROG.H"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "tncsplit: .: no part files (TNC_____.1-- and on)\n");
  const ProgramRun noDirectory = runProgram({"--check", "PROG.H", "-C", "nodir"});
  EXPECT_EQ(noDirectory.status, 76);
  EXPECT_EQ(noDirectory.err, "tncsplit: nodir/TNC_____.1--: no such directory (error 76)\n");
  ASSERT_EQ(runProgram({"-l", "30", "PROG.H"}).status, 0);
  unlink("TNC_____.2--");
  ASSERT_EQ(mkdir("TNC_____.2--", 0755), 0);
  const ProgramRun unreadable = runProgram({"--check", "PROG.H"});
  EXPECT_EQ(unreadable.status, 75);
  EXPECT_EQ(unreadable.err, "tncsplit: TNC_____.2--: not a regular file (error 75)\n");
}

// Part files whose closing block tells a limit that would make more than
// 999 part files are no split of the source: a problem found, not an
// error that ends the check.
TEST(ToolsCheck, ALimitOfMoreThanTheMostPartsIsAProblemFound) {
  ScratchDir dir;
  writeWholeFile("PROG.H", randomSource(20000, 8));
  ASSERT_EQ(runProgram({"-l", "2000", "PROG.H"}).status, 0);
  for (const std::string& name : partFiles()) {
    if (name != "TNC_____.1--") unlink(name.c_str());
  }
  // Its closing block renumbered 6, 7, 8: a split by 10.
  editLines("TNC_____.1--", [](std::vector<std::string>& l) {
    l.resize(l.size() - 3);
    l.insert(l.begin() + 6, {"6 L Z+100. R F3000 M", "7 STOP M30", l[0].replace(0, 7, "8 END")});
    l.resize(9);
  });
  const ProgramRun check = runProgram({"--check", "PROG.H"});
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_EQ(check.err,
            "tncsplit: TNC_____.1--: its closing block tells a split of PROG.H by -l 10 that would make more than "
            "999 part files\n");
  EXPECT_EQ(check.out, "PROG.H: not compared with a split; 1 problem\n");
}

// A source line that holds LF CR as data: the part files hold it as the
// line reader reads it, and the check reads them the same way.
TEST(ToolsCheck, ALineHoldingLfCrAsDataPassesItsOwnCheck) {
  ScratchDir dir;
  std::vector<std::string> lines = splitCrlf(readWholeFile(kFixture));
  lines[20] += "\n\r; a note";
  lines[40] += "\n\r\n";
  writeWholeFile("PROG.H", crlfLines(lines));
  ASSERT_EQ(runProgram({"-l", "30", "PROG.H"}).status, 0);
  EXPECT_NE(readWholeFile("TNC_____.1--").find("\n\r; a note\r\n"), std::string::npos);
  const ProgramRun check = runProgram({"--check", "PROG.H"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, "");
}

// A check while a split writes in the directory reads no part file still
// being written: it says a split is running, and a split waits for no
// check either.
TEST(ToolsCheck, DuringASplitItSaysSoAndReadsNothing) {
  ScratchDir dir;
  writeWholeFile("PROG.H", readWholeFile(kFixture));
  ASSERT_EQ(mkdir("card", 0755), 0);
  ASSERT_EQ(runProgram({"-C", "card", "-l", "30", "PROG.H"}).status, 0);
  {
    DirectoryLock split;
    split.take("card", 120);
    const ProgramRun check = runProgram({"--check", "PROG.H", "-C", "card"});
    EXPECT_EQ(check.status, 75);
    EXPECT_EQ(check.err, "tncsplit: card/: a split is writing part files in this directory (error 75)\n");
    EXPECT_EQ(check.out, "");
  }
  DirectoryLock check;
  check.takeAsReader("card", 170);
  const ProgramRun split = runProgram({"-C", "card", "-l", "30", "PROG.H"});
  EXPECT_EQ(split.status, 75);
  EXPECT_NE(split.err.find("another run is writing part files in this directory"), std::string::npos) << split.err;
  check.release();
  EXPECT_EQ(runProgram({"--check", "PROG.H", "-C", "card"}).status, 0);
}

// The check of PROG.H in the current directory run in this process, told
// how the parts were cut as the command line tells it the split's options.
ProgramRun checkInProcess(const CheckOptions& options) {
  struct QuietFace : JobFace {
    void eachLine(const SplitJob&, std::size_t) override {}
    void partFinished(const SplitJob&) override {}
  } face;
  SplitJob job;
  job.sourceName = "PROG.H";
  char errName[] = "/tmp/tncsplit-check-err-XXXXXX";
  const int errFd = mkstemp(errName);
  ProgramRun run;
  CheckOutcome outcome;
  try {
    preScanSource(job, face);
    run.status = checkPartFiles(job, face, options, errFd, outcome);
  } catch (const RunError& error) {
    run.status = error.number;
  }
  closeAllFiles();
  close(errFd);
  run.err = readWholeFile(errName) + outcome.usageProblem;
  run.out = outcome.summary;
  unlink(errName);
  return run;
}

// Part files cut by --safe-cuts or written by a restart are checked
// against the split that wrote them when the check is told how they were
// cut; told nothing, it finds them other than the plain split.
TEST(ToolsCheck, ToldHowThePartsWereCutItComparesWithThatSplit) {
  {
    SCOPED_TRACE("--safe-cuts");
    ScratchDir dir;
    writeWholeFile("PROG.H", readWholeFile(kBracket));
    ASSERT_EQ(runProgram({"--safe-cuts", "-l", "60", "PROG.H"}).status, 0);
    EXPECT_EQ(checkInProcess(CheckOptions{}).status, 1);
    CheckOptions safe;
    safe.lines = "60";
    safe.safeCuts = true;
    const ProgramRun check = checkInProcess(safe);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, "");
    EXPECT_NE(check.out.find("; all right"), std::string::npos) << check.out;
  }
  {
    SCOPED_TRACE("--restart-at");
    ScratchDir dir;
    writeWholeFile("PROG.H", readWholeFile(kFixture));
    ASSERT_EQ(runProgram({"-l", "30", "PROG.H"}).status, 0);
    ASSERT_EQ(runProgram({"-l", "30", "--restart-at", "3:17", "PROG.H"}).status, 0);
    EXPECT_EQ(checkInProcess(CheckOptions{}).status, 1);
    CheckOptions restart;
    restart.restart = true;
    ASSERT_EQ(parseRestartBlock("3:17", restart.restartBlock), "");
    const ProgramRun check = checkInProcess(restart);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.out.rfind("PROG.H in 3 part files (-l 30): ", 0), 0u) << check.out;
    // A part file of the restart spoilt is named.
    replaceInLine("TNC_____.4--", 10, "L", "L L");
    const ProgramRun spoilt = checkInProcess(restart);
    EXPECT_EQ(spoilt.status, 1);
    EXPECT_EQ(spoilt.err.rfind("tncsplit: TNC_____.4--: line 10: ", 0), 0u) << spoilt.err;
  }
}

// ---- The restart -------------------------------------------------------------

// The part files of the current directory, by name.
std::vector<std::pair<std::string, std::string>> partsWithBytes() {
  std::vector<std::pair<std::string, std::string>> parts;
  for (const std::string& name : partFiles()) parts.emplace_back(name, readWholeFile(name));
  return parts;
}

// The copied lines of a continuation part's lines, without their numbers.
std::vector<std::string> copiedLines(const std::vector<std::string>& lines, bool last) {
  const std::size_t end = last ? 2 : 3;
  std::vector<std::string> copied;
  for (std::size_t k = 6; k + end < lines.size(); ++k) copied.push_back(afterNumber(lines[k]));
  return copied;
}

// A restart at a block, by both of its names, checked against the split of
// the whole source: the first part it writes takes the place of the part
// that holds the block (its name and program number), opens as a
// continuation part does with the position captured before the block, and
// goes on with the source's lines from that block, cut by the same limit.
void expectRestart(const std::string& source, const std::string& lines, const std::string& block,
                   long expectedLine) {
  SCOPED_TRACE("restart at " + block + " by " + lines);
  ScratchDir dir;
  writeWholeFile("PROG.H", source);
  const std::vector<std::string> sourceLines = splitCrlf(source);
  ASSERT_EQ(mkdir("whole", 0755), 0);
  ASSERT_EQ(runProgram({"-C", "whole", "-l", lines, "PROG.H"}).status, 0);

  const ProgramRun plan = runProgram({"-n", "-l", lines, "--restart-at", block, "PROG.H"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const std::vector<PlanRow> rows = parsePlan(plan.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].first, expectedLine);

  const ProgramRun restart = runProgram({"-v", "-l", lines, "--restart-at", block, "PROG.H"});
  ASSERT_EQ(restart.status, 0) << restart.err;
  const std::vector<std::string> parts = partFiles();
  ASSERT_EQ(parts.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].file, parts[k]) << "the dry run's plan";
  EXPECT_EQ(outputLines(restart.out).size(), parts.size());

  // Its name and program number: those of the part that holds the block.
  const int first = partNumberOfName(parts[0]);
  const std::vector<std::string> stoodIn = splitCrlf(readWholeFile("whole/" + parts[0]));
  const std::string program = first == 1 ? rows[0].program : stoodIn[0].substr(12, stoodIn[0].size() - 15);
  std::vector<std::string> written = splitCrlf(readWholeFile(parts[0]));
  ASSERT_GE(written.size(), 9u);
  EXPECT_EQ(written[0], "0 BEGIN PGM " + program + " MM");
  if (first > 1) {
    EXPECT_EQ(written[0], stoodIn[0]);
  }
  // The set-up lines and the position before the block: those of the
  // split whose first cut falls right before it (its first part holds
  // expectedLine - 1 copied lines).
  // It is made through the dialogue's two answers: its limit may be below
  // the command line's fewest, 10 lines.
  ASSERT_EQ(mkdir("cut", 0755), 0);
  writeWholeFile("cut/PROG.H", source);
  writeWholeFile("cut/answers", "PROG.H\n" + std::to_string(expectedLine + 3) + "\n");
  ASSERT_EQ(std::system(("cd cut && " + std::string(TNCSPLIT_BINARY) + " < answers > /dev/null").c_str()), 0);
  const std::vector<std::string> cut = splitCrlf(readWholeFile("cut/TNC_____.2--"));
  for (std::size_t line = 1; line < 6; ++line) EXPECT_EQ(written[line], cut[line]) << "opening line " << line;
  EXPECT_EQ(written[6], "6 " + afterNumber(sourceLines[static_cast<std::size_t>(expectedLine - 1)]));

  // The source from the block on, in parts of the usual length.
  std::vector<std::string> tail;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    written = splitCrlf(readWholeFile(parts[k]));
    const bool last = k + 1 == parts.size();
    if (!last && std::stol(lines) >= 11) {
      EXPECT_EQ(static_cast<long>(written.size()), std::stol(lines) - 1);
    }
    const std::vector<std::string> copied = copiedLines(written, last);
    tail.insert(tail.end(), copied.begin(), copied.end());
    // The program numbers run on (where the source names no other program).
    if (k > 0 && source.find("CALL PGM") == std::string::npos) {
      EXPECT_EQ(written[0], "0 BEGIN PGM " + std::to_string(std::stol(program) + static_cast<long>(k)) + " MM");
    }
  }
  std::vector<std::string> expectedTail;
  for (std::size_t line = static_cast<std::size_t>(expectedLine); line + 2 <= sourceLines.size(); ++line) {
    expectedTail.push_back(afterNumber(sourceLines[line - 1]));
  }
  EXPECT_TRUE(tail == expectedTail) << "the source's lines from the block on";
}

TEST(ToolsRestart, GoesOnFromTheBlockInThePlaceOfItsPart) {
  const std::string fixture = readWholeFile(kFixture);
  const std::string pocket = readWholeFile(kPocket);
  const std::string random = randomSource(3000, 31);
  // Block 17 of part 3 of the fixture by 30: part 3 begins at source line 47.
  expectRestart(fixture, "30", "3:17", 58);
  expectRestart(fixture, "30", "57", 58);  // the same line by its own block number
  expectRestart(fixture, "30", "1:2", 3);  // the first after the first X and Y
  expectRestart(fixture, "30", "5:17", 98);  // the last copied line
  // The sample by 100: part 3 holds source lines 187 to 276.
  expectRestart(pocket, "100", "3:17", 198);
  expectRestart(pocket, "100", "197", 198);
  expectRestart(pocket, "100", "2:6", 97);  // the first copied line of a part
  expectRestart(random, "250", "7:100", 247 + 5 * 240 + 94);
  expectRestart(random, "250", "4:6", 1 + 246 + 2 * 240);
}

// A restart at the first copied line of a part writes that part and those
// after it byte for byte as the whole split does.
TEST(ToolsRestart, AtAPartsFirstLineItWritesThatSplitsTail) {
  for (const char* lines : {"30", "11", "10"}) {
    SCOPED_TRACE(lines);
    ScratchDir dir;
    writeWholeFile("PROG.H", randomSource(400, 77));
    ASSERT_EQ(mkdir("whole", 0755), 0);
    ASSERT_EQ(runProgram({"-C", "whole", "-l", lines, "PROG.H"}).status, 0);
    ASSERT_EQ(chdir("whole"), 0);
    const auto whole = partsWithBytes();
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_GE(whole.size(), 4u);
    ASSERT_EQ(runProgram({"-l", lines, "--restart-at", "3:6", "PROG.H"}).status, 0);
    const auto restarted = partsWithBytes();
    const std::vector<std::pair<std::string, std::string>> tail(whole.begin() + 2, whole.end());
    EXPECT_TRUE(restarted == tail);
  }
}

// Ctrl-C before a restart has reached its block: no part file written,
// and standard error says so rather than naming a part on the null device.
TEST(ToolsRestart, InterruptedBeforeItsBlockWritesNothing) {
  ScratchDir dir;
  std::string source = "0 BEGIN PGM 1 MM\r\n1 BLK FORM 0.1 Z X+0 Y+0 Z-40\r\n2 BLK FORM 0.2 X+9 Y+9 Z+0\r\n";
  for (int k = 3; k < 2999998; ++k) source += std::to_string(k) + " L X+" + std::to_string(k % 97) + "\r\n";
  source += "2999998 L Z+100 R0 F MAX M2\r\n2999999 END PGM 1 MM\r\n";
  writeWholeFile("BIG.H", source);
  StartedProgram restart({"-l", "5000", "--restart-at", "590:6", "BIG.H"});
  restart.awaitHandler(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  restart.signal(SIGINT);
  const ProgramRun run = restart.wait();
  if (run.status == 0) GTEST_SKIP() << "the run was over before the signal came";
  if (!partFiles().empty()) GTEST_SKIP() << "the restart had reached its block before the signal came";
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.err, "tncsplit: interrupted before any part file was written\n");
}

// After a restart the cut warnings and the picture name the part files
// the restart writes: the cut at its block begins the part it stands in
// for, and no --safe-cuts line is offered (it does not go with a restart).
TEST(ToolsRestart, ItsWarningsAndPictureNameThePartsItWrites) {
  ScratchDir dir;
  writeWholeFile("PROG.H", readWholeFile(kBracket));
  const ProgramRun whole = runProgram({"-n", "-l", "60", "PROG.H"});
  ASSERT_EQ(whole.status, 0);
  const ProgramRun restart = runProgram({"-n", "-l", "60", "--restart-at", "3:10", "--plot", "r.svg", "PROG.H"});
  ASSERT_EQ(restart.status, 0) << restart.err;
  EXPECT_NE(restart.err.find("tncsplit: TNC_____.4-- starts inside a radius-compensated contour (RL since source "
                             "line 160)\n"),
            std::string::npos)
      << restart.err;
  EXPECT_EQ(restart.err.find("TNC_____.3-- starts"), std::string::npos) << restart.err;
  EXPECT_EQ(restart.err.find("--safe-cuts"), std::string::npos) << restart.err;
  // The picture lists the four part files written, not the one passed over.
  const std::string svg = readWholeFile("r.svg");
  EXPECT_NE(svg.find("Part files (4)"), std::string::npos);
  EXPECT_EQ(svg.find("TNC_____.2--"), std::string::npos);
  EXPECT_NE(svg.find("text-anchor=\"middle\">3<"), std::string::npos) << "the restart's cut is part 3's";
  // At a part's first line the cuts are the whole split's: so are the
  // warnings, without the --safe-cuts lines.
  const ProgramRun atPart = runProgram({"-n", "-l", "60", "--restart-at", "3:6", "PROG.H"});
  ASSERT_EQ(atPart.status, 0) << atPart.err;
  ASSERT_FALSE(outputLines(atPart.err).empty());
  for (const std::string& line : outputLines(atPart.err)) {
    // A warning of the source itself (its end blocks) names no cut.
    const bool ofACut = line.rfind("tncsplit: TNC_____.", 0) == 0;
    EXPECT_NE(whole.err.find(ofACut ? line + "; --safe-cuts would cut before line" : line + "\n"), std::string::npos)
        << line;
  }
}

// A restart among part files cut by another limit would begin its parts
// where theirs do not: source lines left out or machined twice. Refused
// with the limit they were cut by.
TEST(ToolsRestart, AmongPartFilesOfAnotherLimitIsRefused) {
  ScratchDir dir;
  writeWholeFile("PROG.H", readWholeFile(kFixture));
  ASSERT_EQ(runProgram({"-l", "30", "PROG.H"}).status, 0);
  const auto before = partsWithBytes();
  const ProgramRun other = runProgram({"-l", "40", "--restart-at", "3:17", "PROG.H"});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.err,
            "tncsplit: --restart-at 3:17: the part files there were cut by -l 30 (the closing block of "
            "TNC_____.1--), not by -l 40; a restart by another limit would leave source lines out\n"
            "Try 'tncsplit --help' for more information.\n");
  EXPECT_TRUE(partsWithBytes() == before) << "nothing written";
  EXPECT_EQ(runProgram({"-l", "30", "--restart-at", "3:17", "PROG.H"}).status, 0);
}

struct UsageCase {
  std::vector<std::string> args;
  std::string problem;
};

TEST(ToolsCommandLine, UsageErrorsNameTheProblemAndEndWithStatus2) {
  const UsageCase cases[] = {
      {{"--check", "PROG.H", "-n"}, "--check does not go with --dry-run"},
      {{"--check", "PROG.H", "--restart-at", "2:7", "--safe-cuts"}, "--safe-cuts does not go with --restart-at"},
      {{"--check", "PROG.H", "--plot", "x.svg"}, "--check does not go with --plot"},
      {{"--check", "PROG.H", "MORE.H"}, "extra operand 'MORE.H'"},
      {{"--check", "PROG.H", "-l", "0"},
       "invalid number of lines: '0' (10 or more: a part's opening and closing blocks take 9 lines)"},
      {{"--check", "-n", "PROG.H"}, "--check does not go with --dry-run"},
      {{"--check", "--check", "-l", "x", "PROG.H"}, "invalid number of lines: 'x' (a whole number, 10 or more)"},
      {{"--check=PROG.H"}, "option '--check' doesn't allow an argument"},
      {{"--check", "--safe-cuts", "PROG.H"}, "missing -l LINES"},
      // An option that takes a value, given an option instead.
      {{"--restart-at", "-l", "30", "PROG.H"}, "option '--restart-at' requires an argument, not the option '-l'"},
      {{"--restart-at", "--safe-cuts", "-l", "30", "PROG.H"},
       "option '--restart-at' requires an argument, not the option '--safe-cuts'"},
      {{"-l", "--check", "PROG.H"}, "option '-l' requires an argument, not the option '--check'"},
      {{"-C", "-v", "-l", "30", "PROG.H"}, "option '-C' requires an argument, not the option '-v'"},
      {{"--dry-run=yes", "-l", "30", "PROG.H"}, "option '--dry-run' doesn't allow an argument"},
      {{"-n", "PROG.H"}, "missing -l LINES"},
      {{"--restart-at", "x", "-l", "30", "PROG.H"}, "invalid block: 'x' (PART:N, or a source block number)"},
      {{"--restart-at", "0:7", "-l", "30", "PROG.H"}, "invalid block: '0:7' (PART:N, or a source block number)"},
      {{"--restart-at", "3:", "-l", "30", "PROG.H"}, "invalid block: '3:' (PART:N, or a source block number)"},
      {{"--restart-at", "3:4", "-l", "30", "PROG.H"},
       "--restart-at 3:4: block 4 of TNC_____.3-- is in its opening block (blocks 0 to 5)"},
      {{"--restart-at", "3:26", "-l", "30", "PROG.H"},
       "--restart-at 3:26: block 26 of TNC_____.3-- is in its closing block (blocks 26 to 28)"},
      {{"--restart-at", "5:18", "-l", "30", "PROG.H"},
       "--restart-at 5:18: block 18 of TNC_____.5-- is in its final block (blocks 18 to 19)"},
      {{"--restart-at", "3:29", "-l", "30", "PROG.H"},
       "--restart-at 3:29: block 29 of TNC_____.3-- is past its end (blocks 0 to 28)"},
      {{"--restart-at", "6:7", "-l", "30", "PROG.H"},
       "--restart-at 6:7: part file 6 is past the end: the split ends with TNC_____.5--"},
      {{"--restart-at", "98", "-l", "30", "PROG.H"},
       "--restart-at 98: no copied source line has the block number 98 (the source's last two lines are not "
       "copied)"},
      {{"--restart-at", "1:0", "-l", "30", "PROG.H"},
       "--restart-at 1:0: block 0 of TNC_____.1-- begins the program: split it without --restart-at"},
      // Its opening block would have no X and Y to go back to.
      {{"--restart-at", "1:1", "-l", "30", "PROG.H"},
       "--restart-at 1:1: block 1 of TNC_____.1-- comes before the program's first X and Y position: a part "
       "that begins there has no place to bring the tool back to; restart at 1:2 or later"},
  };
  for (const UsageCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    ScratchDir dir;
    writeWholeFile("PROG.H", readWholeFile(kFixture));
    const ProgramRun run = runProgram(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tncsplit: " + c.problem + "\nTry 'tncsplit --help' for more information.\n");
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"PROG.H"});
  }
}

TEST(ToolsCommandLine, HelpShowsAllThreeWithAnExample) {
  const ProgramRun help = runProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"--dry-run", "--restart-at=BLOCK", "--check [OPTION]... SOURCE", "tncsplit -n -l 2000 PROG.H",
                           "--restart-at 3:17 PROG.H", "tncsplit --check PROG.H -C"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
}

// ---- A long program ------------------------------------------------------------

// 200,000 lines: the dry run prints what the real run then writes, the
// check passes on it and names a line dropped deep inside, and a restart
// at 3:17 begins with the source line that block 17 of part 3 holds.
TEST(ToolsCommandLine, OnALongProgram) {
  ScratchDir dir;
  const std::string source = randomSource(200000, 2026);
  expectPlanIsWhatTheRunWrites(source, "2000");
  writeWholeFile("PROG.H", source);
  ASSERT_EQ(mkdir("card", 0755), 0);
  ASSERT_EQ(runProgram({"-C", "card", "-l", "2000", "PROG.H"}).status, 0);
  const ProgramRun clean = runProgram({"--check", "PROG.H", "-C", "card"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.out,
            "PROG.H in 101 part files (-l 2000): 200900 lines, the longest card/TNC_____.1-- with 1999 lines; "
            "all right\n");
  dropLine("card/TNC_____.77-", 1500);
  const ProgramRun spoilt = runProgram({"--check", "PROG.H", "-C", "card"});
  EXPECT_EQ(spoilt.status, 1);
  const std::vector<std::string> problems = outputLines(spoilt.err);
  ASSERT_EQ(problems.size(), 1u) << spoilt.err;
  EXPECT_EQ(problems[0].rfind("tncsplit: card/TNC_____.77-: line 1500: source line ", 0), 0u) << problems[0];
  // Part 1 holds 1996 copied lines, part 2 1990: part 3 begins at 3987.
  expectRestart(source, "2000", "3:17", 3987 + 11);
}

}  // namespace
