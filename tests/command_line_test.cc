// The built program from the command line, as a shell script would run
// it: part files compared byte for byte with those the dialogue writes for
// the same two answers, every usage error with its status and message,
// -C and --verbose, the run-time errors in words, the stale-part warning,
// an interrupted run, a source read from standard input and a standard
// output that fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "splitter/faces/run_report.h"
#include "textio/files/directory_lock.h"
#include "exec_program.h"
#include "test_support.h"

namespace {

const std::string kFixtures = std::string(TNCSPLIT_SOURCE_DIR) + "/tests/fixtures/";
const std::string kExamples = std::string(TNCSPLIT_SOURCE_DIR) + "/examples/";

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Starts the built program with these arguments in directory dir, standard
// input from the bytes given, standard output and error into files (an
// empty outName: standard output closed).
// With inputEnd, the writing end of standard input stays open there.
pid_t startProgram(const std::vector<std::string>& args, const std::string& dir,
                   const std::string& input, const std::string& outName,
                   const std::string& errName, int* inputEnd = nullptr) {
  int keys[2];
  if (pipe(keys) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(keys[1]);
    dup2(keys[0], STDIN_FILENO);
    int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outName.empty()) {
      close(STDOUT_FILENO);
    } else {
      dup2(open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    }
    dup2(err, STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(120);
    execProgram(args);
  }
  close(keys[0]);
  // A program that has ended already (a usage error) closed the pipe: the
  // write fails with EPIPE instead of ending this test program.
  ::signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(keys[1], input.data(), input.size()) < 0) {
    // a program that reads no input (a usage error) closed it; no fault
  }
  if (inputEnd != nullptr) {
    *inputEnd = keys[1];
  } else {
    close(keys[1]);
  }
  return child;
}

int waitStatus(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// outTo: where standard output goes instead of a file read back into out
// ("" for a closed output).
ProgramRun runProgram(const std::vector<std::string>& args, const std::string& dir = ".",
                      const std::string& input = "", const char* outTo = nullptr) {
  char outName[] = "/tmp/tncsplit-out-XXXXXX";
  char errName[] = "/tmp/tncsplit-err-XXXXXX";
  close(mkstemp(outName));
  close(mkstemp(errName));
  ProgramRun run;
  run.status = waitStatus(startProgram(args, dir, input, outTo ? outTo : outName, errName));
  run.out = readWholeFile(outName);
  run.err = readWholeFile(errName);
  unlink(outName);
  unlink(errName);
  return run;
}

// Every file of a directory with its bytes.
std::vector<std::pair<std::string, std::string>> filesOf(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  char* old = getcwd(nullptr, 0);
  if (chdir(dir.c_str()) == 0) {
    for (const std::string& name : directoryNames()) files.emplace_back(name, readWholeFile(name));
    if (chdir(old) != 0) ADD_FAILURE() << "chdir back";
  }
  free(old);
  return files;
}

// A source of n lines numbered from 0, with moves on all three axes and a
// program number that the continuation parts count on from.
std::string longSource(int n) {
  std::vector<std::string> lines = {"0 BEGIN PGM 815 MM", "1 BLK FORM 0.1 Z X+0 Y+0 Z-20",
                                    "2 BLK FORM 0.2 X+300 Y+200 Z+0"};
  for (int k = 3; k < n - 2; ++k) {
    lines.push_back(std::to_string(k) + (k % 9 == 0 ? " L Z-" + std::to_string(k % 17) + ".5 F200"
                                                    : " L X+" + std::to_string(k % 300) +
                                                          " Y-" + std::to_string(k % 200) +
                                                          ".25 R F1200"));
  }
  lines.push_back(std::to_string(n - 2) + " L Z+100 R0 F MAX M2");
  lines.push_back(std::to_string(n - 1) + " END PGM 815 MM");
  return crlfLines(lines);
}

struct SameAsDialogueCase {
  const char* name;
  std::string source;  // bytes of the source, saved as PROG.H
  const char* lines;
};

TEST(CommandLine, PartFilesAreThoseOfTheDialogueForTheSameAnswers) {
  const SameAsDialogueCase cases[] = {
      {"fixture_100_by_30", readWholeFile(kFixtures + "split_100_by_30/PROG.H"), "30"},
      {"sample_by_100", readWholeFile(kExamples + "POCKET.H"), "100"},
      {"long_source_by_2000", longSource(25000), "2000"},
      {"eleven", longSource(200), "11"},
      {"ten", longSource(60), "10"},
      {"eighteen_digits", longSource(50), "999999999999999999"},
      {"leading_zeros", longSource(80), "0030"},
  };
  for (const SameAsDialogueCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_EQ(mkdir("cli", 0755), 0);
    ASSERT_EQ(mkdir("dialogue", 0755), 0);
    writeWholeFile("cli/PROG.H", c.source);
    writeWholeFile("dialogue/PROG.H", c.source);

    ProgramRun cli = runProgram({"-l", c.lines, "PROG.H"}, "cli");
    ProgramRun dialogue =
        runProgram({}, "dialogue", std::string("PROG.H\n") + c.lines + "\n");
    EXPECT_EQ(cli.status, 0);
    EXPECT_EQ(dialogue.status, 0);
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "");
    const auto cliFiles = filesOf("cli");
    EXPECT_GE(cliFiles.size(), 2u);
    EXPECT_TRUE(cliFiles == filesOf("dialogue")) << "the part files differ";
  }
  // The fixture's parts as written by hand, once more through -l.
  ScratchDir dir;
  const std::string fixture = kFixtures + "split_100_by_30/";
  writeWholeFile("PROG.H", readWholeFile(fixture + "PROG.H"));
  ASSERT_EQ(runProgram({"--lines=30", "PROG.H"}).status, 0);
  for (const char* part : {"TNC_____.1--", "TNC_____.2--", "TNC_____.3--", "TNC_____.4--",
                           "TNC_____.5--"}) {
    EXPECT_EQ(readWholeFile(part), readWholeFile(fixture + part)) << part;
  }
}

const std::string kTooFew = "(10 or more: a part's opening and closing blocks take 9 lines)";

struct UsageCase {
  std::vector<std::string> args;
  std::string problem;  // the first line on stderr
};

TEST(CommandLine, UsageErrorsNameTheProblemAndEndWithStatus2) {
  const UsageCase cases[] = {
      {{"PROG.H"}, "tncsplit: missing -l LINES"},
      {{"-l", "30", "PROG.H", "MORE.H"}, "tncsplit: extra operand 'MORE.H'"},
      {{"-l", "30", "-", "MORE.H"}, "tncsplit: extra operand 'MORE.H'"},
      // Below 10 a part would hold more than LINES lines: its opening and
      // closing blocks alone are 9.
      {{"-l", "0", "PROG.H"}, "tncsplit: invalid number of lines: '0' " + kTooFew},
      {{"-l", "000", "PROG.H"}, "tncsplit: invalid number of lines: '000' " + kTooFew},
      {{"-l", "1", "PROG.H"}, "tncsplit: invalid number of lines: '1' " + kTooFew},
      {{"-l", "9", "-"}, "tncsplit: invalid number of lines: '9' " + kTooFew},
      {{"-l", "00009", "PROG.H"}, "tncsplit: invalid number of lines: '00009' " + kTooFew},
      {{"-l", "abc", "PROG.H"},
       "tncsplit: invalid number of lines: 'abc' (a whole number, 10 or more)"},
      {{"-l", "30.5", "PROG.H"},
       "tncsplit: invalid number of lines: '30.5' (a whole number, 10 or more)"},
      {{"-l", "-5", "PROG.H"},
       "tncsplit: invalid number of lines: '-5' (a whole number, 10 or more)"},
      {{"-l", "", "PROG.H"},
       "tncsplit: invalid number of lines: '' (a whole number, 10 or more)"},
      {{"-l", "1E3", "PROG.H"},
       "tncsplit: invalid number of lines: '1E3' (a whole number, 10 or more)"},
      {{"-l", "1" + std::string(18, '0'), "PROG.H"},
       "tncsplit: invalid number of lines: '1" + std::string(18, '0') + "' (too many digits)"},
      {{"-l", std::string(18, '0') + "7", "PROG.H"},
       "tncsplit: invalid number of lines: '" + std::string(18, '0') + "7' (too many digits)"},
      {{"-l"}, "tncsplit: option requires an argument -- 'l'"},
      {{"PROG.H", "--lines"}, "tncsplit: option '--lines' requires an argument"},
      {{"-x", "-l", "3", "PROG.H"}, "tncsplit: invalid option -- 'x'"},
      {{"--frobnicate", "PROG.H"}, "tncsplit: unrecognized option '--frobnicate'"},
      {{"PROG.H", "-l", "3", "--frobnicate=1"}, "tncsplit: unrecognized option '--frobnicate=1'"},
      {{"--verbose=yes", "-l", "3", "PROG.H"},
       "tncsplit: option '--verbose' doesn't allow an argument"},
      {{"--help=me"}, "tncsplit: option '--help' doesn't allow an argument"},
      {{"--verbose", "-vx", "-l", "3", "PROG.H"}, "tncsplit: invalid option -- 'x'"},
      {{"-C", "", "-l", "3", "PROG.H"}, "tncsplit: empty directory name"},
      // An abbreviation of two long options, as getopt_long tells it.
      {{"--ver"}, "tncsplit: option '--ver' is ambiguous; possibilities: '--verbose' '--version'"},
      {{"-l", "30", "--v=1", "PROG.H"},
       "tncsplit: option '--v=1' is ambiguous; possibilities: '--verbose' '--version'"},
  };
  for (const UsageCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    ScratchDir dir;
    writeWholeFile("PROG.H", longSource(40));
    ProgramRun run = runProgram(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.problem +
                           "\nTry 'tncsplit --help' for more information.\n");
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"PROG.H"});
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  ScratchDir dir;
  ProgramRun help = runProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: tncsplit [OPTION]... -l LINES SOURCE\n", 0), 0u);
  for (const char* option : {"--lines=LINES", "--directory=DIR", "--verbose", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  // --help wins over what else is wrong with the line.
  EXPECT_EQ(runProgram({"-l", "0", "--help"}).status, 0);
  // An abbreviation that fits one option, and the Windows switch alone.
  for (const char* other : {"--he", "/?"}) {
    ProgramRun same = runProgram({other});
    EXPECT_EQ(same.status, 0) << other;
    EXPECT_EQ(same.out, help.out) << other;
  }

  // As GNU's standards have it: name and version, the copyright, the
  // licence and that there is no warranty.
  ProgramRun version = runProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1),
            std::string("tncsplit ") + TNCSPLIT_VERSION + "\n");
  EXPECT_NE(version.out.find("\nCopyright (C) 2026 tncsplit developers\n"), std::string::npos);
  EXPECT_NE(version.out.find("\nLicense MIT"), std::string::npos);
  EXPECT_NE(version.out.find("\nThere is NO WARRANTY, to the extent permitted by law.\n"),
            std::string::npos);
  EXPECT_EQ(runProgram({"--vers"}).out, version.out);
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(directoryNames().empty());
}

TEST(CommandLine, DirectoryOptionAndVerboseLines) {
  ScratchDir dir;
  const std::string fixture = kFixtures + "split_100_by_30/";
  writeWholeFile("PROG.H", readWholeFile(fixture + "PROG.H"));
  ASSERT_EQ(mkdir("parts", 0755), 0);
  for (const char* directory : {"parts", "parts/"}) {
    SCOPED_TRACE(directory);
    ProgramRun run = runProgram({"PROG.H", "-v", "-C", directory, "-l", "30"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "parts/TNC_____.1--: 29 lines, source lines 1 to 26\n"
              "parts/TNC_____.2--: 29 lines, source lines 27 to 46\n"
              "parts/TNC_____.3--: 29 lines, source lines 47 to 66\n"
              "parts/TNC_____.4--: 29 lines, source lines 67 to 86\n"
              "parts/TNC_____.5--: 20 lines, source lines 87 to 98\n");
    EXPECT_EQ(directoryNames(), (std::vector<std::string>{"PROG.H", "parts"}));
    for (const char* part : {"TNC_____.1--", "TNC_____.3--", "TNC_____.5--"}) {
      EXPECT_EQ(readWholeFile(std::string("parts/") + part), readWholeFile(fixture + part));
    }
  }
  // A source of three lines makes one part, the final block after its line.
  writeWholeFile("S.H", crlfLines({"0 BEGIN PGM 1 MM", "1 L X+1", "2 END PGM 1 MM"}));
  ProgramRun one = runProgram({"--verbose", "--directory=parts", "--lines", "10", "S.H"});
  EXPECT_EQ(one.out, "parts/TNC_____.1--: 3 lines, source lines 1 to 1\n");
}

struct RunErrorCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* err;
};

TEST(CommandLine, RunTimeErrorsAreToldInWordsOnStandardError) {
  const RunErrorCase cases[] = {
      {"missing source", {"-l", "30", "nosuch.h"}, 53,
       "tncsplit: nosuch.h: no such file (error 53)\n"},
      {"missing directory of the source", {"-l", "30", "no/prog.h"}, 76,
       "tncsplit: no/prog.h: no such directory (error 76)\n"},
      {"empty source name", {"-l", "30", ""}, 64, "tncsplit: empty file name (error 64)\n"},
      {"source is a directory", {"-l", "30", "parts"}, 75,
       "tncsplit: parts: not a regular file (error 75)\n"},
      {"source is a pipe", {"-l", "30", "PIPE"}, 75, "tncsplit: PIPE: not a regular file (error 75)\n"},
      {"two-line source", {"-l", "30", "TWO.H"}, 62,
       "tncsplit: TWO.H: ends before its last two lines; a program has three lines or more "
       "(error 62)\n"},
      {"overlong line", {"-l", "30", "LONG.H"}, 15,
       "tncsplit: LONG.H: line longer than 255 characters (error 15)\n"},
      {"part directory missing", {"-l", "30", "-C", "nodir", "PROG.H"}, 76,
       "tncsplit: nodir/TNC_____.1--: no such directory (error 76)\n"},
      {"read-only old part", {"-l", "30", "-C", "parts", "PROG.H"}, 75,
       "tncsplit: parts/TNC_____.2--: access denied (error 75)\n"},
      {"a thousand parts", {"-l", "10", "BIG.H"}, 58,
       "tncsplit: more than 999 part files needed; give a larger line limit (error 58)\n"},
  };
  for (const RunErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeWholeFile("PROG.H", longSource(100));
    writeWholeFile("TWO.H", crlfLines({"0 BEGIN PGM 3 MM", "1 L X+1"}));
    writeWholeFile("LONG.H", crlfLines({"0 BEGIN PGM 1 MM", "1 L X+" + std::string(300, '1'),
                                        "2 END PGM 1 MM"}));
    writeWholeFile("BIG.H", longSource(1010));  // 1003 parts by 10
    ASSERT_EQ(mkdir("parts", 0755), 0);
    writeWholeFile("parts/TNC_____.2--", "kept\r\n");
    chmod("parts/TNC_____.2--", 0444);
    ASSERT_EQ(mkfifo("PIPE", 0600), 0);
    ProgramRun run = runProgram(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readWholeFile("parts/TNC_____.2--"), "kept\r\n");
  }
}

// A directory another run is writing in: refused before any part file is
// touched, and told as that rather than as a bare "access denied".
// A control byte in an argument or a name never reaches the terminal raw:
// the line limit, the source, the -C directory and an unknown option are
// shown quoted as a shell reads them back, in the usage errors, the error
// words and the verbose lines alike.
TEST(CommandLine, ControlBytesInNamesAndArgumentsAreShownQuoted) {
  ScratchDir dir;
  writeWholeFile("PROG.H", longSource(100));
  const std::string evil = "evil\x1b[2J\nname.h";
  const std::string parts = "out\x1b[2J";
  ASSERT_EQ(mkdir(parts.c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"-l", "\x1b[2J30", "PROG.H"},
       2,
       "tncsplit: invalid number of lines: $'\\033''[2J30' (a whole number, 10 or more)\n"
       "Try 'tncsplit --help' for more information.\n"},
      {{"-l", "30", evil}, 53, "tncsplit: 'evil'$'\\033''[2J'$'\\n''name.h': no such file (error 53)\n"},
      {{"--x\x1b[2J", "-l", "30", "PROG.H"},
       2,
       "tncsplit: unrecognized option '--x'$'\\033''[2J'\nTry 'tncsplit --help' for more information.\n"},
      {{"-l", "30", "PROG.H", "\x07"},
       2,
       "tncsplit: extra operand $'\\a'\nTry 'tncsplit --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const ProgramRun run = runProgram(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
  const ProgramRun verbose = runProgram({"-v", "-l", "60", "-C", parts, "PROG.H"});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out.find('\x1b'), std::string::npos) << verbose.out;
  EXPECT_EQ(verbose.out.rfind("'out'$'\\033''[2J/TNC_____.1--': ", 0), 0u) << verbose.out;
}

TEST(CommandLine, DirectoryHeldByAnotherRunIsToldAsSuch) {
  ScratchDir dir;
  writeWholeFile("PROG.H", longSource(100));
  ASSERT_EQ(mkdir("parts", 0755), 0);
  writeWholeFile("parts/TNC_____.1--", "old\r\n");
  DirectoryLock otherRun;
  otherRun.take("parts", 120);
  ProgramRun run = runProgram({"-l", "30", "-C", "parts", "PROG.H"});
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.err,
            "tncsplit: parts/TNC_____.1--: another run is writing part files in this directory "
            "(error 75)\n");
  EXPECT_EQ(readWholeFile("parts/TNC_____.1--"), "old\r\n");
  otherRun.release();
  EXPECT_EQ(runProgram({"-l", "30", "-C", "parts", "PROG.H"}).status, 0);
}

// The part files of a directory another run holds are that run's: the
// refused run, from the command line or the dialogue, says only why it was
// refused, and names none of them as left from an earlier run.
TEST(CommandLine, RefusedRunSaysOnlyWhyItWasRefused) {
  ScratchDir dir;
  writeWholeFile("PROG.H", longSource(100));
  ASSERT_EQ(mkdir("parts", 0755), 0);
  for (int k = 1; k <= 9; ++k) writeWholeFile("parts/TNC_____." + std::to_string(k) + "--", "other run\r\n");
  DirectoryLock otherRun;
  otherRun.take("parts", 120);
  const std::string refused =
      "tncsplit: parts/TNC_____.1--: another run is writing part files in this directory (error 75)\n";
  const ProgramRun commandLine = runProgram({"-l", "30", "-C", "parts", "PROG.H"});
  EXPECT_EQ(commandLine.status, 75);
  EXPECT_EQ(commandLine.err, refused);
  // The dialogue writes in the current directory: run it in the held one.
  writeWholeFile("parts/PROG.H", longSource(100));
  const ProgramRun dialogue = runProgram({}, "parts", "PROG.H\n30\n");
  EXPECT_EQ(dialogue.err, "tncsplit: TNC_____.1--: another run is writing part files in this directory (error 75)\n");
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(readWholeFile("parts/TNC_____." + std::to_string(k) + "--"), "other run\r\n") << k;
  }
}

TEST(CommandLine, PartsLeftFromALongerRunAreNamedAndKept) {
  ScratchDir dir;
  writeWholeFile("PROG.H", longSource(100));
  ASSERT_EQ(runProgram({"-l", "20", "PROG.H"}).status, 0);  // 10 parts
  ASSERT_TRUE(fileExists("TNC_____.10-"));
  ProgramRun shorter = runProgram({"-l", "30", "PROG.H"});
  EXPECT_EQ(shorter.status, 0);
  EXPECT_EQ(shorter.err,
            "tncsplit: warning: 5 files from an earlier run: TNC_____.6-- to TNC_____.10-\n");
  EXPECT_TRUE(fileExists("TNC_____.10-"));
  EXPECT_EQ(runProgram({"-l", "20", "PROG.H"}).err, "") << "the longer run again";

  // The dialogue warns the same way, below its screen.
  ProgramRun dialogue = runProgram({}, ".", "PROG.H\n30\n");
  EXPECT_EQ(dialogue.status, 0);
  EXPECT_EQ(dialogue.err, shorter.err);
}

// Starts a long run in dir (stdout and stderr into its .out and .err),
// sends the signal once the third part file is there and returns the
// run's status: 0 when it was over before the signal came.
int signalWhileCopying(const std::vector<std::string>& args, const std::string& input, int signal,
                       const ScratchDir& dir) {
  pid_t child = startProgram(args, ".", input, dir.path() + "/.out", dir.path() + "/.err");
  if (child <= 0) return -1;
  for (int i = 0; i < 2000 && !fileExists("TNC_____.3--"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, signal);
  return waitStatus(child);
}

// Ctrl-C (and SIGTERM) while the parts are written: the run ends with the
// line being written whole, and stderr names the part that is cut short.
TEST(CommandLine, InterruptedRunNamesThePartCutShort) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    ScratchDir dir;
    writeWholeFile("BIG.H", longSource(1000000));
    const int status = signalWhileCopying({"-l", "2000", "BIG.H"}, "", signal, dir);
    if (status == 0) GTEST_SKIP() << "the run was over before the signal came";
    EXPECT_EQ(status, signal == SIGINT ? 130 : 128 + SIGTERM);
    std::string last;
    for (const std::string& name : directoryNames()) {
      if (partNumberOfName(name) > partNumberOfName(last)) last = name;
    }
    ASSERT_FALSE(last.empty());
    const std::string err = readWholeFile(".err");
    const std::string part = readWholeFile(last);
    ASSERT_GE(part.size(), 2u);
    EXPECT_EQ(part.substr(part.size() - 2), "\r\n") << "the last line is whole";
    // Stopped while a part was written, that part is cut short; stopped
    // between two parts (the signal came as the next one was to be
    // created), the last one is whole, closing block and all.
    const bool between = part.find("END PGM") != std::string::npos;
    EXPECT_EQ(err, std::string(signal == SIGINT ? "tncsplit: interrupted; "
                                                : "tncsplit: terminated; ") +
                       last +
                       (between ? " is whole, the next part file was not begun\n"
                                : " is cut short after its last whole line\n"));
    EXPECT_EQ(readWholeFile(".out"), "");
  }
}

// The copies of standard input left in the directory.
std::vector<std::string> inputCopies(const std::string& dir = ".") {
  std::vector<std::string> copies;
  for (const auto& [name, bytes] : filesOf(dir)) {
    if (name.rfind("tncsplit-input-", 0) == 0) copies.push_back(name);
  }
  return copies;
}

// "-" or no SOURCE reads standard input, as GNU split does: the part files
// are those of the same source read from a file, and its copy beside the
// part files is gone once the run is over, whichever way it ended.
TEST(CommandLine, StandardInputIsTheSourceAndItsCopyIsGoneAfter) {
  ScratchDir dir;
  const std::string source = readWholeFile(kFixtures + "split_100_by_30/PROG.H");
  writeWholeFile("PROG.H", source);
  ASSERT_EQ(mkdir("from-file", 0755), 0);
  ASSERT_EQ(runProgram({"-C", "from-file", "-l", "30", "PROG.H"}).status, 0);
  const auto expected = filesOf("from-file");
  ASSERT_EQ(expected.size(), 5u);

  const std::vector<std::string> ways[] = {
      {"-l", "30", "-C", "parts", "-"},
      {"--directory=parts", "--lines=30"},
      {"-C", "parts", "-v", "-l", "30", "--", "-"},
  };
  for (const std::vector<std::string>& args : ways) {
    SCOPED_TRACE(args.size());
    ASSERT_EQ(mkdir("parts", 0755), 0);
    ProgramRun run = runProgram(args, ".", source);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(filesOf("parts") == expected) << "the part files differ";
    ASSERT_EQ(std::system("rm -r parts"), 0);
  }
  // In the current directory too; a copy left by a run that was killed
  // outright is another name's, and stays as it is.
  writeWholeFile("tncsplit-input-1.tmp", "left\r\n");
  ProgramRun here = runProgram({"-l", "30"}, ".", source);
  EXPECT_EQ(here.status, 0);
  EXPECT_EQ(directoryNames(), (std::vector<std::string>{"PROG.H", "TNC_____.1--", "TNC_____.2--",
                                                         "TNC_____.3--", "TNC_____.4--",
                                                         "TNC_____.5--", "from-file",
                                                         "tncsplit-input-1.tmp"}));
  EXPECT_EQ(readWholeFile("tncsplit-input-1.tmp"), "left\r\n");
}

struct InputErrorCase {
  const char* name;
  std::string input;
  std::vector<std::string> args;
  int status;
  const char* err;
};

// Every error in a source read from standard input names standard input;
// the copy is gone after each.
TEST(CommandLine, ErrorsOfStandardInputNameItAndLeaveNoCopy) {
  const InputErrorCase cases[] = {
      {"nothing", "", {"-l", "30"}, 62,
       "tncsplit: standard input: ends before its last two lines; a program has three lines or "
       "more (error 62)\n"},
      {"two lines", crlfLines({"0 BEGIN PGM 3 MM", "1 L X+1"}), {"-l", "30", "-"}, 62,
       "tncsplit: standard input: ends before its last two lines; a program has three lines or "
       "more (error 62)\n"},
      {"overlong line",
       crlfLines({"0 BEGIN PGM 1 MM", "1 L X+" + std::string(300, '1'), "2 END PGM 1 MM"}),
       {"-l", "30", "-C", "parts"}, 15,
       "tncsplit: standard input: line longer than 255 characters (error 15)\n"},
      {"no such directory", longSource(40), {"-l", "30", "-C", "nodir"}, 76,
       "tncsplit: nodir/TNC_____.1--: no such directory (error 76)\n"},
      {"a thousand parts", longSource(1010), {"-l", "10", "-C", "parts"}, 58,
       "tncsplit: more than 999 part files needed; give a larger line limit (error 58)\n"},
  };
  for (const InputErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_EQ(mkdir("parts", 0755), 0);
    ProgramRun run = runProgram(c.args, ".", c.input);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"parts"});
    EXPECT_TRUE(filesOf("parts").empty());
  }
  // Standard input that cannot be read (a directory): named as such.
  ScratchDir dir;
  const int status = std::system((std::string(TNCSPLIT_BINARY) + " -l 30 < . 2> .err").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 75);
  EXPECT_EQ(readWholeFile(".err"), "tncsplit: standard input: access denied (error 75)\n");
  EXPECT_EQ(directoryNames(), std::vector<std::string>{".err"});
}

// A shell command run in the scratch directory; its exit status.
int shellStatus(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The copy of standard input goes beside the part files unless no copy can
// be made there: a path too long for the name rule, a directory that is
// not there, a card that cannot be written (a check or a dry run writes
// nothing there); then it goes to the temporary directory, and is gone
// from there after the run. The part files' own errors are then those of
// a file source.
TEST(CommandLine, StandardInputCopyGoesWhereItCanBeWritten) {
  ScratchDir dir;
  const std::string program = TNCSPLIT_BINARY;
  writeWholeFile("PROG.H", readWholeFile(kFixtures + "split_100_by_30/PROG.H"));
  ASSERT_EQ(mkdir("tmp", 0755), 0);
  const std::string tmp = "TMPDIR=" + dir.path() + "/tmp ";

  // A directory of 240 characters takes the part files, not the copy's name.
  const std::string deep(240, 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  ASSERT_EQ(mkdir("from-file", 0755), 0);
  ASSERT_EQ(runProgram({"-C", "from-file", "-l", "30", "PROG.H"}).status, 0);
  EXPECT_EQ(shellStatus(tmp + program + " -C " + deep + " -l 30 - < PROG.H 2> .err"), 0);
  EXPECT_EQ(readWholeFile(".err"), "");
  EXPECT_TRUE(filesOf(deep) == filesOf("from-file")) << "the part files differ";
  EXPECT_TRUE(filesOf("tmp").empty());

  // A dry run into a directory that is not there says so as for a file.
  EXPECT_EQ(shellStatus(tmp + program + " -n -C nodir -l 30 - < PROG.H 2> .err"), 76);
  EXPECT_EQ(readWholeFile(".err"), "tncsplit: nodir/TNC_____.1--: no such directory (error 76)\n");
  EXPECT_TRUE(filesOf("tmp").empty());

  // A card mounted read-only, in a mount namespace of this command only.
  ASSERT_EQ(mkdir("card", 0755), 0);
  ASSERT_EQ(runProgram({"-C", "card", "-l", "30", "PROG.H"}).status, 0);
  const std::string readOnly =
      "unshare -m sh -c 'mount --bind card card && mount -o remount,ro,bind card card || exit 99; "
      "touch card/x 2>/dev/null && exit 98; ";
  const int mounted = shellStatus(readOnly + "exit 0' 2>/dev/null");
  if (mounted != 0) GTEST_SKIP() << "no read-only mount here (status " << mounted << ")";
  EXPECT_EQ(shellStatus(readOnly + tmp + program +
                        " -C card -l 30 --check - < PROG.H > .out 2> .err'"),
            0);
  EXPECT_EQ(readWholeFile(".err"), "");
  EXPECT_NE(readWholeFile(".out").find("all right"), std::string::npos) << readWholeFile(".out");
  EXPECT_EQ(shellStatus(readOnly + tmp + program + " -C card -l 30 -n - < PROG.H > .out 2> .err'"), 0);
  EXPECT_EQ(readWholeFile(".err"), "");
  EXPECT_NE(readWholeFile(".out").find("card/TNC_____.5--"), std::string::npos) << readWholeFile(".out");
  EXPECT_TRUE(filesOf("tmp").empty());
  // A split there is refused for its first part file, in words of its own.
  EXPECT_EQ(shellStatus(readOnly + tmp + program + " -C card -l 30 - < PROG.H 2> .err'"), 70);
  const std::string refused = readWholeFile(".err");
  EXPECT_EQ(refused.substr(0, refused.find('\n') + 1),
            "tncsplit: card/TNC_____.1--: write-protected (error 70)\n");
  EXPECT_TRUE(filesOf("tmp").empty());
}

// Standard input closed when the program starts is told as such, whatever
// file took its descriptor since (the lock of the part directory, the copy
// itself). Where the copy cannot be written, the words name standard input
// and where its copy was, never the copy, which is gone.
TEST(CommandLine, StandardInputClosedOrItsCopyFailingIsToldInTrueWords) {
  ScratchDir dir;
  const std::string program = TNCSPLIT_BINARY;
  for (const char* args : {" -l 30", " -n -l 30 -", " -l 30 --check -"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(shellStatus(program + args + " <&- 2> .err"), 75);
    EXPECT_EQ(readWholeFile(".err"),
              "tncsplit: standard input: not open (closed when the program started) (error 75)\n");
    EXPECT_EQ(directoryNames(), std::vector<std::string>{".err"});
  }
#ifdef TNCSPLIT_FAULT_SHIM
  // The first write to a file is the copy's.
  writeWholeFile("PROG.H", readWholeFile(kFixtures + "split_100_by_30/PROG.H"));
  ASSERT_EQ(mkdir("parts", 0755), 0);
  EXPECT_EQ(shellStatus(std::string("LD_PRELOAD=") + TNCSPLIT_FAULT_SHIM +
                        " TNCSPLIT_FAULT_CALL=write TNCSPLIT_FAULT_AT=1 TNCSPLIT_FAULT_KIND=ENOSPC " +
                        program + " -C parts -l 30 - < PROG.H 2> .err"),
            61);
  EXPECT_EQ(readWholeFile(".err"), "tncsplit: standard input: its copy in parts/: disk full (error 61)\n");
  EXPECT_TRUE(filesOf("parts").empty());
#endif
}

// A signal while standard input is still being read, one while the parts
// are written, and one that ends the process at once: no copy is left.
TEST(CommandLine, SignalsLeaveNoCopyOfStandardInput) {
  {
    ScratchDir dir;
    int inputEnd = -1;
    pid_t child = startProgram({"-l", "30"}, ".", longSource(100), dir.path() + "/.out",
                               dir.path() + "/.err", &inputEnd);
    ASSERT_GT(child, 0);
    for (int i = 0; i < 2000 && inputCopies().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(inputCopies().size(), 1u) << "the copy is being made";
    kill(child, SIGTERM);
    EXPECT_EQ(waitStatus(child), 128 + SIGTERM);
    close(inputEnd);
    EXPECT_EQ(readWholeFile(".err"), "tncsplit: terminated before any part file was written\n");
    EXPECT_EQ(directoryNames(), (std::vector<std::string>{".err", ".out"}));
  }
  for (int signal : {SIGTERM, SIGUSR1}) {
    SCOPED_TRACE(signal);
    ScratchDir dir;
    const int status = signalWhileCopying({"-l", "2000"}, longSource(1000000), signal, dir);
    if (status == 0) GTEST_SKIP() << "the run was over before the signal came";
    EXPECT_EQ(status, 128 + signal);
    EXPECT_TRUE(inputCopies().empty());
    EXPECT_TRUE(fileExists("TNC_____.3--"));
  }
}

struct OutputFailureCase {
  std::vector<std::string> args;
  const char* outTo;  // "" for a closed standard output
  int status;
  const char* err;
};

// Standard output that does not take what is written to it is a write
// error with status 1, as GNU tools have it (2 for the check); the part files are all made
// all the same. A closed output that is never written to is no error.
TEST(CommandLine, StandardOutputThatFailsIsAWriteError) {
  const OutputFailureCase cases[] = {
      {{"--help"}, "", 1, "tncsplit: write error: Bad file descriptor\n"},
      {{"--version"}, "/dev/full", 1, "tncsplit: write error: No space left on device\n"},
      {{"-v", "-l", "30", "PROG.H"}, "/dev/full", 1,
       "tncsplit: write error: No space left on device\n"},
      {{"-v", "-l", "30", "PROG.H"}, "", 1, "tncsplit: write error: Bad file descriptor\n"},
      {{"-l", "30", "PROG.H"}, "", 0, ""},
      {{"-l", "30", "PROG.H"}, "/dev/full", 0, ""},
      {{"-v", "-l", "30", "NOSUCH.H"}, "/dev/full", 53, "tncsplit: NOSUCH.H: no such file (error 53)\n"},
      // The check's summary, of part files split before it: 2, as cmp
      // has it, so that a failed output is not taken for a problem found.
      {{"--check", "PROG.H"}, "/dev/full", 2, "tncsplit: write error: No space left on device\n"},
      {{"--check", "PROG.H"}, "", 2, "tncsplit: write error: Bad file descriptor\n"},
  };
  for (const OutputFailureCase& c : cases) {
    std::string shown = std::string(c.outTo) + " <-";
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE(shown);
    ScratchDir dir;
    writeWholeFile("PROG.H", readWholeFile(kFixtures + "split_100_by_30/PROG.H"));
    if (c.args[0] == "--check") {
      ASSERT_EQ(runProgram({"-l", "30", "PROG.H"}).status, 0);
    }
    ProgramRun run = runProgram(c.args, ".", "", c.outTo);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    if (c.args.size() > 1 && c.status != 53) {
      EXPECT_TRUE(fileExists("TNC_____.5--")) << "the parts are made all the same";
    }
  }
}

}  // namespace
