// The picture of --plot as the built program writes it: under exactly the
// name given, never in the place of the source or of a part file, whole or
// not at all (a failure or a signal at any of its writes leaves the old
// picture and nothing else), and a signal while it waits on a full FIFO
// ends the run at once with words that say what was cut.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "process_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

#ifdef TNCSPLIT_FAULT_SHIM
const char* const kShim = TNCSPLIT_FAULT_SHIM;
#else
const char* const kShim = nullptr;
#endif

const char kOldPicture[] = "<svg>the picture of an earlier run</svg>\r\n";

struct PlotRunEnd {
  ProcessEnd end;
  std::string words;  // standard output and error
};

// The program with these arguments in the current directory.
PlotRunEnd run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  const std::string words = fs::current_path().string() + "/../words-" + std::to_string(getpid()) + ".txt";
  PlotRunEnd result;
  result.end = runProgram(fs::current_path().string(), "", env, words, 20000, args);
  result.words = readWholeFile(words);
  fs::remove(words);
  return result;
}

// Every file of the directory, by name, with its bytes.
std::map<std::string, std::string> filesHere() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files[entry.path().lexically_relative(".").string()] = readWholeFile(entry.path().string());
    }
  }
  return files;
}

// A name that is the source's or a part file's, in any spelling or under
// another name, is refused with 55 before anything is written: the
// directory is as it was, the earlier part files too.
TEST(PlotRun, ThePictureNeverTakesTheNameOfTheSourceOrOfAPartFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* words;
  };
  const Case cases[] = {
      {"a part file there", {"-l", "100", "--plot", "TNC_____.2--", "PROG.H"},
       "tncsplit: TNC_____.2--: a part file's name; the picture is not written over it (error 55)\n"},
      {"the last part", {"-l", "100", "--plot", "TNC_____.4--", "PROG.H"},
       "tncsplit: TNC_____.4--: a part file's name; the picture is not written over it (error 55)\n"},
      {"in small letters", {"-l", "100", "--plot", "tnc_____.2--", "PROG.H"},
       "tncsplit: tnc_____.2--: a part file's name; the picture is not written over it (error 55)\n"},
      {"a part not made yet", {"-l", "10", "--plot", "TNC_____.12-", "PROG.H"},
       "tncsplit: TNC_____.12-: a part file's name; the picture is not written over it (error 55)\n"},
      {"in the part directory", {"-l", "100", "-C", "CARD", "--plot", "CARD/TNC_____.1--", "PROG.H"},
       "tncsplit: CARD/TNC_____.1--: a part file's name; the picture is not written over it (error 55)\n"},
      {"a dry run", {"-n", "-l", "100", "--plot", "TNC_____.3--", "PROG.H"},
       "tncsplit: TNC_____.3--: a part file's name; the picture is not written over it (error 55)\n"},
      {"the source by its path", {"-l", "100", "--plot", "./PROG.H", "PROG.H"},
       "tncsplit: ./PROG.H: is the source itself; it is not overwritten (error 55)\n"},
      {"a link to the source", {"-l", "100", "--plot", "source.svg", "PROG.H"},
       "tncsplit: source.svg: is the source itself; it is not overwritten (error 55)\n"},
      {"a link to a part", {"-l", "100", "--plot", "part.svg", "PROG.H"},
       "tncsplit: part.svg: a part file under another name; the picture is not written over it (error 55)\n"},
      {"a link to a part there", {"-l", "100", "-C", "CARD", "--plot", "card.svg", "PROG.H"},
       "tncsplit: card.svg: a part file under another name; the picture is not written over it (error 55)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    writeWholeFile("PROG.H", shopProgram(300));
    fs::create_directory("CARD");
    for (const std::string part : {"TNC_____.1--", "TNC_____.2--", "TNC_____.3--", "TNC_____.4--"}) {
      writeWholeFile(part, "old " + part + "\r\n");
      writeWholeFile("CARD/" + part, "old card " + part + "\r\n");
    }
    fs::create_symlink("PROG.H", "source.svg");
    fs::create_hard_link("TNC_____.3--", "part.svg");
    fs::create_symlink("CARD/TNC_____.2--", "card.svg");
    const std::map<std::string, std::string> before = filesHere();
    const PlotRunEnd r = run(c.args);
    EXPECT_EQ(r.end.exitStatus, 55);
    EXPECT_EQ(r.words, c.words);
    EXPECT_EQ(filesHere(), before);
  }
}

// The picture takes exactly the name given, in every spelling, replaces an
// earlier one whole and leaves nothing beside it; every word names it so.
TEST(PlotRun, ThePictureTakesExactlyTheNameGiven) {
  ScratchDir dir;
  writeWholeFile("PROG.H", shopProgram(300));
  writeWholeFile("pic.svg", kOldPicture);
  const PlotRunEnd drawn = run({"-l", "100", "--plot", "pic.svg", "PROG.H"});
  ASSERT_EQ(drawn.end.exitStatus, 0) << drawn.words;
  EXPECT_EQ(drawn.words, "");
  const std::string svg = readWholeFile("pic.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(svg.substr(svg.size() - 8), "</svg>\r\n");
  EXPECT_EQ(directoryNames(), (std::vector<std::string>{"PROG.H", "TNC_____.1--", "TNC_____.2--", "TNC_____.3--",
                                                        "TNC_____.4--", "pic.svg"}));
  // Another spelling is another file, beside the first.
  ASSERT_EQ(run({"-l", "100", "--plot", "Pic.Svg", "PROG.H"}).end.exitStatus, 0);
  EXPECT_EQ(readWholeFile("Pic.Svg"), svg);
  EXPECT_TRUE(fileExists("pic.svg"));
  EXPECT_FALSE(fileExists("PIC.SVG"));

  // A link keeps its place: its target takes the whole picture, nothing of
  // what it held before is left after it.
  fs::create_directory("real");
  writeWholeFile("real/pic.svg", std::string(3 * svg.size(), 'x'));
  fs::create_symlink("real/pic.svg", "link.svg");
  ASSERT_EQ(run({"-l", "100", "--plot", "link.svg", "PROG.H"}).end.exitStatus, 0);
  EXPECT_TRUE(fs::is_symlink("link.svg"));
  EXPECT_EQ(readWholeFile("real/pic.svg"), svg);
  EXPECT_EQ(directoryNames(), (std::vector<std::string>{"PROG.H", "Pic.Svg", "TNC_____.1--", "TNC_____.2--",
                                                        "TNC_____.3--", "TNC_____.4--", "link.svg", "pic.svg",
                                                        "real"}));

  // A failure names the picture as it was given.
  struct Case {
    const char* name;
    const char* plot;
    int status;
    const char* words;
  };
  const Case cases[] = {
      {"no such directory", "nodir/pic.svg", 76, "tncsplit: nodir/pic.svg: no such directory (error 76)\n"},
      {"a directory", "somedir", 75, "tncsplit: somedir: not a regular file (error 75)\n"},
  };
  fs::create_directory("somedir");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlotRunEnd r = run({"-l", "100", "--plot", c.plot, "PROG.H"});
    EXPECT_EQ(r.end.exitStatus, c.status);
    EXPECT_EQ(r.words, c.words);
  }
  EXPECT_TRUE(fs::is_empty("somedir"));
}

// The picture's writes counted in a clean run: those after the plain
// run's.
class PlotFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kShim == nullptr) GTEST_SKIP() << "the fault-injection library needs Linux with glibc";
  }
  std::vector<std::string> faultAt(long at, const std::string& kind, const std::string& report) {
    return {std::string("LD_PRELOAD=") + kShim, "TNCSPLIT_FAULT_CALL=write", "TNCSPLIT_FAULT_AT=" + std::to_string(at),
            "TNCSPLIT_FAULT_KIND=" + kind, "TNCSPLIT_FAULT_REPORT=" + report};
  }
  long writesOf(const std::vector<std::string>& args) {
    const std::string report = fs::current_path().string() + "/../count-" + std::to_string(getpid());
    EXPECT_EQ(run(args, faultAt(0, "EIO", report)).end.exitStatus, 0);
    std::istringstream lines(readWholeFile(report));
    fs::remove(report);
    std::string word, call;
    long count = -1;
    while (lines >> word >> call) {
      if (word == "count" && call == "write") lines >> count;
      std::getline(lines, word);
    }
    return count;
  }
};

// A signal at any of the picture's writes, in a run and in a dry run: the
// run ends with 128 + signal and says the picture was not written; the
// earlier picture stays as it was and nothing is left beside it. A full
// disk there is told as the picture's, the earlier one kept the same way.
TEST_F(PlotFaults, ASignalOrAFailureAtAnyWriteLeavesTheEarlierPicture) {
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "run");
    ScratchDir dir;
    const std::string source = shopProgram(3000);
    writeWholeFile("PROG.H", source);
    std::vector<std::string> args{"-l", "100", "PROG.H"};
    if (dryRun) args.insert(args.begin(), "-n");
    const long plain = writesOf(args);
    args.insert(args.begin(), {"--plot", "pic.svg"});
    const long drawn = writesOf(args);
    ASSERT_GT(drawn, plain);
    std::map<std::string, std::string> whole = filesHere();
    whole["pic.svg"] = kOldPicture;
    const std::string report = fs::current_path().string() + "/../report-" + std::to_string(getpid());
    for (long at = plain + 1; at <= drawn; ++at) {
      SCOPED_TRACE(at);
      for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        writeWholeFile("pic.svg", kOldPicture);
        const PlotRunEnd r = run(args, faultAt(at, "signal:" + std::to_string(signal), report));
        EXPECT_EQ(r.end.exitStatus, signal == SIGINT ? 130 : 128 + signal) << r.words;
        const std::string how = signal == SIGINT ? "interrupted" : "terminated";
        EXPECT_EQ(r.words, "tncsplit: " + how + "; the picture pic.svg was not written" +
                               (dryRun ? "" : ", the part files are whole") + "\n");
        EXPECT_EQ(filesHere(), whole);
      }
      writeWholeFile("pic.svg", kOldPicture);
      const PlotRunEnd full = run(args, faultAt(at, "ENOSPC", report));
      EXPECT_EQ(full.end.exitStatus, 61);
      EXPECT_EQ(full.words, "tncsplit: pic.svg: disk full (error 61)\n");
      EXPECT_EQ(filesHere(), whole);
    }
    fs::remove(report);
    EXPECT_EQ(readWholeFile("PROG.H"), source);
  }
}

// The picture goes to a FIFO whose reader has stopped reading: SIGTERM
// ends the run at once, and the words say that the picture, not a part,
// was cut.
TEST(PlotRun, TerminationWhileThePictureWaitsOnAFullFifo) {
  ScratchDir dir;
  writeWholeFile("PROG.H", shopProgram(20000));  // a picture far larger than a FIFO holds
  ASSERT_EQ(mkfifo("pic.svg", 0644), 0);
  const int reader = open("pic.svg", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string words = dir.path() + "/../fifo-words-" + std::to_string(getpid());
  Program program(dir.path(), {}, words, {"-l", "5000", "--plot", "pic.svg", "PROG.H"});
  program.closeKeys();
  const int held = heldOnceFull(reader, 1000);
  ASSERT_GT(held, 4096);
  const long long sent = monotonicMilliseconds();
  program.signal(SIGTERM);
  const ProcessEnd end = program.wait(5000);
  EXPECT_EQ(end.exitStatus, 128 + SIGTERM) << "still waiting on the write: " << !end.ended();
  EXPECT_LT(monotonicMilliseconds() - sent, 2000);
  close(reader);
  EXPECT_EQ(readWholeFile(words), "tncsplit: terminated; the picture pic.svg was not written, the part files are whole\n");
  fs::remove(words);
  EXPECT_EQ(directoryNames(), (std::vector<std::string>{"PROG.H", "TNC_____.1--", "TNC_____.2--", "TNC_____.3--",
                                                        "TNC_____.4--", "TNC_____.5--", "pic.svg"}));
}

}  // namespace
