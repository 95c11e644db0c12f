#include "splitter/dialect/cut_safety.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using H = CutHazard;

// What a cut right before each line is, as one letter: '.' safe, C
// compensation, K contour corner, O circle centre, D inside a cycle
// definition, L between a cycle and its call, S subprogram, R repeated
// section, W counterclockwise, Q parameter, X transform, T before the first
// tool call, J between a jump and its label, P a move back to a place the
// tool never had.
char letterOf(CutHazard hazard) {
  switch (hazard) {
    case H::kNone: return '.';
    case H::kCompensation: return 'C';
    case H::kContourCorner: return 'K';
    case H::kCircleCentre: return 'O';
    case H::kCycleDefinition: return 'D';
    case H::kCycleCall: return 'L';
    case H::kSubprogram: return 'S';
    case H::kSectionRepeat: return 'R';
    case H::kCounterclockwise: return 'W';
    case H::kParameter: return 'Q';
    case H::kTransform: return 'X';
    case H::kBeforeToolCall: return 'T';
    case H::kForwardJump: return 'J';
    case H::kOffPlace: return 'P';
  }
  return '?';
}

struct Because {
  std::uint32_t line;  // the cut right before this line
  CutHazard hazard;
  std::uint32_t since;
  std::uint32_t until;
};

struct ProgramCase {
  const char* name;
  std::vector<const char*> lines;
  // One letter for every line from the second on.
  const char* verdicts;
  std::vector<Because> reasons;
};

// A cut before every line from the second on: what each cut is told.
CutWatch cutEverywhere(const std::vector<const char*>& lines) {
  CutWatch watch;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) watchCut(watch);
    watchLine(watch, lines[i]);
  }
  return watch;
}

class CutEveryLine : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(CutEveryLine, EachCutIsToldWhatItBreaks) {
  const ProgramCase& c = GetParam();
  ASSERT_EQ(std::string(c.verdicts).size(), c.lines.size() - 1);
  const CutWatch watch = cutEverywhere(c.lines);
  std::string told;
  for (const CutReason& reason : watch.reasons) told += letterOf(reason.hazard);
  EXPECT_EQ(told, c.verdicts);
  for (const Because& b : c.reasons) {
    const CutReason& r = watch.reasons[b.line - 2];
    EXPECT_EQ(r.hazard, b.hazard) << "line " << b.line;
    EXPECT_EQ(r.since, b.since) << "line " << b.line;
    EXPECT_EQ(r.until, b.until) << "line " << b.line;
  }
  // The same lines without a cut mark the same lines unsafe.
  CutWatch uncut;
  for (const char* line : c.lines) watchLine(uncut, line);
  std::string marked;
  for (std::uint32_t k = 2; k <= c.lines.size(); ++k) marked += cutIsSafe(uncut, k) ? '.' : 'x';
  std::string expected = c.verdicts;
  for (char& v : expected) v = v == '.' ? '.' : 'x';
  EXPECT_EQ(marked, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CutEveryLine,
    ::testing::Values(
        ProgramCase{"CompensatedContour",
                    {"0 BEGIN PGM 1 MM", "1 TOOL CALL 1 Z S2000", "2 L X-10 Y-10 R0 F MAX M3",
                     "3 L Z-5 R0 F100", "4 L X+0 Y+0 RL F200", "5 L X+50", "6 L Y+50", "7 RND R5",
                     "8 L X+0", "9 L Y+0", "10 L X-10 Y-10 R0", "11 L Z+100 R0 F MAX"},
                    "T...CCCCCC.",
                    {{6, H::kCompensation, 5, 0}, {11, H::kCompensation, 5, 0}}},
        ProgramCase{"RightThenLeftIsOneContour",
                    {"0 BEGIN PGM 1 MM", "1 L X+0 Y+0 RR F200", "2 L X+10 RL", "3 L Y+10 R+",
                     "4 L X+20 R0"},
                    ".CC.",
                    {{3, H::kCompensation, 2, 0}, {4, H::kCompensation, 2, 0}}},
        ProgramCase{"Corners",
                    {"0 BEGIN PGM 2 MM", "1 L X+0 Y+0 R0 F MAX", "2 L X+50 R0 F200", "3 CHF 5",
                     "4 L Y+50", "5 CT X+60 Y+60", "6 L X+80", "7 L Z+100 R0 F MAX"},
                    "..KKK..",
                    {{4, H::kContourCorner, 4, 0}, {5, H::kContourCorner, 4, 0}, {6, H::kContourCorner, 6, 0}}},
        ProgramCase{"CircleCentre",
                    {"0 BEGIN PGM 3 MM", "1 L X+20 Y+0 R0 F MAX", "2 CC X+20 Y+20", "3 L Z-5 R0 F100",
                     "4 C X+20 Y+40 DR+ R0", "5 C X+20 Y+0 DR+", "6 L X+0 R0", "7 CC X+0 Y+0",
                     "8 LP PR+10 PA+0", "9 L Z+100 R0 F MAX"},
                    "..OOO..OP",
                    {{4, H::kCircleCentre, 3, 5}, {6, H::kCircleCentre, 3, 6}, {9, H::kCircleCentre, 8, 9}}},
        ProgramCase{"CycleDefinitionAndCalls",
                    {"0 BEGIN PGM 4 MM", "1 TOOL CALL 2 Z S1500", "2 CYCL DEF 1.0 PECKING",
                     "3 CYCL DEF 1.1 SET UP -2", "4 CYCL DEF 1.2 DEPTH -20", "5 CYCL DEF 1.3 PECKG -5",
                     "6 CYCL DEF 1.4 DWELL 0", "7 CYCL DEF 1.5 F100", "8 L X+10 Y+10 R0 F MAX M3",
                     "9 L Z+2 R0 F MAX M99", "10 L X+30 R0 F MAX M99", "11 CYCL DEF 9.0 DWELL TIME",
                     "12 CYCL DEF 9.1 DWELL 1.5", "13 L X+50 R0 F MAX", "14 CYCL CALL",
                     "15 L Z+100 R0 F MAX"},
                    "T.DDDDDLLLLDLL.",
                    {{4, H::kCycleDefinition, 3, 0}, {9, H::kCycleCall, 3, 10}, {11, H::kCycleCall, 3, 11},
                     {12, H::kCycleCall, 3, 15}, {13, H::kCycleDefinition, 12, 0}}},
        ProgramCase{"SubprogramAndRepeat",
                    {"0 BEGIN PGM 5 MM", "1 L X+0 Y+0 R0 F MAX M3", "2 LBL 2", "3 L IX+10 R0 F200",
                     "4 CALL LBL 2 REP 3/3", "5 CALL LBL 1", "6 L Z+100 R0 F MAX M30", "7 LBL 1",
                     "8 L X+10 R0", "9 L Y+10 R0", "10 LBL 0"},
                    "..RRPPPSSS",
                    {{4, H::kSectionRepeat, 3, 5}, {9, H::kSubprogram, 8, 11}}},
        // The subprogram's M99s call the cycle its caller defined last, and
        // it reads the caller's Q1: the cuts between those and each call
        // break the program (Q1 up to the second call), not those between
        // the calls and the subprogram.
        ProgramCase{"SubprogramUsesItsCallersState",
                    {"0 BEGIN PGM 10 MM", "1 TOOL CALL 3 Z S3000", "2 CYCL DEF 1.0 PECKING",
                     "3 CYCL DEF 1.1 SET UP -2", "4 FN 0: Q1 = +10", "5 L Z+2 R0 F MAX M3", "6 CALL LBL 1",
                     "7 CYCL DEF 2.0 TAPPING", "8 CYCL DEF 2.1 SET UP -3", "9 CALL LBL 1",
                     "10 L Z+100 R0 F MAX M30", "11 LBL 1", "12 L X+Q1 Y+10 R0 F MAX M99",
                     "13 L X+20 R0 F MAX M99", "14 LBL 0"},
                    "T.DLLLQDL..SSS",
                    {{4, H::kCycleDefinition, 3, 0}, {6, H::kCycleCall, 3, 7}, {7, H::kCycleCall, 3, 7},
                     {8, H::kParameter, 5, 10}, {10, H::kCycleCall, 8, 10}, {15, H::kSubprogram, 12, 15}}},
        // Inside a subprogram after the main program's end, that is what
        // a cut is told first, whatever else its lines hold; without its
        // LBL 0 (one of the source's last two lines, not copied) the
        // subprogram runs on from its label.
        ProgramCase{"InsideASubprogramComesFirst",
                    {"0 BEGIN PGM 11 MM", "1 FN 0: Q4 = +3", "2 CALL LBL 1", "3 L Z+100 R0 F MAX M30", "4 LBL 1",
                     "5 FN 0: Q5 = +Q4", "6 L X+Q5 R0", "7 LBL 0", "8 LBL 2", "9 L X+Q4 R0"},
                    ".Q..SSSPS",
                    {{6, H::kSubprogram, 5, 8}, {8, H::kSubprogram, 5, 8}, {10, H::kSubprogram, 9, 0}}},
        // A part whose first block stops the spindle (M5) or turns it
        // clockwise (M3) has nothing cut the wrong way.
        ProgramCase{"Counterclockwise",
                    {"0 BEGIN PGM 6 MM", "1 L X+0 Y+0 R0 F MAX M4", "2 L Z-5 R0 F100", "3 L X+50 R0 F200",
                     "4 L Z+100 R0 F MAX M5", "5 L X+0 R0 F MAX M14", "6 L Z+2 R0 F MAX M3",
                     "7 L Z+100 R0 F MAX"},
                    ".WW....",
                    {{3, H::kCounterclockwise, 2, 0}, {4, H::kCounterclockwise, 2, 0}}},
        ProgramCase{"Parameters",
                    {"0 BEGIN PGM 7 MM", "1 FN 0: Q1 = +10", "2 FN 0: Q2 = +5", "3 L X+Q1 Y+0 R0 F MAX",
                     "4 L Z-5 R0 F100", "5 FN 1: Q2 = +Q2 + +Q1", "6 L Z+Q2 R0 F100", "7 L Z+100 R0 F MAX",
                     "8 FN 9: IF +Q1 EQU +10 GOTO LBL 3", "9 LBL 3", "10 L Z+0 R0"},
                    ".QQQQQQQJP",
                    {{3, H::kParameter, 2, 4}, {5, H::kParameter, 3, 6}, {7, H::kParameter, 6, 7},
                     {9, H::kParameter, 2, 9}}},
        ProgramCase{"JumpBackIsALoop",
                    {"0 BEGIN PGM 8 MM", "1 LBL 4", "2 L IX+1 R0 F100", "3 FN 12: IF +0 LT +1 GOTO LBL 4",
                     "4 L Z+100 R0 F MAX"},
                    ".RRP",
                    {{3, H::kSectionRepeat, 2, 4}}},
        // Each transforming cycle holds from its definition until one
        // whose values undo it; a cut between them leaves the part after
        // it untransformed.
        ProgramCase{"TransformsInForce",
                    {"0 BEGIN PGM 12 MM", "1 L X+0 Y+0 R0 F MAX M3", "2 CYCL DEF 7.0 DATUM SHIFT",
                     "3 CYCL DEF 7.1 X+20", "4 CYCL DEF 7.2 Y+10", "5 L X+5 Y+5 R0 F MAX",
                     "6 CYCL DEF 10.0 ROTATION", "7 CYCL DEF 10.1 ROT+45", "8 L X+10 R0",
                     "9 CYCL DEF 7.0 DATUM SHIFT", "10 CYCL DEF 7.1 X+0", "11 CYCL DEF 7.2 Y+0", "12 L X+15 R0",
                     "13 CYCL DEF 10.0 ROTATION", "14 CYCL DEF 10.1 ROT+0", "15 L X+20 R0",
                     "16 CYCL DEF 11.0 SCALING", "17 CYCL DEF 11.1 SCL 0.8", "18 L X+25 R0",
                     "19 CYCL DEF 11.0 SCALING", "20 CYCL DEF 11.1 SCL 1", "21 CYCL DEF 8.0 MIRROR IMAGE",
                     "22 CYCL DEF 8.1 X", "23 L X+30 R0", "24 CYCL DEF 8.0 MIRROR IMAGE", "25 CYCL DEF 8.1",
                     "26 L X+35 R0"},
                    "..DDXXDXXDDXXD..DXXD.DXXD.",
                    {{6, H::kTransform, 3, 0}, {10, H::kTransform, 3, 0}, {13, H::kTransform, 7, 0},
                     {19, H::kTransform, 17, 0}, {24, H::kTransform, 22, 0}}},
        // Where the opening block would go back to: the X, Y, Z the
        // capture took last, when it is no place the tool had; the blank
        // form's only until the first move. Before the first tool call
        // every cut breaks the program.
        ProgramCase{"PlaceTheToolNeverHad",
                    {"0 BEGIN PGM 13 MM", "1 BLK FORM 0.1 Z X+0 Y+0 Z-20", "2 BLK FORM 0.2 X+100 Y+80 Z+0",
                     "3 TOOL CALL 1 Z S2000", "4 L Z+100 R0 F MAX M3", "5 L X+10 Y+10 R0 F MAX",
                     "6 L IX+20 R0 F200", "7 L Y+20 R0", "8 L X+40 R0", "9 FN 0: Q1 = +50", "10 L X+Q1 R0",
                     "11 L X+60 Y+30 R0", "12 CC X+70 Y+30", "13 L X+80 Y+30 R0", "14 L IZ-2 R0 F100",
                     "15 L Z-5 R0"},
                    "TTTP..PP.QP.P.P",
                    {{2, H::kBeforeToolCall, 4, 4}, {4, H::kBeforeToolCall, 4, 4}, {5, H::kOffPlace, 3, 0},
                     {8, H::kOffPlace, 7, 0}, {9, H::kOffPlace, 7, 0}, {11, H::kParameter, 10, 11},
                     {12, H::kOffPlace, 11, 0}, {14, H::kOffPlace, 13, 0}, {16, H::kOffPlace, 15, 0}}},
        // A jump forward needs its label in its own part, as a jump back
        // does; the cut right before the jump or right after the label
        // keeps them together.
        ProgramCase{"ForwardJump",
                    {"0 BEGIN PGM 14 MM", "1 L X+0 Y+0 Z+0 R0 F MAX", "2 FN 9: IF +0 EQU +0 GOTO LBL 6",
                     "3 L X+10 R0", "4 L X+20 R0", "5 LBL 6", "6 L X+30 R0"},
                    "..JJJ.",
                    {{4, H::kForwardJump, 3, 6}, {6, H::kForwardJump, 3, 6}}},
        ProgramCase{"FirstReasonInTableOrder",
                    {"0 BEGIN PGM 9 MM", "1 CC X+0 Y+0", "2 L X+10 Y+0 RL F100 M4", "3 C X+0 Y+10 DR+",
                     "4 L X+0 Y+0 R0 M5"},
                    ".OCC",
                    {{3, H::kCircleCentre, 2, 4}, {4, H::kCompensation, 3, 0}, {5, H::kCompensation, 3, 0}}}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

std::string warningsAfterCuts(const std::vector<const char*>& lines, const std::vector<std::uint32_t>& cuts,
                              StoredNumber lineLimit) {
  CutWatch watch;
  SplitJob job;
  job.lineLimit = lineLimit;
  job.sourceLineCount = static_cast<StoredNumber>(lines.size() + 2);
  std::size_t next = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (next < cuts.size() && cuts[next] == i + 1) {
      watchCut(watch);
      ++next;
    }
    watchLine(watch, lines[i]);
  }
  job.partNumber = static_cast<StoredNumber>(cuts.size() + 1);  // as the run leaves it
  return cutWarnings(watch, job);
}

// The words of each new kind of warning: a cut before line 6 (or none),
// the lines after `lines` told as the last two, never copied.
TEST(CutWarnings, WhatEachNewKindSays) {
  const struct {
    const char* name;
    std::vector<const char*> lines;
    std::vector<std::uint32_t> cuts;
    std::vector<const char*> leftOut;
    const char* words;
  } cases[] = {
      {"datum shift",
       {"0 BEGIN PGM 1 MM", "1 L X+0 Y+0 Z+0 R0 F MAX", "2 CYCL DEF 7.0 DATUM SHIFT", "3 CYCL DEF 7.1 X+20",
        "4 L X+5 R0", "5 L X+6 R0", "6 CYCL DEF 7.0 DATUM SHIFT", "7 CYCL DEF 7.1 X+0", "8 L X+7 R0"},
       {6},
       {},
       "tncsplit: TNC_____.2-- starts with a datum shift in force (CYCL DEF 7 since source line 3); the part "
       "runs without it\n"},
      {"incremental",
       {"0 BEGIN PGM 1 MM", "1 L X+0 Y+0 Z+0 R0 F MAX", "2 L IX+10 R0", "3 L IX+10 R0", "4 L Y+5 R0",
        "5 L Y+6 R0", "6 L X+30 R0"},
       {6},
       {},
       "tncsplit: TNC_____.2-- starts with a move back to a place the tool never had (the X of source line 4 "
       "is incremental)\n"},
      {"Q parameter",
       {"0 BEGIN PGM 1 MM", "1 L X+0 Y+0 Z+0 R0 F MAX", "2 FN 0: Q1 = +5", "3 L X+Q1 R0", "4 L Y+5 R0",
        "5 L Y+6 R0", "6 L X+30 R0"},
       {6},
       {},
       "tncsplit: TNC_____.2-- starts with a move back to a place the tool never had (the X of source line 4 "
       "holds no number)\n"},
      {"circle centre",
       {"0 BEGIN PGM 1 MM", "1 L X+0 Y+0 Z+0 R0 F MAX", "2 L X+10 R0", "3 L Y+10 R0", "4 CC X+50 Y+50",
        "5 L Z+5 R0", "6 L X+30 Y+30 R0"},
       {6},
       {},
       "tncsplit: TNC_____.2-- starts with a move back to a place the tool never had (the X of source line 5 "
       "is a circle centre's)\n"},
      {"before the tool call",
       {"0 BEGIN PGM 1 MM", "1 BLK FORM 0.1 Z X+0 Y+0 Z-20", "2 BLK FORM 0.2 X+100 Y+80 Z+0",
        "3 TOOL DEF 1 L+0 R+5", "4 TOOL DEF 2 L+0 R+3", "5 TOOL CALL 1 Z S2000", "6 L Z+100 R0 F MAX M3"},
       {6},
       {},
       "tncsplit: TNC_____.2-- starts before the first tool call (TOOL CALL on source line 6); its opening "
       "block moves and turns the spindle on with no tool called\n"},
      {"jump forward",
       {"0 BEGIN PGM 1 MM", "1 L X+0 Y+0 Z+0 R0 F MAX", "2 FN 9: IF +0 EQU +0 GOTO LBL 6", "3 L X+10 R0",
        "4 L X+20 R0", "5 LBL 6", "6 L X+30 R0"},
       {6},
       {},
       "tncsplit: TNC_____.2-- starts between a jump and its label (GOTO LBL 6 on source line 3, the label on "
       "source line 6)\n"},
      {"eight digits",
       {"0 BEGIN PGM 12345678 MM", "1 L X+0 Y+0 Z+0 R0 F MAX"},
       {},
       {"2 STOP M30", "3 END PGM 12345678 MM"},
       "tncsplit: the program number 12345678 on source line 1 has 8 digits, the part files keep 7: "
       "TNC_____.1-- begins with it and ends with END PGM 1234567, which the control refuses; no cut mends "
       "that\n"},
      {"subprogram end left out",
       {"0 BEGIN PGM 1 MM", "1 CALL LBL 1", "2 L Z+100 R0 F MAX M30", "3 LBL 1", "4 L X+5 R0"},
       {},
       {"5 LBL 0", "6 END PGM 1 MM"},
       "tncsplit: source line 6 (LBL 0) is one of the source's last two lines, which the final block (STOP "
       "M30, END PGM) replaces, but it is no end block: what it does is lost; no cut mends that\n"},
      {"moves left out",
       {"0 BEGIN PGM 1 MM", "1 L X+0 R0 F MAX"},
       {},
       {"2 L X+5 R0", "3 M3"},
       "tncsplit: source line 3 (L) is one of the source's last two lines, which the final block (STOP M30, "
       "END PGM) replaces, but it is no end block: what it does is lost; no cut mends that\n"
       "tncsplit: source line 4 is one of the source's last two lines, which the final block (STOP M30, END "
       "PGM) replaces, but it is no end block: what it does is lost; no cut mends that\n"},
      {"end blocks left out",
       {"0 BEGIN PGM 1 MM", "1 L X+0 R0 F MAX"},
       {},
       {"2 L Z+100 R0 F MAX M2", "3 END PGM 1 MM"},
       ""},
      {"stop and comment left out", {"0 BEGIN PGM 1 MM", "1 L X+0 R0 F MAX"}, {}, {"2 STOP M5", "3 ; end"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CutWatch watch;
    SplitJob job;
    job.lineLimit = 200;
    job.sourceLineCount = static_cast<StoredNumber>(c.lines.size() + 2);
    std::size_t next = 0;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      if (next < c.cuts.size() && c.cuts[next] == i + 1) {
        watchCut(watch);
        ++next;
      }
      watchLine(watch, c.lines[i]);
    }
    for (const char* line : c.leftOut) watchLeftOut(watch, line);
    job.partNumber = static_cast<StoredNumber>(c.cuts.size() + 1);  // as the run leaves it
    EXPECT_EQ(cutWarnings(watch, job), c.words);
  }
}

TEST(CutWarnings, OneLinePerUnsafeCutWithWhereSafeCutsWouldCut) {
  // Lines 2 to 9 of 12 plain moves, then a compensated contour from line
  // 12 to 17 (the RL block and the five after it).
  std::vector<const char*> lines = {"0 BEGIN PGM 1 MM"};
  static const char* const kMoves[] = {"1 L X+0 R0 F100", "2 L X+1 R0", "3 L X+2 R0", "4 L X+3 R0",
                                       "5 L X+4 R0", "6 L X+5 R0", "7 L X+6 R0", "8 L X+7 R0",
                                       "9 L X+8 R0", "10 L X+9 R0", "11 L X+0 Y+0 RL", "12 L X+50",
                                       "13 L Y+50", "14 L X+0", "15 L Y+0", "16 L X-5 R0",
                                       "17 L Z+100 R0 F MAX"};
  lines.insert(lines.end(), std::begin(kMoves), std::end(kMoves));
  // A limit of 10 (stored 5): part 1 holds lines 1 to 6, the parts after it
  // one line each; the count cuts before 7, 8, ..., and inside the contour
  // before 13 to 17.
  const std::vector<std::uint32_t> cuts = {7, 8, 9, 10, 11, 12, 13, 14};
  const std::string text = warningsAfterCuts(lines, cuts, 5);
  // The contour, six lines, fits a continuation part from a limit of 16.
  EXPECT_EQ(text,
            "tncsplit: TNC_____.8-- starts inside a radius-compensated contour (RL since source line 12)\n"
            "tncsplit: TNC_____.9-- starts inside a radius-compensated contour (RL since source line 12)\n"
            "tncsplit: --safe-cuts would end the run: no safe cut before source line 13; a line limit of 16 "
            "or more would do\n");
}

TEST(CutWarnings, SafeCutsPlaceIsNamedWhenItsPlanIsFound) {
  // 40 plain moves with a contour from line 20 to 24; a limit of 25
  // (stored 20) cuts after line 21, inside it.
  std::vector<std::string> text;
  text.push_back("0 BEGIN PGM 1 MM");
  for (int i = 1; i < 40; ++i) {
    std::string line = std::to_string(i) + " L X+" + std::to_string(i);
    if (i == 19) line += " RL";
    if (i == 24) line += " R0";
    text.push_back(line);
  }
  std::vector<const char*> lines;
  for (const std::string& t : text) lines.push_back(t.c_str());
  const std::string warnings = warningsAfterCuts(lines, {22, 37}, 20);
  EXPECT_EQ(warnings,
            "tncsplit: TNC_____.2-- starts inside a radius-compensated contour (RL since source line 20); "
            "--safe-cuts would cut before line 20\n");
}

TEST(CutWarnings, LabelInAnotherPartIsToldOncePerLabel) {
  const std::vector<const char*> lines = {
      "0 BEGIN PGM 5 MM", "1 L X+0 Y+0 R0 F MAX M3", "2 CALL LBL 1", "3 L X+10 R0", "4 CALL LBL 1",
      "5 CALL LBL 7",     "6 L Z+100 R0 F MAX M30", "7 LBL 1",     "8 L X+10 R0", "9 LBL 0",
      "10 LBL 7",         "11 L Y+5 R0",            "12 LBL 0",    "13 CALL LBL 7"};
  // Parts: lines 1-3, 4-7 and 8-14: LBL 1 (line 8) is in part 3, called
  // from parts 1 and 2; LBL 7 (line 11) in part 3 too, called from part 2
  // and from part 3 itself.
  const std::string text = warningsAfterCuts(lines, {4, 8}, 200);
  // The cut before line 8 is safe: the subprogram begins the part.
  EXPECT_EQ(text,
            "tncsplit: LBL 1 on source line 8 is in TNC_____.3-- but is called from source line 3 in "
            "TNC_____.1-- and 1 more call from other part files; no cut mends that\n"
            "tncsplit: LBL 7 on source line 11 is in TNC_____.3-- but is called from source line 6 in "
            "TNC_____.2--; no cut mends that\n");
}

TEST(CutWarnings, UnsureBlocksAreToldOnceEachWhenTheRunCuts) {
  const std::vector<const char*> lines = {"0 BEGIN PGM 1 MM", "1 TCH PROBE 0.0 REF. PLANE Z-", "2 L X+0 R0",
                                          "3 TCH PROBE 0.1 Z+1", "4 M89", "5 L X+1 RL", "6 L Y+1 R",
                                          "7 L X+0 R0"};
  EXPECT_EQ(warningsAfterCuts(lines, {}, 200), "");
  EXPECT_EQ(warningsAfterCuts(lines, {4}, 200),
            "tncsplit: source line 2 (and 1 more): a block this reading does not know; what it carries "
            "across a cut is not checked\n"
            "tncsplit: source line 5: M89 is a modal cycle call on some machines and free on others; what it "
            "carries across a cut is not checked\n"
            "tncsplit: source line 7: a bare R inside an RL/RR contour, read as the compensation going on; "
            "what it carries across a cut is not checked\n");
}

// A long main program that calls its subprogram every ten lines and sets
// the Q1 the subprogram reads every thousand: the watch keeps a record for
// each setting and each cut, not for each call, and once the subprogram is
// read each cut learns the setting it separates from the first call after
// it.
TEST(CutWatch, KeepsOneRecordForEachSettingNotForEachCall) {
  CutWatch watch;
  constexpr std::uint32_t kMainLines = 100000;
  for (std::uint32_t line = 1; line <= kMainLines; ++line) {
    if (line > 1 && line % 500 == 1) watchCut(watch);
    const std::string number = std::to_string(line) + " ";
    watchLine(watch, number + (line % 1000 == 2 ? "FN 0: Q1 = +5" : line % 10 == 5 ? "CALL LBL 1" : "L X+1 R0 F100"));
  }
  const LabelUse& label = watch.labels.at(1);
  EXPECT_LE(label.pending.size(), kMainLines / 1000);
  EXPECT_LE(label.callsAfterCuts.size(), watch.cuts.size());
  for (const char* line : {"L Z+100 R0 F MAX M30", "LBL 1", "L X+Q1 R0", "LBL 0"}) watchLine(watch, line);
  EXPECT_TRUE(label.pending.empty());
  ASSERT_EQ(watch.cuts.size(), 199u);
  // The cut before 501: Q1 set on line 2, called on 505. Before 1001: the
  // calls after it find the Q1 of line 1002, those before it end on 995.
  EXPECT_EQ(watch.cuts[0], 501u);
  EXPECT_EQ(watch.reasons[0].hazard, H::kParameter);
  EXPECT_EQ(watch.reasons[0].since, 2u);
  EXPECT_EQ(watch.reasons[0].until, 505u);
  EXPECT_EQ(watch.reasons[0].detail, 1);
  EXPECT_EQ(watch.reasons[1].hazard, H::kNone);
  EXPECT_EQ(watch.reasons[2].since, 1002u);
  EXPECT_EQ(watch.reasons[2].until, 1505u);
  EXPECT_TRUE(cutIsSafe(watch, 1001));
  EXPECT_TRUE(cutIsSafe(watch, 1002));
  EXPECT_FALSE(cutIsSafe(watch, 1003));
  EXPECT_FALSE(cutIsSafe(watch, 1995));
  EXPECT_TRUE(cutIsSafe(watch, 1996));
}

// At each cut, the tool in the spindle and why the cut breaks the program,
// for the plan's columns.
TEST(CutWatch, ToolInTheSpindleAndHazardAtEachCut) {
  const std::vector<const char*> lines = {"0 BEGIN PGM 1 MM",    "1 L X+0 Y+0 Z+0 R0 F MAX", "2 TOOL CALL 3 Z S2400",
                                          "3 L X+1 R0",          "4 L X+2 RL",               "5 L X+3",
                                          "6 TOOL CALL 0 Z",     "7 L X+4 R0",               "8 TOOL CALL 7 Z S90",
                                          "9 L X+5 R0"};
  CutWatch watch;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 1 || i == 5 || i == 7 || i == 9) watchCut(watch);
    watchLine(watch, lines[i]);
  }
  EXPECT_EQ(watch.toolAtCuts, (std::vector<std::string>{"", "3 S2400", "0", "7 S90"}));
  EXPECT_EQ(cutHazardWords(watch, 0), "before the first tool call (TOOL CALL on source line 3); its opening block "
                                      "moves and turns the spindle on with no tool called");
  EXPECT_EQ(cutHazardWords(watch, 1), "inside a radius-compensated contour (RL since source line 5)");
  EXPECT_EQ(cutHazardWords(watch, 2), cutHazardWords(watch, 1));  // R0 comes with line 8
  EXPECT_EQ(cutHazardWords(watch, 3), "");
  EXPECT_EQ(cutHazardWords(watch, 4), "");  // no such cut
}

}  // namespace
