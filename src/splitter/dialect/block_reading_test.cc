#include "splitter/dialect/block_reading.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "splitter/job/axis_words.h"

namespace {

using K = BlockKind;
using R = RadiusWord;

// What a case expects; the lists are short: "1 2" for Q1 and Q2.
struct Expected {
  BlockKind kind;
  RadiusWord radius = R::kNone;
  Turn turn = Turn::kNone;
  bool rapid = false;
  std::vector<int> mWords = {};
  std::vector<int> reads = {};
  int set = -1;
  int function = -1;
  int cycle = -1;
  int cycleBlock = -1;
  int label = -1;
  bool repeat = false;
  bool unsure = false;
};

struct ReadingCase {
  const char* name;
  const char* line;
  Expected expected;
};

std::vector<int> mWordsOf(const BlockReading& r) { return {r.mWords, r.mWords + r.mCount}; }
std::vector<int> readsOf(const BlockReading& r) {
  return {r.parametersRead, r.parametersRead + r.readCount};
}

// With the line's scan, every line is read as readBlock reads it, whether
// in full or not.
void expectScannedReadingSame(const std::string& line) {
  const BlockReading whole = readBlock(line);
  const BlockReading r = readBlock(line, scanLine(line));
  EXPECT_EQ(r.kind, whole.kind) << line;
  EXPECT_EQ(r.radius, whole.radius) << line;
  EXPECT_EQ(r.turn, whole.turn) << line;
  EXPECT_EQ(r.rapid, whole.rapid) << line;
  EXPECT_EQ(r.cycle, whole.cycle) << line;
  EXPECT_EQ(r.cycleBlock, whole.cycleBlock) << line;
  EXPECT_EQ(r.label, whole.label) << line;
  EXPECT_EQ(r.repeat, whole.repeat) << line;
  EXPECT_EQ(r.function, whole.function) << line;
  EXPECT_EQ(r.parameterSet, whole.parameterSet) << line;
  EXPECT_EQ(readsOf(r), readsOf(whole)) << line;
  EXPECT_EQ(mWordsOf(r), mWordsOf(whole)) << line;
  EXPECT_EQ(r.unsure, whole.unsure) << line;
}

class BlockReadingTable : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(BlockReadingTable, ReadsWhatTheBlockSays) {
  const ReadingCase& c = GetParam();
  const Expected& e = c.expected;
  const BlockReading r = readBlock(c.line);
  EXPECT_EQ(r.kind, e.kind);
  EXPECT_EQ(r.radius, e.radius);
  EXPECT_EQ(r.turn, e.turn);
  EXPECT_EQ(r.rapid, e.rapid);
  EXPECT_EQ(mWordsOf(r), e.mWords);
  EXPECT_EQ(readsOf(r), e.reads);
  EXPECT_EQ(r.parameterSet, e.set);
  EXPECT_EQ(r.function, e.function);
  EXPECT_EQ(r.cycle, e.cycle);
  EXPECT_EQ(r.cycleBlock, e.cycleBlock);
  EXPECT_EQ(r.label, e.label);
  EXPECT_EQ(r.repeat, e.repeat);
  EXPECT_EQ(r.unsure != nullptr, e.unsure) << (r.unsure != nullptr ? r.unsure : "sure");
  expectScannedReadingSame(c.line);
}

Expected line(RadiusWord radius) {
  Expected e{K::kLine};
  e.radius = radius;
  return e;
}

std::string caseName(const ::testing::TestParamInfo<ReadingCase>& info) {
  return info.param.name;
}

ReadingCase withM(ReadingCase c, std::vector<int> m) {
  c.expected.mWords = std::move(m);
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, BlockReadingTable,
    ::testing::Values(
        ReadingCase{"PlainMove", "123 L X+10 Y+5 R0 F800", line(R::kOff)},
        ReadingCase{"LeftCompensation", "7 L X+10 Y+5 RL F200 M", line(R::kLeft)},
        ReadingCase{"RightCompensation", "8 L X+30 Y+30 RR F400", line(R::kRight)},
        ReadingCase{"BareR", "12 L X+10 Y-5 R F1000", line(R::kBare)},
        ReadingCase{"ParaxialLonger", "9 L X+50 R+ F100", line(R::kLonger)},
        ReadingCase{"ParaxialShorter", "9 L Y+50 R- F100", line(R::kShorter)},
        ReadingCase{"NoRadiusWord", "9 L Z-5 F100", line(R::kNone)},
        ReadingCase{"NoBlockNumber", "  L X+50 Y+86 FMAX", Expected{K::kLine, R::kNone, Turn::kNone, true}},
        ReadingCase{"RapidTwoWords", "7 L Z+100 R0 F MAX M6",
                    Expected{K::kLine, R::kOff, Turn::kNone, true, {6}}},
        withM(ReadingCase{"SpindleAndCoolant", "8 L X-10 Y-10 R0 F MAX M03 M8",
                          Expected{K::kLine, R::kOff, Turn::kNone, true}},
              {3, 8}),
        ReadingCase{"CycleCallOnMove", "43 L X+0 Y+0 R0 FMAX M99",
                    Expected{K::kLine, R::kOff, Turn::kNone, true, {99}}},
        ReadingCase{"ParameterInAxis", "20 L X+Q1 Y-Q12 R0 F+Q3",
                    Expected{K::kLine, R::kOff, Turn::kNone, false, {}, {1, 12, 3}}},
        ReadingCase{"ClosingBlockOfAPart", "26 L Z+100. R F3000 M", line(R::kBare)},
        ReadingCase{"CommentAfterBlock", "5 L X+10 R0 ; RL M4 Q7", line(R::kOff)},
        ReadingCase{"UnknownRadiusWord", "5 L X+10 R5 F100",
                    Expected{K::kLine, R::kNone, Turn::kNone, false, {}, {}, -1, -1, -1, -1,
                             -1, false, true}},
        ReadingCase{"PolarLine", "14 LP PR+30 PA+45 RL F200",
                    Expected{K::kPolarLine, R::kLeft}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Circles, BlockReadingTable,
    ::testing::Values(
        ReadingCase{"Centre", "8 CC X+20.000 Y+40.000", Expected{K::kCircleCentre}},
        ReadingCase{"IncrementalCentre", "8 CC IX+10 IY+0", Expected{K::kCircleCentre}},
        ReadingCase{"ArcWithCompensation", "9 C X+40.000 Y+40.000 DR- RR F M",
                    Expected{K::kCircle, R::kRight, Turn::kMinus}},
        ReadingCase{"FullCircle", "10 C DR+ R F1200. M", Expected{K::kCircle, R::kBare, Turn::kPlus}},
        ReadingCase{"ArcByRadius", "11 CR X+60 Y+40 R+20 DR- RL F300",
                    Expected{K::kRadiusArc, R::kLeft, Turn::kMinus}},
        ReadingCase{"TangentArc", "12 CT X+45 Y+60", Expected{K::kTangentArc}},
        ReadingCase{"PolarArc", "13 CP PA+180 DR+", Expected{K::kPolarArc, R::kNone, Turn::kPlus}},
        ReadingCase{"Rounding", "14 RND R5 F100", Expected{K::kRounding}},
        ReadingCase{"Chamfer", "15 CHF 3", Expected{K::kChamfer}}),
    caseName);

Expected cycleBlock(int n, int k, bool unsure = false) {
  Expected e{K::kCycleDefinition};
  e.cycle = n;
  e.cycleBlock = k;
  e.unsure = unsure;
  return e;
}

Expected labelled(BlockKind kind, int label, bool repeat = false) {
  Expected e{kind};
  e.label = label;
  e.repeat = repeat;
  return e;
}

Expected function(int k, int set, std::vector<int> reads, int label = -1, bool unsure = false) {
  Expected e{K::kParameter};
  e.function = k;
  e.set = set;
  e.reads = std::move(reads);
  e.label = label;
  e.unsure = unsure;
  return e;
}

Expected unsureOther() {
  Expected e{K::kOther};
  e.unsure = true;
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    CyclesLabelsParameters, BlockReadingTable,
    ::testing::Values(
        ReadingCase{"CycleFirstBlock", "15 CYCL DEF 1.0 PECKING", cycleBlock(1, 0)},
        ReadingCase{"CycleLaterBlock", "16 CYCL DEF 1.1 SET UP -2", cycleBlock(1, 1)},
        ReadingCase{"CycleLocalisedNoSpace", "16 CYCL DEF 1.1 DIST27.500", cycleBlock(1, 1)},
        ReadingCase{"CycleOddSpacing", "39 CYCL DEF9 .0 VARAKOZASI IDO", cycleBlock(9, 0)},
        ReadingCase{"CycleTwoDigits", "40 CYCL DEF 10.1 ROT+45", cycleBlock(10, 1)},
        ReadingCase{"CycleWithParameter", "41 CYCL DEF 1.2 DEPTH Q5",
                    [] { Expected e = cycleBlock(1, 2); e.reads = {5}; return e; }()},
        ReadingCase{"CycleNotKnown", "42 CYCL DEF 6.0 ROUGH-OUT", cycleBlock(6, 0, true)},
        ReadingCase{"CycleWithoutPoint", "42 CYCL DEF 203 UNIVERSAL DRILLING",
                    [] { Expected e{K::kCycleDefinition}; e.unsure = true; return e; }()},
        ReadingCase{"CycleCall", "44 CYCL CALL", Expected{K::kCycleCall}},
        ReadingCase{"CycleCallWithM", "44 CYCL CALL M13",
                    Expected{K::kCycleCall, R::kNone, Turn::kNone, false, {13}}},
        ReadingCase{"Label", "50 LBL 1", labelled(K::kLabel, 1)},
        ReadingCase{"LabelZero", "60 LBL 0", labelled(K::kLabel, 0)},
        ReadingCase{"LabelByName", "60 LBL \"SIDE\"",
                    [] { Expected e{K::kLabel}; e.unsure = true; return e; }()},
        ReadingCase{"SubprogramCall", "17 CALL LBL 1", labelled(K::kLabelCall, 1)},
        ReadingCase{"SectionRepeat", "30 CALL LBL 2 REP 5/5", labelled(K::kLabelCall, 2, true)},
        ReadingCase{"ProgramCall", "31 CALL PGM 1234", Expected{K::kProgramCall}},
        ReadingCase{"Assign", "3 FN 0: Q1 = +5", function(0, 1, {})},
        ReadingCase{"AssignCompact", "34 FN 0:Q2=68", function(0, 2, {})},
        ReadingCase{"Add", "4 FN 1: Q3 = +Q1 + +Q2", function(1, 3, {1, 2})},
        ReadingCase{"SetsFromItself", "4 FN 1: Q3 = +Q3 + +1", function(1, 3, {3})},
        ReadingCase{"JumpIfEqual", "5 FN 9: IF +Q1 EQU +Q2 GOTO LBL 5", function(9, -1, {1, 2}, 5)},
        ReadingCase{"JumpIfLess", "5 FN 12: IF +Q4 LT +10 GOTO LBL 3", function(12, -1, {4}, 3)},
        ReadingCase{"JumpWithoutLabel", "5 FN 10: IF +Q1 NE +0 GOTO",
                    function(10, -1, {1}, -1, true)},
        ReadingCase{"FunctionNotKnown", "5 FN 19: PLC = +Q1", function(19, -1, {1}, -1, true)}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    FrameToolsAndOthers, BlockReadingTable,
    ::testing::Values(
        ReadingCase{"Begin", "0 BEGIN PGM 4711 MM", Expected{K::kBeginProgram}},
        ReadingCase{"End", "303 END PGM 4711 MM", Expected{K::kEndProgram}},
        ReadingCase{"BlankForm", "1 BLK FORM 0.1 Z X+0 Y+0 Z-30", Expected{K::kBlankForm}},
        ReadingCase{"ToolDefinition", "3 TOOL DEF 1 L+0 R+5", Expected{K::kToolDefinition}},
        ReadingCase{"ToolCall", "6 TOOL CALL 1 Z S2400", Expected{K::kToolCall}},
        ReadingCase{"ToolCallWithOversize", "6 TOOL CALL 1 Z S2400 DR+0.1", Expected{K::kToolCall}},
        ReadingCase{"Stop", "27 STOP M30", Expected{K::kStop, R::kNone, Turn::kNone, false, {30}}},
        ReadingCase{"MWordsAlone", "7 M5 M9", Expected{K::kOther, R::kNone, Turn::kNone, false, {5, 9}}},
        ReadingCase{"ModalCycleCall", "7 M89",
                    [] { Expected e{K::kOther}; e.mWords = {89}; e.unsure = true; return e; }()},
        ReadingCase{"NumberOnly", "12", Expected{K::kOther}},
        ReadingCase{"CommentBlock", "9 ;12MM CENTERDRILL", Expected{K::kOther}},
        ReadingCase{"StarComment", "26 * - T937093217", Expected{K::kOther}},
        ReadingCase{"UnknownBlock", "12 TCH PROBE 0.0 REF. PLANE Z-", unsureOther()},
        ReadingCase{"LetterAfterKindWord", "12 LN X+31.7 Y+21.9", unsureOther()}),
    caseName);

TEST(BlockReadingRules, EveryKindHasItsRowAndEveryRowItsMeaning) {
  std::size_t count = 0;
  const ReadingRule* rules = readingRules(count);
  ASSERT_GT(count, 0u);
  // Block rows come first: the reading stops looking at the first other row.
  bool blocksDone = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (rules[i].role != RuleRole::kBlock) blocksDone = true;
    EXPECT_FALSE(blocksDone && rules[i].role == RuleRole::kBlock) << rules[i].words;
  }
  for (int kind = static_cast<int>(K::kLine); kind <= static_cast<int>(K::kStop); ++kind) {
    EXPECT_NE(blockKindWords(static_cast<BlockKind>(kind)), "") << kind;
  }
  EXPECT_EQ(mWordRule(4)->spindle, Spindle::kCounterclockwise);
  EXPECT_TRUE(mWordRule(99)->callsCycle);
  EXPECT_TRUE(mWordRule(30)->endsProgram);
  EXPECT_EQ(mWordRule(8), nullptr);  // coolant: nothing the reading keeps
  EXPECT_EQ(cycleRule(1)->cycle, CycleSort::kMachining);
  EXPECT_EQ(cycleRule(7)->cycle, CycleSort::kTransform);
  EXPECT_EQ(cycleRule(6), nullptr);
}

TEST(BlockReading, KeepsWhatFitsAndSaysWhenMoreIsThere) {
  const BlockReading m = readBlock("1 L X+1 M3 M8 M13 M9 M5");
  EXPECT_EQ(m.mCount, kMostMWords);
  EXPECT_NE(m.unsure, nullptr);
  const BlockReading q = readBlock("1 FN 1: Q9 = +Q1 + +Q2 + +Q3 + +Q4 + +Q5 + +Q6 + +Q7 + +Q8 + +Q10");
  EXPECT_EQ(q.readCount, kMostReadParameters);
  EXPECT_NE(q.unsure, nullptr);
  const BlockReading high = readBlock("1 L X+Q2000");
  EXPECT_EQ(high.readCount, 0);
  EXPECT_NE(high.unsure, nullptr);
}

// Lines made of the bytes a plain move holds and of those that end its
// plain reading (M, Q, DR, F MAX, a comment, other kinds, small letters,
// a long block number), at random: the scanned reading is the whole one.
TEST(BlockReading, ScannedReadingIsTheWholeReading) {
  const char* const pieces[] = {"L", "L ", " ", "\t", "X+1.5", "Y-2", "Z", "R", "R ", "RL", "RR", "R0", "R+",
                                "R-", "R5", "RX", "F", "F100", "FQ2", "F MAX", "FMAX", "M3", "M", "Q7", "DR+",
                                "DR-", ";", "*", "CC", "C", "LBL", "LP", "l", "x", "12345678", "0", "7",
                                "\xD2"};
  std::mt19937 rng(27);
  for (int round = 0; round < 40000; ++round) {
    std::string line = round % 2 == 0 ? std::to_string(rng() % 100000) + " " : "";
    const std::size_t words = rng() % 9;
    for (std::size_t k = 0; k < words; ++k) {
      line += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
      if (rng() % 3 != 0) line += ' ';
    }
    expectScannedReadingSame(line);
    if (HasFailure()) return;
  }
}

}  // namespace

// The move's words are found wherever they fall in the eight-byte pieces
// the reading passes over: the same words after blanks of every length.
TEST(BlockReading, WordsAreFoundAtEveryOffset) {
  for (int pad = 0; pad < 20; ++pad) {
    const std::string line = "4711 L X+12.5" + std::string(static_cast<std::size_t>(pad), ' ') +
                             " Y-Q7 RR F MAX M4 ; R0 M5";
    const BlockReading r = readBlock(line);
    EXPECT_EQ(r.radius, R::kRight) << pad;
    EXPECT_TRUE(r.rapid) << pad;
    EXPECT_EQ(mWordsOf(r), std::vector<int>{4}) << pad;
    EXPECT_EQ(readsOf(r), std::vector<int>{7}) << pad;
    EXPECT_EQ(r.unsure, nullptr) << pad;
  }
}

namespace {

// The X, Y and Z words of a line as bits (X 1, Y 2, Z 4).
struct AxisCase {
  const char* line;
  unsigned taken;
  unsigned incremental;
  unsigned withoutNumber;
};

// The reading takes the axis words the copy's capture takes: the first of
// each letter in the line, wherever it stands, and the run after it.
TEST(BlockReading, AxisWordsAreTheCapturesOwn) {
  const AxisCase cases[] = {
      {"5 L X+10 Y-5.5 Z+2 R0 F200", 7, 0, 0},
      {"5 L IX+10 IY-5 R0 F200", 3, 3, 0},
      {"5 L X+Q1 Y+20 R0", 3, 0, 1},
      {"5 L X-Q1 IZ+Q2 R0", 5, 4, 5},
      {"5 L Z+100 R0 F MAX M6", 4, 0, 0},       // the X of MAX comes first: no value after it
      {"5 L Z+2 R0 FMAX X+5", 4, 0, 0},         // as here, where the X+5 comes too late
      {"5 L X+1 F MAX", 1, 0, 0},
      {"5 L Y+3 ; X+7 edge", 3, 0, 0},          // the comment's X is taken
      {"1 BLK FORM 0.1 Z X+0 Y+0 Z-20", 3, 0, 0},  // the lone Z first
      {"2 BLK FORM 0.2 X+100 Y+80 Z+0", 7, 0, 0},
      {"3 CC X+50 Y+40", 3, 0, 0},
      {"3 CC IX+10 IY+0", 3, 3, 0},
      {"4 CYCL DEF 7.1 X+20", 1, 0, 0},
      {"4 CYCL DEF 7.2 Y+10", 0, 0, 0},        // the Y of CYCL
      {"4 CYCL DEF 8.1 X Y", 0, 0, 0},
      {"6 TOOL CALL 1 Z S2000", 0, 0, 0},
      {"7 C X+70 Y+40 DR+ R0 F200", 3, 0, 0},
      {"8 LP PR+30 PA+45 RL", 0, 0, 0},
      {"9 ; X-5 at the vice", 1, 0, 0},
      {"9 L X- Y+. R0", 3, 0, 3},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.line);
    const BlockReading r = readBlock(c.line, scanLine(c.line));
    EXPECT_EQ(r.axesTaken, c.taken);
    EXPECT_EQ(r.axesIncremental, c.incremental);
    EXPECT_EQ(r.axesWithoutNumber, c.withoutNumber);
    SplitJob job;
    captureAxisWords(job, c.line);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(job.axisTextDue[axis], (c.taken >> axis & 1) != 0) << "axis " << axis;
    }
  }
  // At every offset in the eight-byte pieces the reading passes over, and
  // for random lines of axis words, signs, letters and blanks.
  std::mt19937 random(4711);
  const std::string alphabet = "XYZIQ+-.5 MAXRF;";
  const char* const kinds[] = {"L ", "C ", "LP ", "CC ", "CYCL DEF 7.1 ", "BLK FORM 0.2 ", "; ", "TOOL CALL 1 "};
  for (int round = 0; round < 3000; ++round) {
    std::string line = std::to_string(round) + " " + kinds[random() % 8];
    for (int n = static_cast<int>(random() % 24); n > 0; --n) line += alphabet[random() % alphabet.size()];
    SCOPED_TRACE(line);
    const BlockReading r = readBlock(line, scanLine(line));
    SplitJob job;
    captureAxisWords(job, line);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(job.axisTextDue[axis], (r.axesTaken >> axis & 1) != 0) << "axis " << axis;
      if (!job.axisTextDue[axis]) continue;
      const std::string run(job.axisRun[axis], job.axisRunLength[axis]);
      EXPECT_EQ(run.find_first_of("0123456789") == std::string::npos, (r.axesWithoutNumber >> axis & 1) != 0);
    }
  }
}

// A later block of a datum shift, mirror image, rotation or scaling undoes
// it when its values are those of no transformation.
TEST(BlockReading, TransformingCyclesAreUndoneByTheirNeutralValues) {
  const struct {
    const char* line;
    bool resets;
  } cases[] = {
      {"4 CYCL DEF 7.1 X+0", true},         {"4 CYCL DEF 7.2 Y-0.000", true},
      {"4 CYCL DEF 7.1 X+20", false},       {"4 CYCL DEF 7.1 IX+0", false},
      {"4 CYCL DEF 7.1 X+Q3", false},       {"4 CYCL DEF 7.1 #5", false},
      {"4 CYCL DEF 8.1", true},             {"4 CYCL DEF 8.1 X Y", false},
      {"4 CYCL DEF 8.1 Z", false},          {"4 CYCL DEF 10.1 ROT+0", true},
      {"4 CYCL DEF 10.1 ROT+45", false},    {"4 CYCL DEF 10.1 ROT+0.001", false},
      {"4 CYCL DEF 11.1 SCL 1", true},      {"4 CYCL DEF 11.1 SCL1.000", true},
      {"4 CYCL DEF 11.1 SCL 0.8", false},   {"4 CYCL DEF 11.1 SCL 10", false},
      {"4 CYCL DEF 11.0 SCALING", false},   // the first block carries no values
      {"4 CYCL DEF 1.1 SET UP +0", false},  // no transforming cycle
  };
  for (const auto& c : cases) EXPECT_EQ(readBlock(c.line).resetsTransform, c.resets) << c.line;
}

TEST(BlockReading, ProgramNumberDigitsOfBeginAndEnd) {
  const BlockReading begin = readBlock("0 BEGIN PGM 12345678 MM");
  EXPECT_EQ(begin.programDigits, 8);
  EXPECT_EQ(std::string(begin.programNumber, 8), "12345678");
  EXPECT_EQ(readBlock("303 END PGM 4711 MM").programDigits, 4);
  const BlockReading longer = readBlock("0 BEGIN PGM 12345678901234567890 MM");
  EXPECT_EQ(longer.programDigits, 20);
  EXPECT_EQ(std::string(longer.programNumber, kKeptProgramDigits), "1234567890123456");
  EXPECT_EQ(readBlock("31 CALL PGM 1234").programDigits, 0);
}

}  // namespace

namespace {

TEST(BlockReading, ToolCallNamesItsToolAndSpeed) {
  const struct {
    const char* line;
    int tool;
    const char* speed;
  } cases[] = {
      {"6 TOOL CALL 1 Z S2400", 1, "S2400"},
      {"6 TOOL CALL 12 Z S800.5 DR+0.1", 12, "S800.5"},
      {"6 TOOL CALL 0 Z", 0, ""},
      {"6 TOOL CALL 3 Z SQ4", 3, "SQ4"},
      {"6 TOOL CALL Z S100", -1, "S100"},
  };
  for (const auto& c : cases) {
    const BlockReading r = readBlock(c.line);
    EXPECT_EQ(r.kind, BlockKind::kToolCall) << c.line;
    EXPECT_EQ(r.toolNumber, c.tool) << c.line;
    EXPECT_EQ(std::string(r.toolSpeed, r.toolSpeedLength), c.speed) << c.line;
  }
  EXPECT_EQ(readBlock("6 TOOL CALL 3 Z SQ4").readCount, 1);
}

}  // namespace
