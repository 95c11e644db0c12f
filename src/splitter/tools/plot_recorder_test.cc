// The plot recorder: how it reads a block, what it records of a real run
// of the job (moves from the blocks' words, cuts from the captures and the
// opening block's texts, parts, Z, the lines it could not read), its
// thinning, its bound on memory, and --plot from the command line.
#include "splitter/tools/plot_recorder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "splitter/job/axis_words.h"
#include "splitter/faces/command_line.h"
#include "splitter/job/job_steps.h"
#include "splitter/job/prescan.h"
#include "test_support.h"
#include "textio/files/directory_lock.h"
#include "textio/files/line_files.h"
#include "textio/system/system_files.h"

namespace {

struct BlockCase {
  const char* line;
  PlotBlockKind kind;
  bool rapid;
  int direction;
  const char* x;
  const char* y;
  const char* z;
  const char* value = "";  // CR's radius, RND's, CHF's, ROT, SCL
  const char* incremental = "";  // which of X, Y, Z (or ROT: X)
};

TEST(PlotBlocks, KindWordsAndValuesOfEachBlock) {
  using K = PlotBlockKind;
  const BlockCase cases[] = {
      {"12 L X+170 R0 F800", K::kStraight, false, 0, "+170", "", ""},
      {"8 L X-10 Y-10 R0 F MAX M3", K::kStraight, true, 0, "-10", "-10", ""},
      {"7 L Z+100 R0 FMAX M6", K::kStraight, true, 0, "", "", "+100"},
      {"9 L X+5 R F", K::kStraight, false, 0, "+5", "", ""},
      {"14 L X+1234.5678 Y+1,5 RL F200 M", K::kStraight, false, 0, "+1234.5678", "+1,5", ""},
      {"24 L X+1 B+90 R F100", K::kStraight, false, 0, "+1", "", ""},
      {"33 L X+5 ; then X+9", K::kStraight, false, 0, "+5", "", ""},
      {"34 L Z+5 F MAX X+7", K::kStraight, true, 0, "+7", "", "+5"},
      {"9 L IX+10 R F100", K::kStraight, false, 0, "+10", "", "", "", "X"},
      {"9 L X+2 IY-3 IZ+1", K::kStraight, false, 0, "+2", "-3", "+1", "", "YZ"},
      {"5 C X+10 Y+0 DR- R F200", K::kCircle, false, -1, "+10", "+0", ""},
      {"6 C DR+ R F1200. M", K::kCircle, false, 1, "", "", ""},
      {"15 CR X+5 Y+5 R+20 DR- RL", K::kRadiusArc, false, -1, "+5", "+5", "", "+20"},
      {"16 CT X+8 Y+2", K::kTangentArc, false, 0, "+8", "+2", ""},
      {"6 CC X+20 Y-10", K::kCentre, false, 0, "+20", "-10", ""},
      {"7 CC IX+10 IY+0", K::kCentre, false, 0, "+10", "+0", "", "", "XY"},
      {"30 RND R5", K::kRounding, false, 0, "", "", "", "5"},
      {"30 RND R2.5 F100", K::kRounding, false, 0, "", "", "", "2.5"},
      {"31 CHF 3", K::kChamfer, false, 0, "", "", "", "3"},
      {"27 CYCL DEF 7.0 DATUM SHIFT", K::kTransform, false, 0, "", "", ""},
      {"27 CYCL DEF 7.1 X+20", K::kTransform, false, 0, "+20", "", ""},
      {"27 CYCL DEF 7.2 IY-5", K::kTransform, false, 0, "", "-5", "", "", "Y"},
      {"40 CYCL DEF 10.1 ROT+45", K::kTransform, false, 0, "", "", "", "+45"},
      {"40 CYCL DEF 10.1 IROT-90", K::kTransform, false, 0, "", "", "", "-90", "X"},
      {"41 CYCL DEF 11.1 SCL 0.8", K::kTransform, false, 0, "", "", "", "0.8"},
      {"0 BEGIN PGM 4711 MM", K::kNoMove, false, 0, "", "", ""},
      {"1 BLK FORM 0.1 Z X+0 Y+0 Z-30", K::kNoMove, false, 0, "", "", ""},
      {"11 TOOL CALL 1 Z S2400", K::kNoMove, false, 0, "", "", ""},
      {"20 CYCL DEF 1.0 PECKING", K::kNoMove, false, 0, "", "", ""},
      {"21 STOP M30", K::kNoMove, false, 0, "", "", ""},
      {"22 LBL 1", K::kNoMove, false, 0, "", "", ""},
      {"35 M30", K::kNoMove, false, 0, "", "", ""},
      {"", K::kNoMove, false, 0, "", "", ""},
      {"23", K::kNoMove, false, 0, "", "", ""},
      // What the picture cannot follow.
      {"10 L X+Q1 R F100", K::kUnread, false, 0, "", "", ""},
      {"17 L X+10Y+5 R F100", K::kUnread, false, 0, "", "", ""},
      {"18 L X+ R F100", K::kUnread, false, 0, "", "", ""},
      {"19 L X+1 X+2", K::kUnread, false, 0, "", "", ""},
      {"19 L X+1 IX+2", K::kUnread, false, 0, "", "", ""},
      {"25 C X+1 Y+1 Z-2 DR+", K::kUnread, false, 0, "", "", ""},
      {"26 CR X+1 Y+1 DR+", K::kUnread, false, 0, "", "", ""},
      {"30 RND", K::kUnread, false, 0, "", "", ""},
      {"27 CYCL DEF 7.1 #5", K::kUnread, false, 0, "", "", ""},
      {"27 CYCL DEF 8.1 X Y", K::kUnread, false, 0, "", "", ""},
      {"28 CYCL CALL", K::kUnread, false, 0, "", "", ""},
      {"29 LP PR+30 PA+45", K::kUnread, false, 0, "", "", ""},
      {"31 CALL LBL 1 REP 5/5", K::kUnread, false, 0, "", "", ""},
      {"32 FN 0: Q1 = +5", K::kUnread, false, 0, "", "", ""},
      {"34 GOTO 5", K::kUnread, false, 0, "", "", ""},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.line);
    const PlotBlock block = readPlotBlock(c.line);
    EXPECT_EQ(block.kind, c.kind);
    EXPECT_EQ(block.rapid, c.rapid);
    EXPECT_EQ(block.direction, c.direction);
    EXPECT_EQ(block.axisText[0], c.x);
    EXPECT_EQ(block.axisText[1], c.y);
    EXPECT_EQ(block.axisText[2], c.z);
    EXPECT_EQ(block.valueText, c.value);
    std::string incremental;
    for (int axis = 0; axis < 3; ++axis) {
      if (block.incremental[axis]) incremental += static_cast<char>('X' + axis);
    }
    EXPECT_EQ(incremental, c.incremental);
  }
}

// A face that only records, as the command line's does with --plot.
class RecordingFace : public JobFace {
 public:
  explicit RecordingFace(PlotRecording& recording) : recording_(recording) {}
  void eachLine(const SplitJob&, std::size_t) override {}
  void partFinished(const SplitJob& job) override { recordPartFinished(recording_, job); }
  void lineCopied(const SplitJob& job, std::string_view line) override { recordLine(recording_, job, line); }
  void partStarted(const SplitJob& job) override { recordPartStarted(recording_, job); }

 private:
  PlotRecording& recording_;
};

PlotPicture recordRun(const std::string& source, int lines) {
  writeWholeFile("PROG.H", source);
  PlotRecording recording;
  RecordingFace face(recording);
  SplitJob job;
  job.sourceName = "PROG.H";
  DirectoryLock lock;
  preScanSource(job, face);
  storeLineLimit(job, lines);
  copySource(job, face, lock);
  recordRunEnd(recording, job);
  closeAllFiles();
  return recording.picture;
}

// The page's title is UTF-8 whatever the system's names are: a source
// named "Прог.H" in the system's own spelling (code page 866 on Windows,
// where the seam converts names; the bytes as they are elsewhere).
TEST(PlotRecorder, TheTitleNamesTheSourceInUtf8) {
  const std::string utf8 = "\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb3.H";
  PlotRecording recording;
  SplitJob job;
  job.sourceName = sys::pathsAreCp866() ? "\x8f\xe0\xae\xa3.H" : utf8;
  job.sourceLineCount = 3;
  recordRunEnd(recording, job);
  EXPECT_EQ(recording.picture.sourceName, utf8);
  EXPECT_NE(plotSvg(recording.picture).find("<title>" + utf8 + ": 3 lines, 1 part files</title>"), std::string::npos);
}

struct ExpectedMove {
  PlotShape shape;
  double x, y;
  bool rapid;
  int part;
};

TEST(PlotRecorder, MovesFromTheBlocksCutsFromTheCapturesOfARealRun) {
  ScratchDir dir;
  // Answer 12: 8 lines in the first part, 2 in each after it.
  const PlotPicture picture = recordRun(crlfLines({
      "0 BEGIN PGM 10 MM",
      "1 BLK FORM 0.1 Z X+0 Y+0 Z-20",
      "2 BLK FORM 0.2 X+100 Y+100 Z+0",
      "3 TOOL CALL 1 Z S2000",
      "4 L Z+50 R0 F MAX M3",
      "5 L X+10 Y+0 R0 F MAX",        // the first point of the path
      "6 L Z-2 R0 F200",
      "7 CC X+0 Y+0",                 // the captures take the centre: the cut goes back there
      "8 C X+0 Y+10 DR+ R F300",      // a quarter circle
      "9 C X-10 Y+0 R F300",          // no direction: its chord
      "10 L IX+5 R F300",             // incremental: from
      "11 L X+20 R F300",             // the cut goes to X+20 Y+0
      "12 L Y+20 R F300",
      "13 L X+30 Y+20 R F300",
      "14 L Y+5 F MAX X+3",           // the X word after MAX, as the control reads it
      "15 L X+40 Y+40 R0 F MAX",
      "16 L X+50 Y+40 R F100",
      "17 L Z+5 R0 F MAX",
      "18 L Z+100 R0 F MAX M2",
      "19 END PGM 10 MM",
  }), 12);

  const ExpectedMove expected[] = {
      {PlotShape::kJump, 10, 0, true, 0},    {PlotShape::kArc, 0, 10, false, 1},
      {PlotShape::kChord, -10, 0, false, 1}, {PlotShape::kLine, -5, 0, false, 2},
      {PlotShape::kLine, 20, 0, false, 2},   {PlotShape::kLine, 20, 20, false, 3},
      {PlotShape::kLine, 30, 20, false, 3},  {PlotShape::kLine, 3, 5, true, 4},
      {PlotShape::kLine, 40, 40, true, 4},   {PlotShape::kLine, 50, 40, false, 5},
  };
  ASSERT_EQ(picture.moves.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const PlotMove& move = picture.moves[i];
    EXPECT_EQ(move.shape, expected[i].shape);
    EXPECT_EQ(move.to.x, expected[i].x);
    EXPECT_EQ(move.to.y, expected[i].y);
    EXPECT_EQ(move.rapid, expected[i].rapid);
    EXPECT_EQ(move.part, expected[i].part);
  }
  EXPECT_EQ(picture.moves[1].centre.x, 0);
  EXPECT_EQ(picture.moves[1].centre.y, 0);
  EXPECT_FALSE(picture.moves[1].clockwise);
  EXPECT_EQ(picture.skippedLines, 0u);
  EXPECT_EQ(picture.approximated, 1u);  // the chord
  EXPECT_EQ(picture.movesRead, 9u);

  // The parts as the part files are.
  ASSERT_EQ(picture.parts.size(), 6u);
  const std::uint32_t firstLines[] = {1, 9, 11, 13, 15, 17};
  for (std::size_t i = 0; i < picture.parts.size(); ++i) {
    SCOPED_TRACE(i);
    const PlotPart& part = picture.parts[i];
    EXPECT_EQ(part.name, "TNC_____." + std::to_string(i + 1) + "--");
    EXPECT_EQ(part.firstLine, firstLines[i]);
    EXPECT_EQ(part.lastLine, i + 1 < picture.parts.size() ? firstLines[i + 1] - 1 : 18u);
    EXPECT_EQ(part.lineCount, static_cast<long>(splitCrlf(readWholeFile(part.name)).size()));
  }

  // The cuts: where each opening block goes back to, by its own lines.
  ASSERT_EQ(picture.cuts.size(), 5u);
  struct {
    double x, y;
    bool fromKnown;
    double fromX, fromY;
  } const cuts[] = {
      {0, 0, true, 10, 0}, {-10, 0, true, -10, 0}, {20, 0, true, 20, 0}, {30, 20, true, 30, 20}, {40, 40, true, 40, 40},
  };
  for (std::size_t i = 0; i < picture.cuts.size(); ++i) {
    SCOPED_TRACE(i);
    const PlotCut& cut = picture.cuts[i];
    EXPECT_EQ(cut.part, i + 1);
    EXPECT_EQ(cut.sourceLine, firstLines[i + 1]);
    EXPECT_TRUE(cut.backToKnown);
    EXPECT_EQ(cut.backTo.x, cuts[i].x);
    EXPECT_EQ(cut.backTo.y, cuts[i].y);
    EXPECT_EQ(cut.fromKnown, cuts[i].fromKnown);
    if (cut.fromKnown) {
      EXPECT_EQ(cut.from.x, cuts[i].fromX);
      EXPECT_EQ(cut.from.y, cuts[i].fromY);
    }
    const std::vector<std::string> opening = splitCrlf(readWholeFile(picture.parts[i + 1].name));
    ASSERT_GE(opening.size(), 6u);
    EXPECT_EQ(opening[4], "4 L Z" + cut.approachText + " R F3000 M3");
    EXPECT_EQ(opening[5], "5 L Z" + cut.zText + " R F100 M");
    EXPECT_TRUE(cut.zKnown);
    EXPECT_EQ(cut.z, -2);
    EXPECT_EQ(cut.approach, 18);
  }
  EXPECT_EQ(picture.retractText, "+100.");
  EXPECT_EQ(picture.retract, 100);

  // Z line by line, from the first block that names it.
  std::vector<std::uint32_t> zLines;
  for (const PlotZSpan& span : picture.zSpans) {
    for (std::uint32_t line = span.firstLine; line <= span.lastLine; ++line) zLines.push_back(line);
  }
  EXPECT_EQ(zLines, (std::vector<std::uint32_t>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(picture.zSpans.front().first, 50);
  EXPECT_EQ(picture.zSpans.back().last, 5);
  EXPECT_EQ(picture.zSpans.back().part, 5);
}

PlotMove moveTo(PlotShape shape, double x, double y) {
  PlotMove move;
  move.shape = shape;
  move.to = {x, y};
  return move;
}

std::vector<PlotShape> shapesOf(const std::vector<PlotMove>& moves) {
  std::vector<PlotShape> shapes;
  for (const PlotMove& move : moves) shapes.push_back(move.shape);
  return shapes;
}

TEST(PlotRecorder, ThinningMergesByLengthAlongThePathAndKeepsPenLiftsAndArcsHonest) {
  using S = PlotShape;
  // Close points merge into the next move; a lift merged away lifts the
  // next; the first and the last stay.
  std::vector<PlotMove> moves = {moveTo(S::kJump, 0, 0),  moveTo(S::kLine, 0.1, 0), moveTo(S::kLine, 0.2, 0),
                                 moveTo(S::kLine, 5, 0),  moveTo(S::kJump, 5.1, 0), moveTo(S::kLine, 9, 9),
                                 moveTo(S::kLine, 9, 9.1)};
  thinMoves(moves, 0.5);
  EXPECT_EQ(shapesOf(moves), (std::vector<S>{S::kJump, S::kLine, S::kJump, S::kLine}));
  EXPECT_EQ(moves[1].to.x, 5);
  EXPECT_EQ(moves[2].to.x, 9);
  EXPECT_EQ(moves[3].to.y, 9.1);

  // The length along the path counts, not how near the end lies: a
  // zigzag of short steps that keeps coming back keeps a point each time
  // the path has gone that far.
  moves = {moveTo(S::kJump, 0, 0), moveTo(S::kLine, 0.3, 0), moveTo(S::kLine, 0, 0.01), moveTo(S::kLine, 0.3, 0.02),
           moveTo(S::kLine, 0, 0.03)};
  thinMoves(moves, 0.5);
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[1].to.y, 0.01);

  // An arc merges only when all of it is that short, and the move before
  // an arc always stays: the arc is drawn from its own start.
  PlotMove small = moveTo(S::kArc, 0.1, 0.1);
  small.centre = {0.05, 0.05};
  PlotMove large = moveTo(S::kArc, 0.1, 0.1);
  large.centre = {20, 20};
  moves = {moveTo(S::kJump, 0, 0), small, large, moveTo(S::kLine, 1, 1), moveTo(S::kLine, 2, 2)};
  thinMoves(moves, 0.5);
  EXPECT_EQ(shapesOf(moves), (std::vector<S>{S::kJump, S::kArc, S::kArc, S::kLine, S::kLine}));
  EXPECT_EQ(moves[2].centre.x, 20);

  // Rings a step apart, each a whole circle: every step and every ring
  // stays, however close the steps.
  moves = {moveTo(S::kJump, 0, 0)};
  for (int ring = 1; ring <= 20; ++ring) {
    const double x = 0.01 * ring;
    moves.push_back(moveTo(S::kLine, x, 0));
    PlotMove circle = moveTo(S::kArc, x, 0);
    circle.centre = {0, 0};
    moves.push_back(circle);
  }
  moves.push_back(moveTo(S::kLine, 5, 5));
  const std::size_t all = moves.size();
  thinMoves(moves, 0.05);
  EXPECT_EQ(moves.size(), all);
}

// The moves of blocks recorded one after another, as one part.
PlotPicture recordBlocks(const std::vector<std::string>& lines) {
  SplitJob job;
  job.sourceName = "PROG.H";
  job.sourceLineCount = static_cast<StoredNumber>(lines.size() + 2);
  PlotRecording recording;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    captureAxisWords(job, lines[n]);
    job.copiedCount = static_cast<StoredNumber>(n + 1);
    recordLine(recording, job, lines[n]);
  }
  recordRunEnd(recording, job);
  return recording.picture;
}

struct DrawnMove {
  PlotShape shape;
  double x, y;
  double centreX = 0, centreY = 0;  // of an arc
  bool clockwise = false;
};

// What the control does, drawn so: each case a few blocks after the tool
// stands at X+0 Y+0, and the moves drawn after that jump, to a hundredth
// of a millimetre.
TEST(PlotRecorder, DrawsWhatTheControlDoes) {
  using S = PlotShape;
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<DrawnMove> moves;
    std::uint64_t approximated;
    std::size_t sharp = 0;  // corners drawn sharp
  };
  // A corner of 90 degrees rounded by R5 ends its sides 5 short of it.
  const Case cases[] = {
      {"incremental moves and centre",
       {"L IX+10 F100", "L IY+10", "CC IX-10 IY+0", "C X+0 Y+0 DR+"},
       {{S::kLine, 10, 0}, {S::kLine, 10, 10}, {S::kArc, 0, 0, 0, 10}},
       0},
      {"a rounded corner between two straight moves",
       {"L X+10 F100", "RND R5", "L Y+10"},
       {{S::kLine, 5, 0}, {S::kArc, 10, 5, 5, 5}, {S::kLine, 10, 10}},
       0},
      {"a rounded corner turning right",
       {"L X+10 F100", "RND R5", "L Y-10"},
       {{S::kLine, 5, 0}, {S::kArc, 10, -5, 5, -5, true}, {S::kLine, 10, -10}},
       0},
      {"a chamfer",
       {"L X+10 F100", "CHF 2", "L Y+10"},
       {{S::kLine, 8, 0}, {S::kLine, 10, 2}, {S::kLine, 10, 10}},
       0},
      {"a rounding too big for its sides is drawn sharp",
       {"L X+3 F100", "RND R5", "L Y+10"},
       {{S::kLine, 3, 0}, {S::kLine, 3, 10}},
       1, 1},
      {"a rounding beside a circle is drawn sharp",
       {"L X+10 F100", "RND R2", "CC X+10 Y+5", "C X+10 Y+10 DR+"},
       {{S::kLine, 10, 0}, {S::kArc, 10, 10, 10, 5}},
       1, 1},
      {"CR: the shorter arc with R+, the longer with R-",
       {"CR X+10 Y+0 R+5 DR-", "CR X+0 Y+0 R-10 DR+"},
       {{S::kArc, 10, 0, 5, 0, true}, {S::kArc, 0, 0, 5, 8.66, false}},
       0},
      {"CR whose ends are farther apart than its circle is wide: the chord",
       {"CR X+30 Y+0 R+5 DR-"},
       {{S::kChord, 30, 0}},
       1},
      {"CT on from a straight move",
       {"L X+10 F100", "CT X+20 Y+10"},
       {{S::kLine, 10, 0}, {S::kArc, 20, 10, 10, 10}},
       0},
      {"CT straight ahead is a straight move",
       {"L X+10 F100", "CT X+20 Y+0"},
       {{S::kLine, 10, 0}, {S::kLine, 20, 0}},
       0},
      {"a datum shift moves what comes after it",
       {"CYCL DEF 7.0 DATUM SHIFT", "CYCL DEF 7.1 X+100", "CYCL DEF 7.2 Y+50", "L X+10 Y+0 F100",
        "CYCL DEF 7.1 IX+100", "L X+10", "CYCL DEF 7.1 X+0", "CYCL DEF 7.2 Y+0", "L X+0 Y+0"},
       {{S::kLine, 110, 50}, {S::kLine, 210, 50}, {S::kLine, 0, 0}},
       0},
      {"a rotation turns them about the datum; a single axis keeps the other where the tool is",
       {"CYCL DEF 10.0 ROTATION", "CYCL DEF 10.1 ROT+90", "L X+10 F100", "L Y+10", "CYCL DEF 10.1 IROT-90",
        "L X+20"},
       {{S::kLine, 0, 10}, {S::kLine, -10, 10}, {S::kLine, 20, 10}},
       0},
      {"a scaling scales them, a circle's centre too",
       {"CYCL DEF 11.0 SCALING", "CYCL DEF 11.1 SCL 0.5", "L X+10 F100", "CC X+10 Y+10", "C X+20 Y+10 DR-"},
       {{S::kLine, 5, 0}, {S::kArc, 10, 5, 5, 5, true}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> blocks = {"L X+0 Y+0 F MAX"};
    blocks.insert(blocks.end(), c.blocks.begin(), c.blocks.end());
    const PlotPicture picture = recordBlocks(blocks);
    EXPECT_EQ(picture.skippedLines, 0u);
    EXPECT_EQ(picture.approximated, c.approximated);
    EXPECT_EQ(picture.sharpCorners.size(), c.sharp);
    ASSERT_EQ(picture.moves.size(), c.moves.size() + 1);
    EXPECT_EQ(picture.moves[0].shape, S::kJump);
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      SCOPED_TRACE(i);
      const PlotMove& move = picture.moves[i + 1];
      const DrawnMove& want = c.moves[i];
      EXPECT_EQ(move.shape, want.shape);
      EXPECT_NEAR(move.to.x, want.x, 0.01);
      EXPECT_NEAR(move.to.y, want.y, 0.01);
      if (want.shape == S::kArc) {
        EXPECT_NEAR(move.centre.x, want.centreX, 0.01);
        EXPECT_NEAR(move.centre.y, want.centreY, 0.01);
        EXPECT_EQ(move.clockwise, want.clockwise);
      }
    }
  }
}

// A cut whose opening block goes back to "X+" (a sign alone, as the
// source's last X was) is marked where the register reads, at 0, dashed,
// with the words why.
TEST(PlotRecorder, ACutBackToASignAloneIsMarkedAtZero) {
  ScratchDir dir;
  const PlotPicture picture = recordRun(crlfLines({
      "0 BEGIN PGM 10 MM",
      "1 BLK FORM 0.1 Z X+0 Y+0 Z-20",
      "2 BLK FORM 0.2 X+100 Y+100 Z+0",
      "3 TOOL CALL 1 Z S2000",
      "4 L X+10 Y+10 Z-2 R0 F MAX M3",
      "5 L X+ Y+20 R F200",
      "6 L X+30 Y+30",
      "7 L X+40 Y+30",
      "8 L X+50 Y+30",
      "9 L X+60 Y+30",
      "10 L X+70 Y+30",
      "11 L Z+100 R0 F MAX M2",
      "12 END PGM 10 MM",
  }), 10);  // 6 lines in the first part, one in each after it
  ASSERT_GE(picture.cuts.size(), 2u);
  const PlotCut& cut = picture.cuts[0];
  ASSERT_TRUE(cut.backToKnown);
  EXPECT_EQ(cut.backTo.x, 0);
  EXPECT_EQ(cut.backTo.y, 20);
  EXPECT_EQ(cut.backToNote, "the opening block's X+ holds no number: drawn at 0");
  EXPECT_TRUE(picture.cuts[1].backToNote.empty());
  const std::string svg = plotSvg(picture);
  EXPECT_NE(svg.find("stroke-dasharray=\"3 2\"><title>the opening block&apos;s X+ holds no number: drawn at 0</title>"),
            std::string::npos);
}

// Rings 0.12 mm apart about one centre, on a page whose quarter pixel is
// wider than that: every step and every ring is drawn, each ring a whole
// circle from its own start.
TEST(PlotRecorder, RingsCloserThanAPixelAreAllDrawnWhole) {
  std::vector<std::string> blocks = {"L X+0 Y+0 F MAX", "L X+600 Y+400 F MAX", "CC X+50 Y+50"};
  for (int ring = 1; ring <= 170; ++ring) {
    char x[32];
    std::snprintf(x, sizeof x, "X+%.2f", 50 + 0.12 * ring);
    blocks.push_back(std::string("L ") + x + " Y+50 F200");
    blocks.push_back(std::string("C ") + x + " Y+50 DR+");
  }
  const PlotPicture picture = recordBlocks(blocks);
  ASSERT_GT(picture.mergeDistance, 0.12);
  EXPECT_EQ(picture.movesRead, 341u);
  ASSERT_EQ(picture.moves.size(), 342u);
  for (std::size_t i = 3; i < picture.moves.size(); i += 2) {
    SCOPED_TRACE(i);
    const PlotMove& ring = picture.moves[i];
    ASSERT_EQ(ring.shape, PlotShape::kArc);
    EXPECT_EQ(ring.to.x, picture.moves[i - 1].to.x);  // from its own start, all the way round
    EXPECT_EQ(arcTurn(picture.moves[i - 1].to, ring.centre, ring.to, false).turn, 2 * std::acos(-1.0));
  }
  const std::string svg = plotSvg(picture);
  EXPECT_NE(svg.find("moves: 341 read, 341 drawn"), std::string::npos);
}

TEST(PlotRecorder, MemoryStaysBoundedWhateverTheNumberOfMoves) {
  // Moves far apart, which a quarter pixel does not thin: past the bound,
  // the distance along the path doubles until they are halved.
  const std::uint32_t lines = 3 * kMostPlotPoints + 17;
  SplitJob job;
  job.sourceName = "RANDOM.H";
  job.sourceLineCount = static_cast<StoredNumber>(lines + 2);
  PlotRecording recording;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(-99999, 99999);
  std::size_t most = 0;
  for (std::uint32_t n = 1; n <= lines; ++n) {
    const std::string line = std::to_string(n) + " L X" + (n % 2 ? "+" : "-") + std::to_string(n) +
                             " Y+" + std::to_string(value(random) & 0xffff) + " Z-" + std::to_string(n % 7) +
                             (n % 5 ? " R F200" : " R0 F MAX");
    captureAxisWords(job, line);
    job.copiedCount = static_cast<StoredNumber>(n);
    recordLine(recording, job, line);
    most = std::max(most, recording.picture.moves.size());
  }
  recordRunEnd(recording, job);
  const PlotPicture& picture = recording.picture;
  EXPECT_LE(most, kMostPlotPoints);
  EXPECT_GT(picture.mergeDistance, 4 * kMergePixels / topViewScale(picture.extent));
  EXPECT_EQ(picture.movesRead, lines - 1);  // the first point is where the path starts
  EXPECT_GT(picture.moves.size(), kMostPlotPoints / 4);
  EXPECT_LE(picture.zSpans.size(), static_cast<std::size_t>(kStripArea.width));
  EXPECT_EQ(picture.skippedLines, 0u);
  const std::string svg = plotSvg(picture);
  EXPECT_LT(svg.size(), 4u * 1024 * 1024);
  std::string merged = "merged: points within ";
  merged += std::to_string(static_cast<long>(picture.mergeDistance));
  EXPECT_NE(svg.find(merged), std::string::npos) << picture.mergeDistance;
  EXPECT_NE(svg.find(" mm along the path"), std::string::npos);
}

// The command line in this process; what it writes on standard output
// and error goes to `words`.
int runTncsplit(std::vector<std::string> args, std::string* words = nullptr) {
  args.insert(args.begin(), "tncsplit");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
#ifndef O_BINARY
  constexpr int O_BINARY = 0;
#endif
  const int fd = open("words.txt", O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0644);
  const int status = runCommandLine(static_cast<int>(args.size()), argv.data(), fd, fd);
  close(fd);
  if (words != nullptr) *words = readWholeFile("words.txt");
  return status;
}

TEST(PlotCommandLine, PictureBesideTheSamePartFiles) {
  ScratchDir dir;
  const std::string source = shopProgram(300);
  writeWholeFile("PROG.H", source);
  ASSERT_EQ(runTncsplit({"-l", "100", "PROG.H"}), 0);
  std::vector<std::string> plain;
  for (int part = 1; part <= 4; ++part) plain.push_back(readWholeFile("TNC_____." + std::to_string(part) + "--"));
  ASSERT_EQ(runTncsplit({"-l", "100", "--plot", "prog.svg", "PROG.H"}), 0);
  for (int part = 1; part <= 4; ++part) {
    EXPECT_EQ(readWholeFile("TNC_____." + std::to_string(part) + "--"), plain[part - 1]) << part;
  }
  EXPECT_FALSE(fileExists("TNC_____.5--"));
  // The name exactly as given.
  const std::string svg = readWholeFile("prog.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("</svg>\r\n"), std::string::npos);
  for (int part = 1; part <= 4; ++part) {
    EXPECT_NE(svg.find(">TNC_____." + std::to_string(part) + "--</text>"), std::string::npos) << part;
  }
  std::size_t markers = 0;
  for (std::size_t at = svg.find("r=\"7.5\""); at != std::string::npos; at = svg.find("r=\"7.5\"", at + 1)) ++markers;
  EXPECT_EQ(markers, 3u);
  // The heights of each opening block as the part file has them.
  for (int part = 2; part <= 4; ++part) {
    const std::vector<std::string> lines = splitCrlf(readWholeFile("TNC_____." + std::to_string(part) + "--"));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_NE(svg.find(">" + lines[4].substr(4, lines[4].find(' ', 4) - 4)), std::string::npos) << lines[4];
  }
  EXPECT_NE(svg.find("lines not read (not drawn): 0"), std::string::npos);
  EXPECT_EQ(readWholeFile("PROG.H"), source);
}

TEST(PlotCommandLine, ThePictureNeverTakesTheSourcesPlace) {
  ScratchDir dir;
  const std::string source = shopProgram(300);
  writeWholeFile("PROG.H", source);
  std::string words;
  EXPECT_EQ(runTncsplit({"-l", "100", "--plot", "./PROG.H", "PROG.H"}, &words), 55);
  EXPECT_EQ(words, "tncsplit: ./PROG.H: is the source itself; it is not overwritten (error 55)\n");
  EXPECT_EQ(readWholeFile("PROG.H"), source);
  EXPECT_EQ(runTncsplit({"-l", "100", "--plot=", "PROG.H"}, &words), kUsageStatus);
  EXPECT_NE(words.find("empty plot file name"), std::string::npos);
}

}  // namespace
