// The built program as a process of its own: two runs in one directory,
// and SIGTERM or SIGHUP while a part-file write blocks or a question waits.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

// A program of n blocks, numbered from 0.
std::string millingProgram(int n) {
  std::vector<std::string> lines = {"0 BEGIN PGM 7 MM", "1 BLK FORM 0.1 Z X+0 Y+0 Z-40",
                                    "2 BLK FORM 0.2 X+100 Y+100 Z+0"};
  for (int k = 3; k < n - 2; ++k) {
    lines.push_back(std::to_string(k) + " L X+" + std::to_string(k % 200) + " Y-" +
                    std::to_string(k % 150) + " R F1000");
  }
  lines.push_back(std::to_string(n - 2) + " L Z+100 R0 F MAX M2");
  lines.push_back(std::to_string(n - 1) + " END PGM 7 MM");
  return crlfLines(lines);
}

// Every file of the directory but the source, by name.
std::map<std::string, std::string> partsIn(const std::string& dir) {
  std::map<std::string, std::string> parts;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "BIG.H") parts[name] = readWholeFile(entry.path().string());
  }
  return parts;
}

class ProcessRun : public ::testing::Test {
 protected:
  // The part files a run with this answer writes alone.
  std::map<std::string, std::string> cleanParts(const std::string& source, const std::string& answer) {
    ScratchDir alone;
    writeWholeFile("BIG.H", source);
    EXPECT_EQ(runProgram(alone.path(), "BIG.H\n" + answer + "\n").exitStatus, 0);
    return partsIn(alone.path());
  }
};

// A run that holds the directory (frozen in the middle of its first part)
// refuses a second run there with error 75 before that one touches a part
// file; the first then finishes as if alone.
TEST_F(ProcessRun, SecondRunInTheSameDirectoryIsRefusedWhileTheFirstWrites) {
  if (kShim == nullptr) GTEST_SKIP() << "freezing the first run needs the fault-injection library (Linux, glibc)";
  const std::string source = millingProgram(3000);
  const auto expected = cleanParts(source, "1000");
  ScratchDir dir;
  writeWholeFile("BIG.H", source);
  // The first run stops itself after its 500th line written.
  Program first(dir.path(), {std::string("LD_PRELOAD=") + kShim, "TNCSPLIT_FAULT_CALL=write",
                             "TNCSPLIT_FAULT_AT=500", "TNCSPLIT_FAULT_KIND=signal:" + std::to_string(SIGSTOP)});
  first.type("BIG.H\n1000\n");
  first.closeKeys();
  ASSERT_TRUE(first.waitStopped(10000));
  const std::string partWhileFrozen = readWholeFile("TNC_____.1--");
  ASSERT_FALSE(partWhileFrozen.empty());

  const std::string screen = dir.path() + "/../second-run.screen";
  const ProcessEnd second = runProgram(dir.path(), "BIG.H\n200\n", {}, screen);
  EXPECT_EQ(second.exitStatus, 75);
  EXPECT_NE(readWholeFile(screen).find("Error 75  at pgm-ctr: 120"), std::string::npos);
  unlink(screen.c_str());
  EXPECT_EQ(readWholeFile("TNC_____.1--"), partWhileFrozen) << "the second run touched the part";
  EXPECT_EQ(directoryNames(), (std::vector<std::string>{"BIG.H", "TNC_____.1--"}));

  first.signal(SIGCONT);
  EXPECT_EQ(first.wait(20000).exitStatus, 0);
  EXPECT_EQ(partsIn(dir.path()), expected);
  // The lock left nothing behind, and the directory is free again.
  EXPECT_EQ(runProgram(dir.path(), "BIG.H\n1000\n").exitStatus, 0);
  EXPECT_EQ(partsIn(dir.path()), expected);
}

// Two runs started at once with different limits: each either finishes or
// is refused with 75, and the part files are exactly one run's, never a
// mixture.
TEST_F(ProcessRun, TwoRunsStartedAtOnceNeverMixTheirParts) {
  const std::string source = millingProgram(300000);
  // Both answers make two parts, cut at different lines.
  const auto byA = cleanParts(source, "200001");
  const auto byB = cleanParts(source, "200002");
  ASSERT_EQ(byA.size(), 2u);
  ASSERT_EQ(byB.size(), 2u);
  ASSERT_NE(byA, byB);
  ScratchDir dir;
  writeWholeFile("BIG.H", source);
  Program a(dir.path());
  Program b(dir.path());
  a.type("BIG.H\n200001\n");
  b.type("BIG.H\n200002\n");
  a.closeKeys();
  b.closeKeys();
  const int statusA = a.wait(30000).exitStatus;
  const int statusB = b.wait(30000).exitStatus;
  EXPECT_TRUE(statusA == 0 || statusA == 75) << statusA;
  EXPECT_TRUE(statusB == 0 || statusB == 75) << statusB;
  EXPECT_TRUE(statusA == 0 || statusB == 0);
  const auto parts = partsIn(dir.path());
  EXPECT_TRUE(parts == byA || parts == byB) << "the part files are mixed";
  if (statusA != 0) {
    EXPECT_EQ(parts, byB);
  }
  if (statusB != 0) {
    EXPECT_EQ(parts, byA);
  }
}

// The part file is a FIFO whose reader has stopped reading: the run's
// write blocks. SIGTERM or SIGHUP must end it at once, with 128 + signal,
// the FIFO holding whole lines only.
TEST_F(ProcessRun, TerminationWhileAPartWriteBlocksEndsTheRunAtOnce) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ScratchDir dir;
    writeWholeFile("BIG.H", millingProgram(20000));  // far more than a FIFO holds
    ASSERT_EQ(mkfifo("TNC_____.1--", 0644), 0);
    const int reader = open("TNC_____.1--", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Program program(dir.path());
    program.type("BIG.H\n100000\n");
    program.closeKeys();
    // Wait until the FIFO is full and stays so: the write is blocked.
    const int held = heldOnceFull(reader, 500);
    ASSERT_GT(held, 4096);
    const long long sent = monotonicMilliseconds();
    program.signal(signal);
    const ProcessEnd end = program.wait(5000);
    EXPECT_EQ(end.exitStatus, 128 + signal) << "still waiting on the write: " << !end.ended();
    EXPECT_LT(monotonicMilliseconds() - sent, 2000);
    std::string bytes(static_cast<std::size_t>(held) + 1024, '\0');
    const ssize_t n = read(reader, bytes.data(), bytes.size());
    close(reader);
    ASSERT_EQ(n, held);
    bytes.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes.substr(0, 18), "0 BEGIN PGM 7 MM\r\n");
  }
}

// SIGTERM or SIGHUP while the line limit is asked: the run ends with
// 128 + signal and an old part file stays as it was.
TEST_F(ProcessRun, TerminationWhileAQuestionWaitsTouchesNoPart) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ScratchDir dir;
    writeWholeFile("BIG.H", millingProgram(50));
    writeWholeFile("TNC_____.1--", "0 OLD\r\n");
    Program program(dir.path());
    program.type("BIG.H\n");  // the keys stay open: the second answer waits
    ASSERT_TRUE(waitForHandler(program.pid(), signal, 5000));
    usleep(100 * 1000);
    program.signal(signal);
    EXPECT_EQ(program.wait(5000).exitStatus, 128 + signal);
    EXPECT_EQ(readWholeFile("TNC_____.1--"), "0 OLD\r\n");
  }
}

}  // namespace
