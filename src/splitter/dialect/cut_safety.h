// Cuts that do not break the program. A continuation part opens with a move
// back to the last X/Y and Z without radius compensation, the spindle on
// clockwise, and nothing else of the state the source had built up: a cut
// inside a compensated contour, between a circle centre and its arc, inside
// a cycle's definition or between it and its call, inside a subprogram or a
// repeated section, with the spindle turning counterclockwise, between a
// Q parameter's setting and its reading, while a datum shift, mirror image,
// rotation or scaling is in force, before the first tool call, between a
// jump and the label after it, or where the last X, Y or Z word is no place
// the tool had (incremental, a Q parameter, a blank form's) breaks the
// program. Some faults no cut mends: a program number longer than the part
// files keep, and last two lines that are not the end blocks the final
// block stands for. CutWatch reads
// the lines as they pass (block_reading) and keeps which cuts would break
// it and why; the cuts a run makes are judged by it, the warnings after the
// run come from it, and --safe-cuts plans its cuts from it. Nothing here
// changes what is written.
#ifndef TNCSPLIT_SPLITTER_DIALECT_CUT_SAFETY_H_
#define TNCSPLIT_SPLITTER_DIALECT_CUT_SAFETY_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "splitter/dialect/block_reading.h"
#include "splitter/job/job_steps.h"
#include "splitter/job/split_job.h"

// Why a cut right before a line breaks the program.
enum class CutHazard : unsigned char {
  kNone,
  kCompensation,       // RL or RR in force
  kContourCorner,      // RND, CHF or CT and the element on the other side
  kCircleCentre,       // a CC before the cut, used by C, CP or LP after it
  kCycleDefinition,    // between the blocks of one CYCL DEF
  kCycleCall,          // between a machining cycle's definition and its call
  kSubprogram,         // inside LBL n ... LBL 0
  kSectionRepeat,      // between LBL n and the CALL LBL n REP or FN jump back to it
  kCounterclockwise,   // M4 in force (the opening block turns the spindle with M3)
  kParameter,          // a Q parameter set before the cut and read after it
  kTransform,          // a datum shift, mirror image, rotation or scaling in force
  kBeforeToolCall,     // before the first TOOL CALL
  kForwardJump,        // between an FN jump and the label after it
  kOffPlace,           // the opening block would go back to a place the tool never had
};

// Why the X, Y or Z the opening block goes back to is no place the tool
// had: the capture took it from an incremental word, from a word without
// a number, or from a block that does not move the tool.
enum class OffPlace : unsigned char {
  kIncremental = 1,
  kNoNumber,
  kBlankForm,
  kCircleCentre,
  kCycleDefinition,
  kNotAMove,
};

struct CutReason {
  CutHazard hazard = CutHazard::kNone;
  std::uint32_t since = 0;  // the source line where the state began
  std::uint32_t until = 0;  // the line after the cut that needs it; 0 for a state in force
  // The Q number, label, cycle; RL 0 / RR 1; RND 0 / CHF 1 / CT 2; for an
  // X, Y, Z off place: the axis times 8 plus the OffPlace.
  int detail = -1;
};

// A state set on one line and marked as needed up to another.
struct StateSet {
  std::uint32_t line = 0;      // 0: none
  std::uint32_t markedTo = 0;  // cuts up to here are marked unsafe for it
  int detail = -1;
  std::uint32_t callsMarkedTo = 0;  // the same for the calls of subprograms that use it
};

// What the calls of a subprogram found of one state set by the caller,
// kept until the subprogram is read: the setting (and its detail) and the
// last call under it.
struct PendingNeed {
  int state = 0;  // the centre 0, the cycle 1, Q n 2 + n
  std::uint32_t set = 0;
  std::uint32_t lastCall = 0;
  int detail = -1;
};

// The first call of a label after the cuts from firstCut on (an index into
// CutWatch::cuts) up to the next record's.
struct CallAfterCuts {
  std::size_t firstCut = 0;
  std::uint32_t call = 0;
};

// What a subprogram uses of its caller's state: the circle centre, the
// cycle, Q parameters set before the subprogram.
struct BodyUses {
  bool centre = false;
  bool cycle = false;
  std::vector<short> parameters;
};

// One label: where it is defined, its calls, and the calls that cannot
// reach it.
struct LabelUse {
  std::uint32_t line = 0;  // LBL n; 0 while not met
  int part = 0;
  // Calls before the label: the first, and the parts of the last ones.
  std::uint32_t firstEarlyCall = 0;
  int firstEarlyPart = 0;
  int lastEarlyPart = 0;
  std::uint32_t earlyCalls = 0;
  std::uint32_t earlyCallsInLastPart = 0;
  // Calls from another part file than the label's.
  std::uint32_t firstElsewhere = 0;
  int firstElsewherePart = 0;
  std::uint32_t elsewhere = 0;
  // As a subprogram, called from the main program: the last call, the
  // first call after each cut, what the calls found of each state the
  // subprogram is not known to use (by setting, not by call), and what it
  // uses.
  std::uint32_t lastCall = 0;
  std::size_t cutsSeen = 0;
  std::vector<CallAfterCuts> callsAfterCuts;
  std::vector<PendingNeed> pending;
  BodyUses uses;
  // The first FN jump to the label before it is defined.
  std::uint32_t forwardJump = 0;
};

// One of the source's two last lines (the final block stands for them)
// that is no end block.
struct LeftOutLine {
  std::uint32_t line = 0;
  std::string what;  // its kind's words ("LBL 0"), "" for none
};

// A block the reading is not sure of: the first line it met, and how many.
struct UnsureNote {
  const char* why = nullptr;
  std::uint32_t line = 0;
  std::uint32_t count = 0;
};

struct CutWatch {
  std::uint32_t lines = 0;  // source lines seen
  // The state after the last line seen.
  std::uint32_t compensatedSince = 0;  // RL or RR from here on; 0 when off
  int compensationSide = -1;           // 0 RL, 1 RR
  BlockKind lastKind = BlockKind::kOther;
  StateSet centre;          // the last CC
  StateSet cycle;           // the last machining cycle's CYCL DEF n.0 (detail n)
  int definingCycle = -1;   // a definition whose next block may follow: n
  std::uint32_t definingSince = 0;
  std::uint32_t counterclockwiseSince = 0;
  bool mainEnded = false;       // M2 or M30 met: subprograms follow
  std::uint32_t bodySince = 0;  // the LBL that opens the subprogram being read
  int bodyLabel = -1;
  // Datum shift, mirror image, rotation, scaling (cycles 7, 8, 10, 11):
  // the definition that put each in force, 0 while it is not.
  std::uint32_t transformSince[4] = {};
  // The transforming definition being read: its cycle (-1: none), its
  // first line, its value blocks and whether one of them keeps it on.
  int transformDefining = -1;
  std::uint32_t transformDefinedOn = 0;
  int transformValues = 0;
  bool transformKept = false;
  bool toolCalled = false;  // a TOOL CALL met
  // The tool the last TOOL CALL put in the spindle, its number and S word
  // ("3 S2400"; "" before any), and the one in it at each cut made.
  std::string tool;
  std::vector<std::string> toolAtCuts;
  bool moved = false;       // a motion block met
  // For X, Y and Z: the line whose word the capture took last when that
  // word is no place the tool had (0 when it is one), and why.
  std::uint32_t offPlaceSince[3] = {};
  OffPlace offPlaceWhy[3] = {};
  // Source line 1's BEGIN PGM number when it has more digits than the
  // part files keep (programDigits 0 when it has not).
  int programDigits = 0;
  std::string programNumber;
  // The last two lines, as told: how many, and those that are no end block.
  std::uint32_t leftOutSeen = 0;
  std::vector<LeftOutLine> leftOut;
  std::vector<StateSet> parameters;  // by Q number, once one is set
  std::map<int, LabelUse> labels;
  std::vector<UnsureNote> unsure;
  // Bit k: a cut right before source line k breaks the program.
  std::vector<std::uint64_t> unsafe;
  // The cuts made so far (the first line of each continuation part) and
  // why each breaks the program (kNone: it does not).
  std::vector<std::uint32_t> cuts;
  std::vector<CutReason> reasons;
};

// The next source line: its reading changes the state and marks the cuts
// it makes unsafe.
void watchLine(CutWatch& watch, std::string_view line);

// The same for a line whose block is read already, with its axis words
// (a face reads it by the copy's scan, once for the picture too).
void watchBlock(CutWatch& watch, const BlockReading& reading);

// The next line begins a continuation part.
void watchCut(CutWatch& watch);

// One of the source's last two lines, never copied: the final block stands
// for them (after the copied lines, in order).
void watchLeftOut(CutWatch& watch, std::string_view line);

// Whether a cut right before source line k keeps the program whole, as far
// as the lines seen tell.
bool cutIsSafe(const CutWatch& watch, std::uint32_t line);

// Cuts planned from the watch of a whole source: each where the line limit
// would cut, or the latest line before it where a cut is safe.
struct CutPlan {
  std::vector<std::uint32_t> cuts;  // the first line of each continuation part
  bool found = true;
  std::uint32_t stretchFirst = 0;   // not found: no safe cut before any of
  std::uint32_t stretchLast = 0;    // these lines
  bool tooManyParts = false;        // not found: more than 999 part files
  long smallestAnswer = 0;          // not found: the smallest answer that is
};

// The plan for a line limit (stored, as storeLineLimit leaves it) and a
// source of sourceLineCount lines whose copied lines the watch has seen.
CutPlan planCuts(const CutWatch& watch, StoredNumber lineLimit, StoredNumber sourceLineCount);

// The smallest answer to the line-limit question whose plan is found.
long smallestSafeAnswer(const CutWatch& watch, StoredNumber sourceLineCount);

// --safe-cuts: reads the source's copied lines once (the face told before
// each) and returns the cuts planned, for the copy's plannedCuts. A plan
// that is not found ends the run before any part file with RunError 58,
// its words in `words` (which must outlive the report).
std::vector<std::uint32_t> planSafeCuts(const SplitJob& job, JobFace& face, std::string& words);

// The words of the warning for each cut made, in the order made (the
// first line of a continuation part each, as watch.cuts holds them):
// "TNC_____.3-- starts inside ...; --safe-cuts would cut before line ...",
// empty for a cut that keeps the program whole. In English whatever the
// user's language: they go into the picture, a file the same in every
// language.
// The parts are named from job.partNumber, the run's last part; a
// restarted run (its first cut the restart's) names no --safe-cuts line.
std::vector<std::string> unsafeCutWords(const CutWatch& watch, const SplitJob& job, bool restarted = false);

// Why the cut made m-th (from 0) breaks the program, as the warning says it
// after "starts" ("inside a radius-compensated contour (RL since source
// line 8)"); "" for a cut that keeps it whole.
std::string cutHazardWords(const CutWatch& watch, std::size_t m);

// The warnings after a run, one line each: every cut made that breaks the
// program (with where --safe-cuts would cut), every label called from
// another part file than its own (once per label), a program number the
// part files cannot keep, each of the last two lines that is no end block,
// and every kind of block the reading was not sure of. Empty when there is
// nothing to say.
std::string cutWarnings(const CutWatch& watch, const SplitJob& job, bool restarted = false);

#endif  // TNCSPLIT_SPLITTER_DIALECT_CUT_SAFETY_H_
