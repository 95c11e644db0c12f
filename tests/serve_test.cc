// --serve against the simulated control on a pseudo-terminal pair: every
// exchange of the control's data interface, the faults of the line each
// way, the refusals on both ends, and a blockwise transfer of a million
// blocks in flat memory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "process_support.h"
#include "simulated_control.h"
#include "splitter/tools/serve.h"
#include "test_support.h"
#include "textio/run_error.h"
#include "textio/system/system_console.h"

namespace {

using Answer = SimulatedControl::Answer;
using Item = SimulatedControl::Item;

class CapturedFace : public ServeFace {
 public:
  void say(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ += line;
  }
  void progress(const std::string&, std::size_t sent, std::size_t total) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (total != 0) lastProgress_ = sent;
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  std::size_t lastProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastProgress_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  std::size_t lastProgress_ = 0;
};

// The program serving on the control's port, on a thread of its own.
class Serving {
 public:
  SimulatedControl control;
  ServeOptions options;
  CapturedFace face;

  Serving() { options.port = control.portName(); }
  ~Serving() {
    if (thread_.joinable()) stop();
  }

  void start() {
    sys::breakRequested = 0;
    sys::endRequested = 0;
    thread_ = std::thread([this] {
      try {
        status_ = servePrograms(options, face);
      } catch (const RunError& error) {
        error_ = error.number;
      }
    });
    ASSERT_TRUE(control.awaitPeripheral(5000)) << face.text();
  }

  // Ctrl-C (or another end), then the status; -1 when a RunError ended it.
  int stop(int end = 0) {
    if (end == 0) {
      sys::breakRequested = 1;
    } else {
      sys::endRequested = end;
    }
    thread_.join();
    return status_;
  }
  // Waits for the serving to end by itself: the RunError's number.
  int ended() {
    thread_.join();
    return error_;
  }

 private:
  std::thread thread_;
  int status_ = -1;
  int error_ = 0;
};

std::vector<std::string> programLines(const std::string& number, int moves) {
  std::vector<std::string> lines = {"0 BEGIN PGM " + number + " MM", "1 BLK FORM 0.1 Z X+0 Y+0 Z-20",
                                    "2 TOOL CALL 1 Z S1000"};
  for (int i = 0; i < moves; ++i) lines.push_back(std::to_string(i + 3) + " L X+" + std::to_string(i) + " F500");
  lines.push_back(std::to_string(moves + 3) + " END PGM " + number + " MM");
  return lines;
}

void writeProgram(const std::string& name, const std::vector<std::string>& lines) {
  writeWholeFile(name, crlfLines(lines));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Serve, ReadInSelectedProgramInEverySendForm) {
  struct Case {
    bool crlf;
    bool space;
    const char* headingBody;
  };
  for (const Case c : {Case{false, true, "%4712E"}, Case{true, true, "H4712E"}, Case{false, false, "4712E"},
                       Case{true, false, "%4712E"}}) {
    ScratchDir dir;
    const std::vector<std::string> first = programLines("4711", 5);
    const std::vector<std::string> second = programLines("4712", 95);
    writeProgram("TNC_____.1--", first);
    writeProgram("TNC_____.2--", second);
    Serving serving;
    serving.options.form = wire::SendForm{c.crlf, c.space};
    serving.start();
    const SimulatedControl::ReadIn got = serving.control.readIn(c.headingBody);
    EXPECT_TRUE(got.headingAcked);
    EXPECT_TRUE(got.etx);
    EXPECT_EQ(got.blocks, second);
    EXPECT_EQ(serving.stop(), 130);
    const std::string said = serving.face.text();
    EXPECT_TRUE(contains(said, "tncsplit: control asks for program 4712: TNC_____.2--, 99 blocks sent\n")) << said;
    // The type letter the control used is told.
    EXPECT_TRUE(contains(said, c.headingBody[0] == 'H' ? "type letter 'H'" : c.headingBody[0] == '%' ? "type letter '%'" : "no type letter")) << said;
    EXPECT_TRUE(contains(said, "tncsplit: interrupted; 1 request: 1 program sent (99 blocks)")) << said;
  }
}

TEST(Serve, NakOfABlockAndOfAHeading) {
  ScratchDir dir;
  const std::vector<std::string> lines = programLines("15", 3);
  writeProgram("PROG.H", lines);
  Serving serving;
  serving.options.verbose = true;
  serving.start();
  // A heading whose check went wrong on the line is NAKed.
  std::string damaged = SimulatedControl::heading("H15E");
  damaged[damaged.size() - 2] ^= 0x04;
  serving.control.send(damaged);
  EXPECT_EQ(serving.control.receive(5000).kind, Item::kNak);
  // A block that arrives damaged (NAKed as if its check were wrong), twice.
  const SimulatedControl::ReadIn got = serving.control.readIn(
      "H15E", [](std::size_t index, const Item&) {
        static int naks = 0;
        return index == 1 && naks++ < 2 ? Answer::kNak : Answer::kAck;
      });
  EXPECT_TRUE(got.etx);
  EXPECT_EQ(got.blocks, lines);
  EXPECT_EQ(got.repeats, 2u);
  serving.stop();
  const std::string said = serving.face.text();
  EXPECT_TRUE(contains(said, "heading has a wrong check: NAK")) << said;
  EXPECT_TRUE(contains(said, "control NAKs block 2 of program 15 (1 of 3): sent again")) << said;
  EXPECT_TRUE(contains(said, "control NAKs block 2 of program 15 (2 of 3): sent again")) << said;
}

TEST(Serve, ThreeNaksOfOneBlockGiveTheTransferUp) {
  ScratchDir dir;
  writeProgram("PROG.H", programLines("15", 3));
  Serving serving;
  serving.start();
  const SimulatedControl::ReadIn got =
      serving.control.readIn("%15E", [](std::size_t index, const Item&) { return index == 2 ? Answer::kNak : Answer::kAck; });
  EXPECT_FALSE(got.etx);
  EXPECT_EQ(got.blockCount, 2u);
  EXPECT_EQ(got.repeats, 2u);
  EXPECT_EQ(got.error, "GIVEN UP AT BLOCK 3");
  serving.stop();
  EXPECT_TRUE(contains(serving.face.text(), "control NAKed block 3 of program 15 3 times: the transfer is given up"))
      << serving.face.text();
}

TEST(Serve, AnAckHeldForSecondsIsWaitedFor) {
  ScratchDir dir;
  const std::vector<std::string> lines = programLines("7", 2);
  writeProgram("PROG.H", lines);
  Serving serving;
  serving.start();
  const auto before = std::chrono::steady_clock::now();
  const SimulatedControl::ReadIn got = serving.control.readIn(
      "%7E",
      [](std::size_t index, const Item&) {
        if (index == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return Answer::kAck;
      },
      10000);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2500));
  EXPECT_TRUE(got.etx);
  EXPECT_EQ(got.blocks, lines);
  serving.stop();
}

TEST(Serve, Dc3HoldsTheBlocksUntilDc1) {
  ScratchDir dir;
  const std::vector<std::string> lines = programLines("7", 2);
  writeProgram("PROG.H", lines);
  Serving serving;
  serving.start();
  SimulatedControl& control = serving.control;
  control.send(SimulatedControl::heading("%7E"));
  ASSERT_EQ(control.receive(5000).kind, Item::kAck);
  Item first = control.receive(5000);
  ASSERT_EQ(first.kind, Item::kBlock);
  EXPECT_EQ(first.text, lines[0]);
  // The ACK with DC3 behind it: nothing comes until DC1.
  control.send(std::string(1, SimulatedControl::ACK) + SimulatedControl::DC3);
  EXPECT_EQ(control.bytesWithin(1500), "");
  control.send(std::string(1, SimulatedControl::DC1));
  std::vector<std::string> rest;
  for (;;) {
    const Item item = control.receive(5000);
    if (item.kind != Item::kBlock) {
      EXPECT_EQ(item.kind, Item::kEtx);
      break;
    }
    rest.push_back(item.text);
    control.send(std::string(1, SimulatedControl::ACK));
  }
  EXPECT_EQ(rest, std::vector<std::string>(lines.begin() + 1, lines.end()));
  serving.stop();
}

TEST(Serve, OutputFromTheControlIsStoredOnlyWhenWhole) {
  ScratchDir dir;
  Serving serving;
  serving.options.verbose = true;
  serving.start();
  const std::vector<std::string> blocks = programLines("4712", 4);
  // The second block's first send goes out with a wrong check.
  const SimulatedControl::Output out =
      serving.control.output("%4712A", blocks, [](std::size_t block, int send) { return block == 1 && send == 0; });
  EXPECT_TRUE(out.whole);
  EXPECT_EQ(out.naks, 1u);
  // Stored once ETX has come; the next request waits for that.
  EXPECT_EQ(serving.control.readIn("%4712E").blocks, blocks);
  const std::string expected = crlfLines(blocks);
  EXPECT_EQ(readWholeFile("4712.H"), expected);
  // A second output of the program keeps the first: refused.
  const SimulatedControl::Output again = serving.control.output("%4712A", {"0 BEGIN PGM 4712 MM"});
  EXPECT_FALSE(again.headingAcked);
  EXPECT_EQ(again.error, "4712.H EXISTS ALREADY");
  EXPECT_EQ(readWholeFile("4712.H"), expected);
  // The name is matched without regard to case, as every name is.
  writeWholeFile("4714.h", "kept\r\n");
  EXPECT_EQ(serving.control.output("%4714A", {"0 BEGIN PGM 4714 MM"}).error, "4714.H EXISTS ALREADY");
  EXPECT_EQ(readWholeFile("4714.h"), "kept\r\n");
  // A block whose STX the line turned into SOH: NAKed as a damaged
  // heading, and the output goes on when it comes again.
  serving.control.send(SimulatedControl::heading("%4715A"));
  ASSERT_EQ(serving.control.receive(5000).kind, Item::kAck);
  std::string damaged = SimulatedControl::block("0 BEGIN PGM 4715 MM");
  damaged[0] = SimulatedControl::SOH;
  serving.control.send(damaged);
  EXPECT_EQ(serving.control.receive(5000).kind, Item::kNak);
  for (const std::string& block : {"0 BEGIN PGM 4715 MM", "1 END PGM 4715 MM"}) {
    serving.control.send(SimulatedControl::block(block));
    EXPECT_EQ(serving.control.receive(5000).kind, Item::kAck);
  }
  serving.control.send(std::string(1, SimulatedControl::ETX) + SimulatedControl::EOT);
  EXPECT_EQ(serving.control.readIn("%4715E").blocks, (std::vector<std::string>{"0 BEGIN PGM 4715 MM", "1 END PGM 4715 MM"}));
  // A new heading before ETX: the output is cut off, nothing stored.
  serving.control.send(SimulatedControl::heading("%4713A"));
  ASSERT_EQ(serving.control.receive(5000).kind, Item::kAck);
  serving.control.send(SimulatedControl::block("0 BEGIN PGM 4713 MM"));
  ASSERT_EQ(serving.control.receive(5000).kind, Item::kAck);
  const SimulatedControl::ReadIn none = serving.control.readIn("%4713E");
  EXPECT_EQ(none.error, "PGM 4713 NOT FOUND");
  serving.stop();
  EXPECT_FALSE(sys::entryExists("4713.H"));
  EXPECT_FALSE(sys::entryExists(".4713.H.TMP"));
  const std::string said = serving.face.text();
  EXPECT_TRUE(contains(said, "block 2 of program 4712 has a wrong check: NAK")) << said;
  EXPECT_TRUE(contains(said, "control gives program 4712: stored as 4712.H, 8 blocks\n")) << said;
  EXPECT_TRUE(contains(said, "control gives program 4712: refused: 4712.H is there already")) << said;
  EXPECT_TRUE(contains(said, "control gives program 4713: broken off after 1 block: nothing stored")) << said;
}

TEST(Serve, HangupDuringOutputStoresNothing) {
  ScratchDir dir;
  Serving serving;
  serving.options.directory = "progs";
  std::filesystem::create_directory("progs");
  serving.start();
  serving.control.send(SimulatedControl::heading("%4712A"));
  ASSERT_EQ(serving.control.receive(5000).kind, Item::kAck);
  for (const std::string& block : programLines("4712", 2)) {
    serving.control.send(SimulatedControl::block(block));
    ASSERT_EQ(serving.control.receive(5000).kind, Item::kAck);
  }
  serving.control.hangUp();
  EXPECT_EQ(serving.ended(), kPortGoneError);
  EXPECT_TRUE(std::filesystem::is_empty("progs"));
  EXPECT_TRUE(contains(serving.face.text(), "the program being stored is dropped")) << serving.face.text();
}

TEST(Serve, HangupDuringReadIn) {
  ScratchDir dir;
  writeProgram("PROG.H", programLines("15", 20));
  Serving serving;
  serving.start();
  const SimulatedControl::ReadIn got =
      serving.control.readIn("%15E", [](std::size_t index, const Item&) { return index == 5 ? Answer::kHangUp : Answer::kAck; });
  EXPECT_EQ(got.blockCount, 5u);
  EXPECT_EQ(serving.ended(), kPortGoneError);
  EXPECT_TRUE(contains(serving.face.text(), "tncsplit: stopped; 1 request: 0 programs sent (5 blocks)"))
      << serving.face.text();
}

TEST(Serve, RefusalsOnBothEnds) {
  ScratchDir dir;
  writeProgram("A.H", programLines("100", 1));
  writeProgram("B.H", programLines("100", 2));
  std::vector<std::string> high = programLines("200", 3);
  high[3] = "3 L X+1 \xD0\x9F";
  writeProgram("HIGH.H", high);
  std::vector<std::string> tab = programLines("300", 3);
  tab[2] = "2 TOOL\tCALL 1";
  writeProgram("TAB.H", tab);
  Serving serving;
  serving.start();
  struct Case {
    const char* body;
    const char* message;  // to the control
    const char* words;    // to the operator
  };
  const Case cases[] = {
      {"%9999E", "PGM 9999 NOT FOUND", "control asks for program 9999: no served file begins with it; refused"},
      {"%100E", "PGM 100 IN 2 FILES", "control asks for program 100: it is in A.H and B.H; refused"},
      {"%200E", "LINE 4: BYTE ABOVE 127", "HIGH.H: line 4: a byte above 127 (D0h)"},
      {"%300E", "LINE 3: CONTROL BYTE", "TAB.H: line 3: a control byte (09h)"},
      {"%123456789E", "PROGRAM NUMBER TOO LONG", "a number of more than 8 digits; refused"},
  };
  for (const Case& c : cases) {
    const SimulatedControl::ReadIn got = serving.control.readIn(c.body);
    EXPECT_EQ(got.error, c.message) << c.body;
    EXPECT_TRUE(got.blocks.empty()) << c.body;
    EXPECT_LE(got.error.size(), 32u);
  }
  // Output under a name that is no number, or too long a number.
  for (const char* body : {"%../1A", "%123456789A", "%A"}) {
    const SimulatedControl::Output out = serving.control.output(body, {"0 BEGIN PGM 1 MM"});
    EXPECT_FALSE(out.headingAcked) << body;
    EXPECT_FALSE(out.error.empty()) << body;
  }
  serving.stop();
  const std::string said = serving.face.text();
  for (const Case& c : cases) EXPECT_TRUE(contains(said, c.words)) << c.words << "\n" << said;
  // The two files with one number are told at the start as well.
  EXPECT_TRUE(contains(said, "program 100 is in both A.H and B.H")) << said;
  EXPECT_EQ(directoryNames().size(), 4u);
}

TEST(Serve, EveryProgramTheDirectoryAndAProgramOffered) {
  ScratchDir dir;
  const std::vector<std::string> a = programLines("1", 2), b = programLines("2", 3), c = programLines("30", 1);
  writeProgram("TNC_____.1--", a);
  writeProgram("TNC_____.2--", b);
  writeProgram("ZZ.H", c);
  writeProgram("NOTES.TXT", {"not a program"});
  Serving serving;
  serving.start();
  // Read-in all: after each program's END PGM block the control asks for
  // the next; ETX answers the request after the last.
  const SimulatedControl::ReadIn all = serving.control.readIn("%E", [](std::size_t, const Item& block) {
    return block.text.find("END PGM") != std::string::npos ? Answer::kAckThenNext : Answer::kAck;
  });
  EXPECT_TRUE(all.etx);
  std::vector<std::string> whole = a;
  whole.insert(whole.end(), b.begin(), b.end());
  whole.insert(whole.end(), c.begin(), c.end());
  EXPECT_EQ(all.blocks, whole);

  // The directory: the first block of each, the next asked for at once.
  const SimulatedControl::ReadIn directory =
      serving.control.readIn("%E", [](std::size_t, const Item&) { return Answer::kHeadingNext; });
  EXPECT_EQ(directory.blocks, (std::vector<std::string>{a[0], b[0], c[0]}));
  EXPECT_TRUE(directory.etx);

  // Offered: the control holds its ACK and asks the operator; the first
  // program taken, the second refused with a new heading at its first
  // block, the third taken.
  const std::size_t refusedAt = a.size();
  const SimulatedControl::ReadIn offered = serving.control.readIn("%E", [&](std::size_t index, const Item& block) {
    if (index == refusedAt) return Answer::kHeadingNext;
    return block.text.find("END PGM") != std::string::npos ? Answer::kAckThenNext : Answer::kAck;
  });
  EXPECT_TRUE(offered.etx);
  std::vector<std::string> taken = a;
  taken.push_back(b[0]);
  taken.insert(taken.end(), c.begin(), c.end());
  EXPECT_EQ(offered.blocks, taken);

  // The heading that skips, damaged on the line: NAKed, and the skip
  // taken once it comes whole.
  SimulatedControl& control = serving.control;
  control.send(SimulatedControl::heading("%E"));
  ASSERT_EQ(control.receive(5000).kind, Item::kAck);
  EXPECT_EQ(control.receive(5000).text, a[0]);
  std::string damaged = SimulatedControl::heading("%E");
  damaged[damaged.size() - 2] ^= 0x02;
  control.send(damaged);
  EXPECT_EQ(control.receive(5000).kind, Item::kNak);
  control.send(SimulatedControl::heading("%E"));
  EXPECT_EQ(control.receive(5000).kind, Item::kAck);
  EXPECT_EQ(control.receive(5000).text, b[0]);
  serving.stop();
  const std::string said = serving.face.text();
  EXPECT_TRUE(contains(said, "control asks for every program: program 2: TNC_____.2--, 1 of 7 blocks sent, then the next program asked for")) << said;
  EXPECT_TRUE(contains(said, "control asks for every program: no more programs, ETX sent")) << said;
}

TEST(Serve, StoppedBySigtermWithASummary) {
  ScratchDir dir;
  Serving serving;
  serving.start();
  EXPECT_EQ(serving.stop(sys::kEndTerminate), 143);
  EXPECT_TRUE(contains(serving.face.text(), "tncsplit: terminated; 0 requests")) << serving.face.text();
}

TEST(Serve, APortThatCannotBeUsed) {
  ScratchDir dir;
  writeWholeFile("plain", "not a port");
  CapturedFace face;
  struct Case {
    const char* port;
    const char* words;
  };
  for (const Case c : {Case{"/dev/no-such-port", "no such serial port"}, Case{"plain", "not a serial port"}}) {
    ServeOptions options;
    options.port = c.port;
    try {
      servePrograms(options, face);
      ADD_FAILURE() << c.port;
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, kPortUnavailableError);
      EXPECT_STREQ(error.words, c.words);
      EXPECT_STREQ(error.file, c.port);
    }
  }
}

// Resident memory of this process in KiB.
long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(Serve, BlockwiseTransferOfAMillionBlocksInFlatMemory) {
  if (residentKiB() < 0) GTEST_SKIP() << "no /proc/self/status to read the memory from";
  ScratchDir dir;
#ifdef TNCSPLIT_TESTS_EMULATED
  constexpr std::size_t kBlocks = 100000;  // the emulator takes many times longer a block
#else
  constexpr std::size_t kBlocks = 1000000;
#endif
  {
    std::ofstream source("LONG.H", std::ios::binary);
    source << "0 BEGIN PGM 99 MM\r\n";
    for (std::size_t i = 1; i + 1 < kBlocks; ++i) source << i << " L X+" << (i % 997) << " Y-" << (i % 89) << " F500\r\n";
    source << kBlocks - 1 << " END PGM 99 MM\r\n";
  }
  Serving serving;
  serving.options.files = {"LONG.H"};
  serving.start();
  long early = 0;
  long late = 0;
  std::size_t wrong = 0;
  const SimulatedControl::ReadIn got = serving.control.readIn(
      "%99E",
      [&](std::size_t index, const Item& block) {
        // Spot checks of the numbering: the block's own number leads it.
        if (index % 100003 == 1 && block.text.rfind(std::to_string(index) + " L X+", 0) != 0) ++wrong;
        if (index == kBlocks / 10) early = residentKiB();
        if (index == kBlocks - 1) late = residentKiB();
        return Answer::kAck;
      },
      10000, false);
  EXPECT_TRUE(got.etx);
  EXPECT_EQ(got.blockCount, kBlocks);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(serving.face.lastProgress(), kBlocks);
  // Nine tenths of the blocks later, no more than a little noise.
  EXPECT_LT(late - early, 2048) << early << " KiB at a tenth of the blocks, " << late << " KiB at the end";
  serving.stop();
}

}  // namespace

// The program itself, as the operator starts it: a request served, then
// the signal that stops it, or the line's hang-up.
TEST(ServeProgram, StoppedByASignalOrTheLineHangingUp) {
  struct Case {
    int signal;  // 0: the control hangs up
    int status;
    const char* lastWords;
  };
  for (const Case c : {Case{SIGINT, 130, "tncsplit: interrupted; 1 request: 1 program sent (6 blocks)"},
                       Case{SIGTERM, 143, "tncsplit: terminated; 1 request: 1 program sent (6 blocks)"},
                       Case{0, kPortGoneError, "the serial port is gone"}}) {
    ScratchDir dir;
    writeProgram("TNC_____.1--", programLines("4711", 2));
    SimulatedControl control;
    Program program(dir.path(), {}, "stderr.txt", {"--serve", control.portName(), "-v"});
    ASSERT_TRUE(control.awaitPeripheral(10000));
    const SimulatedControl::ReadIn got = control.readIn("%4711E");
    EXPECT_TRUE(got.etx);
    if (c.signal != 0) {
      ASSERT_TRUE(waitForHandler(program.pid(), c.signal, 5000));
      program.signal(c.signal);
    } else {
      control.hangUp();
    }
    const ProcessEnd end = program.wait(10000);
    EXPECT_EQ(end.exitStatus, c.status);
    const std::string said = readWholeFile("stderr.txt");
    EXPECT_TRUE(contains(said, "tncsplit: control asks for program 4711: TNC_____.1--, 6 blocks sent\n")) << said;
    EXPECT_TRUE(contains(said, c.lastWords)) << said;
    if (c.signal == 0) {
      EXPECT_TRUE(contains(said, "tncsplit: " + control.portName() + ": the serial port is gone")) << said;
      EXPECT_TRUE(contains(said, "(error 57)\n")) << said;
    }
  }
}

// The Windows program under Wine, the pseudo-terminal its COM9 (a link in
// the prefix's dosdevices): a program read in, one stored, then the line's
// hang-up, which the program takes for a port gone, as an unplugged
// adapter.
TEST(ServeUnderWine, ReadInAndOutputThroughACOMPort) {
  const char* exe = std::getenv("TNCSPLIT_WINE_EXE");
  const char* prefix = std::getenv("WINEPREFIX");
  if (exe == nullptr || prefix == nullptr) {
    GTEST_SKIP() << "no TNCSPLIT_WINE_EXE and WINEPREFIX (.ci/windows sets them for the Windows program)";
  }
  ScratchDir dir;
  const std::vector<std::string> lines = programLines("4711", 3);
  writeProgram("TNC_____.1--", lines);
  SimulatedControl control;
  const std::string link = std::string(prefix) + "/dosdevices/com9";
  std::filesystem::create_directories(std::string(prefix) + "/dosdevices");
  std::filesystem::remove(link);
  std::filesystem::create_symlink(control.portName(), link);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    execlp("wine", "wine", exe, "--serve", "COM9", static_cast<char*>(nullptr));
    _exit(121);
  }
  const bool opened = control.awaitPeripheral(60000);
  if (opened) {
    const SimulatedControl::ReadIn got = control.readIn("%4711E");
    EXPECT_TRUE(got.etx);
    EXPECT_EQ(got.blocks, lines);
    const SimulatedControl::Output out = control.output("%4712A", programLines("4712", 1));
    EXPECT_TRUE(out.whole);
    EXPECT_EQ(control.readIn("%4712E").blocks, programLines("4712", 1));
  }
  control.hangUp();
  int status = 0;
  for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  std::filesystem::remove(link);
  ASSERT_TRUE(opened) << readWholeFile("stderr.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kPortGoneError) << status;
  const std::string said = readWholeFile("stderr.txt");
  EXPECT_TRUE(contains(said, "tncsplit: control asks for program 4711: TNC_____.1--, 7 blocks sent")) << said;
  EXPECT_TRUE(contains(said, "tncsplit: control gives program 4712: stored as 4712.H, 5 blocks")) << said;
  EXPECT_TRUE(contains(said, "tncsplit: COM9: the serial port is gone")) << said;
  EXPECT_EQ(readWholeFile("4712.H"), crlfLines(programLines("4712", 1)));
}
