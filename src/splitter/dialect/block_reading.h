// What one block of the control's plain-language dialect says: its kind,
// the radius-compensation word, the direction of an arc, a rapid feed, the
// M words, the Q parameters it sets and reads, the cycle, label or FN
// function it names, the X, Y and Z words the copy's axis capture takes
// from it, and the program number of BEGIN PGM. Read from one source line as it stands, its leading
// block number included; the words' meanings are one table of rules
// (readingRules), each row with the manual it comes from. A block whose
// meaning is not sure is read as such (`unsure` says why), so that a
// caller warns instead of guessing.
#ifndef TNCSPLIT_SPLITTER_DIALECT_BLOCK_READING_H_
#define TNCSPLIT_SPLITTER_DIALECT_BLOCK_READING_H_

#include <cstddef>
#include <string_view>

#include "splitter/job/line_scan.h"

enum class BlockKind : unsigned char {
  kOther,            // a block of none of the kinds below (an M block, a comment)
  kLine,             // L: straight line
  kPolarLine,        // LP: straight line in polar co-ordinates about the pole
  kCircle,           // C: arc (or full circle) about the circle centre
  kCircleCentre,     // CC: circle centre and pole; no motion
  kRadiusArc,        // CR: arc given by its radius
  kTangentArc,       // CT: arc tangent to the element before it
  kPolarArc,         // CP: arc in polar co-ordinates about the pole
  kRounding,         // RND: corner rounding between two elements
  kChamfer,          // CHF: chamfer between two elements
  kCycleDefinition,  // CYCL DEF n.k: one block of a cycle's definition
  kCycleCall,        // CYCL CALL
  kLabel,            // LBL n (LBL 0 ends a subprogram)
  kLabelCall,        // CALL LBL n [REP m/m]
  kProgramCall,      // CALL PGM
  kParameter,        // FN k: a Q-parameter function
  kToolDefinition,   // TOOL DEF
  kToolCall,         // TOOL CALL
  kBeginProgram,     // BEGIN PGM
  kEndProgram,       // END PGM
  kBlankForm,        // BLK FORM
  kStop,             // STOP
};

// The radius-compensation word of a motion block.
enum class RadiusWord : unsigned char {
  kNone,     // no R word
  kLeft,     // RL
  kRight,    // RR
  kOff,      // R0
  kLonger,   // R+: this paraxial move lengthened by the radius
  kShorter,  // R-: shortened
  kBare,     // R alone: the field left empty, compensation as before
};

// The direction of an arc: DR+ counterclockwise, DR- clockwise.
enum class Turn : unsigned char { kNone, kPlus, kMinus };

// The spindle as an M word leaves it.
enum class Spindle : unsigned char { kAsBefore, kClockwise, kCounterclockwise, kOff };

// What a cycle's definition does.
enum class CycleSort : unsigned char {
  kUnknown,    // a cycle number the table does not have
  kMachining,  // nothing until called (CYCL CALL, M99)
  kTransform,  // datum shift, mirror image, rotation, scaling: at once, until reset
  kAtOnce,     // runs where it is defined (dwell) and carries nothing on
};

// The values of a transforming cycle's later blocks (n.1, n.2 ...) that
// undo it.
enum class CycleReset : unsigned char {
  kNone,        // not a transforming cycle
  kZeroValues,  // every value 0: datum shift X+0 Y+0, rotation ROT+0
  kNoAxis,      // no axis named: mirror image
  kUnitValues,  // every value 1: scaling SCL 1
};

// How far the M words, Q parameters and labels of one block are kept.
constexpr int kMostMWords = 4;
constexpr int kMostReadParameters = 8;
constexpr int kHighestParameter = 1999;
// Digits of a BEGIN PGM or END PGM program number kept as text.
constexpr int kKeptProgramDigits = 16;
// Bytes of a TOOL CALL's S word kept.
constexpr int kKeptSpeedText = 12;

struct BlockReading {
  BlockKind kind = BlockKind::kOther;
  RadiusWord radius = RadiusWord::kNone;
  Turn turn = Turn::kNone;
  bool rapid = false;  // F MAX (or FMAX)
  // CYCL DEF n.k: the cycle number n and the block k of its definition.
  int cycle = -1;
  int cycleBlock = -1;
  // LBL n, CALL LBL n, and the target of an FN 9 to 12 jump (GOTO LBL n).
  int label = -1;
  bool repeat = false;  // CALL LBL n REP
  int function = -1;    // FN k: k
  int parameterSet = -1;  // the Q parameter an FN block sets
  unsigned char readCount = 0;
  short parametersRead[kMostReadParameters] = {};
  unsigned char mCount = 0;
  short mWords[kMostMWords] = {};
  // Read with the line's scan only: the first X, Y and Z of the line, as
  // the copy's axis capture takes them (bit 0 X, bit 1 Y, bit 2 Z): those
  // followed by a value (the capture takes its text), and of those the
  // incremental ones (IX+10) and those whose text holds no digit (X+Q1
  // gives "+").
  unsigned char axesTaken = 0;
  unsigned char axesIncremental = 0;
  unsigned char axesWithoutNumber = 0;
  // A later block (n.1 ...) of a datum shift, mirror image, rotation or
  // scaling whose values undo the cycle.
  bool resetsTransform = false;
  // BEGIN PGM and END PGM: the digits of the program number (as many as
  // there are; the first kKeptProgramDigits kept).
  int programDigits = 0;
  char programNumber[kKeptProgramDigits] = {};
  // TOOL CALL: the tool's number (-1 for none) and its S word (the
  // spindle speed) as written, "S2400" (the first kKeptSpeedText bytes).
  int toolNumber = -1;
  unsigned char toolSpeedLength = 0;
  char toolSpeed[kKeptSpeedText] = {};
  // Why the block's meaning is not sure; null when it is.
  const char* unsure = nullptr;
};

BlockReading readBlock(std::string_view line);

// The same with the axis words, from the line's scan (the one the copy's
// capture takes them by: the first of each letter, wherever it stands, the
// X of F MAX too). The block is read in full only where the scan's marks
// hold a byte the reading's rules need (kMarksRead beside the rules); the
// usual line, a plain L move, only for its radius word.
BlockReading readBlock(std::string_view line, const LineScan& scan);

// What a word means: one row of the reading's rules.
enum class RuleRole : unsigned char {
  kBlock,   // the leading words of a block give its kind
  kRadius,  // a radius-compensation word of a motion block
  kTurn,    // DR+ or DR- of an arc
  kRapid,   // the rapid feed of a motion block
  kMWord,   // an M word (number) and what it does
  kCycle,   // a cycle number and what its definition does
};

struct ReadingRule {
  RuleRole role;
  std::string_view words;  // as the block has them; "" for a numbered row
  int number;         // the M or cycle number; -1 for a worded row
  BlockKind kind;     // kBlock: the kind
  bool motion;        // kBlock: carries radius word, DR and feed
  RadiusWord radius;  // kRadius
  Turn turn;          // kTurn
  Spindle spindle;    // kMWord
  bool callsCycle;    // kMWord: calls the cycle defined last, in this block
  bool endsProgram;   // kMWord: the main program ends here
  CycleSort cycle;    // kCycle
  CycleReset reset;   // kCycle: the values that undo a transforming cycle
  const char* unsure; // the row's meaning is not sure: why; else null
};

// The rules, in the order they are tried.
const ReadingRule* readingRules(std::size_t& count);

// The row of an M word or a cycle number; null when the table has none.
const ReadingRule* mWordRule(int number);
const ReadingRule* cycleRule(int number);

// The kind's leading words as the table has them ("CYCL DEF"), "" for kOther.
std::string_view blockKindWords(BlockKind kind);

#endif  // TNCSPLIT_SPLITTER_DIALECT_BLOCK_READING_H_
