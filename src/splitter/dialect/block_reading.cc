#include "splitter/dialect/block_reading.h"

#include <algorithm>

#include "splitter/job/axis_words.h"
#include "splitter/job/line_scan.h"
#include "textio/messages.h"
#include "textio/numbers/number_text.h"

namespace {

using K = BlockKind;
using R = RadiusWord;
using S = Spindle;
using Y = CycleSort;

constexpr ReadingRule block(std::string_view words, BlockKind kind, bool motion) {
  return {RuleRole::kBlock, words, -1, kind, motion, R::kNone, Turn::kNone, S::kAsBefore,
          false, false, Y::kUnknown, CycleReset::kNone, nullptr};
}
constexpr ReadingRule radius(std::string_view word, RadiusWord value) {
  return {RuleRole::kRadius, word, -1, K::kOther, false, value, Turn::kNone, S::kAsBefore,
          false, false, Y::kUnknown, CycleReset::kNone, nullptr};
}
constexpr ReadingRule turn(std::string_view word, Turn value) {
  return {RuleRole::kTurn, word, -1, K::kOther, false, R::kNone, value, S::kAsBefore,
          false, false, Y::kUnknown, CycleReset::kNone, nullptr};
}
constexpr ReadingRule rapid(std::string_view words) {
  return {RuleRole::kRapid, words, -1, K::kOther, false, R::kNone, Turn::kNone, S::kAsBefore,
          false, false, Y::kUnknown, CycleReset::kNone, nullptr};
}
constexpr ReadingRule mWord(int number, Spindle spindle, bool callsCycle, bool endsProgram,
                            const char* unsure = nullptr) {
  return {RuleRole::kMWord, "", number, K::kOther, false, R::kNone, Turn::kNone, spindle,
          callsCycle, endsProgram, Y::kUnknown, CycleReset::kNone, unsure};
}
constexpr ReadingRule cycle(int number, CycleSort sort, CycleReset reset = CycleReset::kNone) {
  return {RuleRole::kCycle, "", number, K::kOther, false, R::kNone, Turn::kNone, S::kAsBefore,
          false, false, sort, reset, nullptr};
}

// The manuals named beside the rows (public copies):
//   [155W]  TNC 155 W technical manual, M functions: easymanua.ls/heidenhain/tnc-155-w/manual?p=15
//   [151]   TNC 151/155 A/P operating manual, key list: usermanual.wiki/Document/
//           HeidenhainTNC151APConversationalProgramming.998987266
//   [360]   TNC 360 user's manual, May 1994: scribd.com/doc/140338750 (keys: L CC C CR CT RND,
//           RL RR R+ R-, CYCL DEF/CALL, LBL SET/CALL, PGM CALL, TOOL DEF/CALL)
//   [360I]  TNC 360 ISO programming, M and G functions: manualsdir.com/manuals/797806 page 2
//   [370]   TNC 370 user's manual: easymanua.ls/heidenhain/tnc-370/manual, pages 89 (radius
//           compensation), 113 (circle centre, DR), 165 (subprograms), 195 (pecking)
//   [620]   TNC 620 user's manual, path functions: easymanua.ls/heidenhain/
//           tnc-620-programming-station/manual?p=154
//   [530]   iTNC 530 user's manual, corner rounding: manualsdir.com/manuals/798996 page 232
//   [Z]     listings on zanotowane.pl/150/2777 (CC then C DR- RR) and /154/284 (CYCL DEF 2.0-2.5)
//   [post]  public CAM posts for these controls (a bare R, F MAX, CYCL DEF 1.0-1.5, FN)
constexpr ReadingRule kRules[] = {
    // Blocks, by their leading words; a letter may not follow them ("L" is
    // not "LBL"), a digit may ("FN0:", "CYCL DEF9").
    block("L", K::kLine, true),                    // [360] [370] p.89: L X+.. Y.. RL F.. M
    block("LP", K::kPolarLine, true),              // [360] polar line PR PA about the pole CC
    block("C", K::kCircle, true),                  // [370] p.113, [Z]: C X.. Y.. DR- RR F M
    block("CC", K::kCircleCentre, false),          // [370] p.113: centre, also the pole
    block("CR", K::kRadiusArc, true),              // [360] [620]: CR X.. Y.. R+20 DR-
    block("CT", K::kTangentArc, true),             // [360] [620]: tangent to the element before
    block("CP", K::kPolarArc, true),               // [360] polar arc PA.. DR about the pole
    block("RND", K::kRounding, false),             // [530] [620]: RND R5, between two elements
    block("CHF", K::kChamfer, false),              // [620]: CHF 3, between two straight lines
    block("CYCL DEF", K::kCycleDefinition, false), // [Z] [370] p.195: CYCL DEF 1.0 .. 1.5
    block("CYCL CALL", K::kCycleCall, false),      // [360] key CYCL CALL
    block("LBL", K::kLabel, false),                // [370] p.165: LBL 1 .. LBL 0
    block("CALL LBL", K::kLabelCall, false),       // [370] p.165: CALL LBL 1; REP n/n repeats
    block("CALL PGM", K::kProgramCall, false),     // [151] "recall of a program within another"
    block("FN", K::kParameter, false),             // [post]: FN 0: Q1 = +5; FN 9: IF .. GOTO LBL
    block("TOOL DEF", K::kToolDefinition, false),  // [360]: TOOL DEF 1 L+0 R+3
    block("TOOL CALL", K::kToolCall, false),       // [360]: TOOL CALL 1 Z S1000
    block("BEGIN PGM", K::kBeginProgram, false),   // [370] p.165: 0 BEGIN PGM 360069 MM
    block("END PGM", K::kEndProgram, false),       // [370] p.165: 63 END PGM 360069 MM
    block("BLK FORM", K::kBlankForm, false),       // [360] key BLK FORM
    block("STOP", K::kStop, false),                // [360] key STOP: STOP M30
    // Radius compensation in a motion block: RL/RR hold until R0 (or R+/R-);
    // a bare R is a field left empty, in every listing seen after R0.
    radius("RL", R::kLeft),     // [370] p.89
    radius("RR", R::kRight),    // [370] p.89
    radius("R0", R::kOff),      // [370] p.89
    radius("R+", R::kLonger),   // [370] p.89: single-axis move
    radius("R-", R::kShorter),  // [370] p.89
    radius("R", R::kBare),      // [post]: the empty field, compensation unchanged
    // The direction of an arc about its centre.
    turn("DR+", Turn::kPlus),   // [370] p.113: counterclockwise
    turn("DR-", Turn::kMinus),  // [370] p.113: clockwise
    // Rapid traverse, as the dialogue writes it and as posts write it.
    rapid("F MAX"),  // [360]
    rapid("FMAX"),   // [370] p.195, [post]
    // M words: the spindle, program end and cycle calls.
    mWord(0, S::kOff, false, false),               // [155W] [360I]: stop, spindle stop
    mWord(2, S::kOff, false, true),                // [155W] [360I]: end of program
    mWord(3, S::kClockwise, false, false),         // [155W] [360I]
    mWord(4, S::kCounterclockwise, false, false),  // [155W] [360I]
    mWord(5, S::kOff, false, false),               // [155W] [360I]
    mWord(6, S::kOff, false, false),               // [155W]: tool change, with spindle stop
    mWord(13, S::kClockwise, false, false),        // [155W]: clockwise and coolant on
    mWord(14, S::kCounterclockwise, false, false), // [155W]: counterclockwise and coolant on
    mWord(30, S::kOff, false, true),               // [155W]: as M02
    mWord(89, S::kAsBefore, true, false,           // [360I]: "vacant, or cycle call, modal"
          N_("M89 is a modal cycle call on some machines and free on others")),
    mWord(99, S::kAsBefore, true, false),          // [360I]: cycle call, blockwise
    // Cycles by number: what their definition does.
    cycle(1, Y::kMachining),  // pecking [370] p.195
    cycle(2, Y::kMachining),  // tapping [Z]
    cycle(3, Y::kMachining),  // slot milling [post]
    cycle(4, Y::kMachining),  // pocket milling [post]
    cycle(5, Y::kMachining),  // circular pocket [post]
    // The transforming cycles act at once and hold until a definition
    // whose values undo them: 7.1 X+0 (7.2 Y+0 ...), 8.1 naming no axis,
    // 10.1 ROT+0, 11.1 SCL 1.
    cycle(7, Y::kTransform, CycleReset::kZeroValues),   // datum shift [360I] (G54)
    cycle(8, Y::kTransform, CycleReset::kNoAxis),       // mirror image [360I] (G28)
    cycle(9, Y::kAtOnce),                               // dwell time [360I] (G04)
    cycle(10, Y::kTransform, CycleReset::kZeroValues),  // rotation [360I] (G73)
    cycle(11, Y::kTransform, CycleReset::kUnitValues),  // scaling [360I] (G72)
};

// The bytes (job/line_scan.h's marks) whose words a plain L move may hold
// without being read in full: the kind, the axes, a feed and the radius
// word (its R's read as readBlock reads them). Any other marked byte
// sends the line to the whole reading: the other letters (M and Q words,
// DR, F MAX, and any word a rule adds) and the comment's semicolon. A rule
// whose words are made of these letters alone takes its letter out of here.
constexpr LineMarks kPlainMoveMarks = marksOf("LXYZFR");
constexpr LineMarks kMarksRead = ~kPlainMoveMarks;

// A feed's F says nothing on its own: every rapid and turn row holds a
// letter that kMarksRead sends to the whole reading.
constexpr bool needsWholeReading(std::string_view words) {
  for (const char c : words) {
    if (c >= kFirstMarked && c <= kLastMarked && (markOf(c) & kMarksRead) != 0) return true;
  }
  return false;
}
constexpr bool plainMarksSayNothing() {
  for (const ReadingRule& rule : kRules) {
    if ((rule.role == RuleRole::kRapid || rule.role == RuleRole::kTurn) && !needsWholeReading(rule.words)) {
      return false;
    }
  }
  return true;
}
static_assert(plainMarksSayNothing(), "a rapid or turn word of plain letters needs its own look in readScannedWords");

constexpr char kUnknownBlock[] = N_("a block this reading does not know");
constexpr char kUnknownCycle[] = N_("a cycle number this reading does not know");
constexpr char kUnreadCycle[] = N_("a cycle definition without a readable n.k");
constexpr char kUnknownFunction[] = N_("an FN function this reading does not know");
constexpr char kUnreadLabel[] = N_("a label without a readable number");
constexpr char kUnknownRadius[] = N_("a radius word this reading does not know");
constexpr char kTooManyWords[] = N_("more M words or Q parameters than the reading keeps");
constexpr char kHighParameter[] = N_("a Q parameter above Q1999");

inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The line from `at` on, looked at word by word.
struct Cursor {
  const char* at;
  const char* end;
  bool done() const { return at == end; }
  void skipSpaces() {
    while (at != end && isSpace(*at)) ++at;
  }
  // The word from here to the next space (at most the line's end).
  std::string_view word() {
    skipSpaces();
    const char* from = at;
    while (at != end && !isSpace(*at)) ++at;
    return std::string_view(from, static_cast<std::size_t>(at - from));
  }
  // A whole number of up to nine digits here (spaces before it skipped);
  // -1 when there is none.
  int number() {
    skipSpaces();
    int value = 0;
    int digits = 0;
    while (at != end && isDigit(*at) && digits < 9) {
      value = value * 10 + (*at - '0');
      ++at;
      ++digits;
    }
    return digits > 0 ? value : -1;
  }
  bool take(char c) {
    skipSpaces();
    if (at == end || *at != c) return false;
    ++at;
    return true;
  }
};

// Whether the line at `at` begins with the rule's words (a blank in them
// stands for one or more in the line) and no letter follows; moves `at`
// past them if so.
inline bool takeWords(const char*& at, const char* end, std::string_view words) {
  const char* p = at;
  for (const char* w = words.data(); w != words.data() + words.size(); ++w) {
    if (*w == ' ') {
      if (p == end || !isSpace(*p)) return false;
      while (p != end && isSpace(*p)) ++p;
      continue;
    }
    if (p == end || *p != *w) return false;
    ++p;
  }
  if (p != end && isLetter(*p)) return false;
  at = p;
  return true;
}

// Byte by byte: the words compared are a few letters long.
bool sameWord(std::string_view word, std::string_view text) {
  if (word.size() != text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != text[i]) return false;
  }
  return true;
}

void noteUnsure(BlockReading& reading, const char* why) {
  if (reading.unsure == nullptr) reading.unsure = why;
}

void addRead(BlockReading& reading, int parameter) {
  if (parameter > kHighestParameter) return noteUnsure(reading, kHighParameter);
  for (int k = 0; k < reading.readCount; ++k) {
    if (reading.parametersRead[k] == parameter) return;
  }
  if (reading.readCount == kMostReadParameters) return noteUnsure(reading, kTooManyWords);
  reading.parametersRead[reading.readCount++] = static_cast<short>(parameter);
}

// Every Q parameter the word names (Q followed by digits: "X+Q1", "+Q12").
void readParameters(BlockReading& reading, std::string_view word) {
  for (std::size_t i = 0; i + 1 < word.size(); ++i) {
    if (word[i] != 'Q' || !isDigit(word[i + 1])) continue;
    int value = 0;
    std::size_t j = i + 1;
    for (; j < word.size() && isDigit(word[j]) && value <= kHighestParameter; ++j) {
      value = value * 10 + (word[j] - '0');
    }
    addRead(reading, value);
    i = j - 1;
  }
}

// An M word: M and one to three digits, alone.
bool takeMWord(BlockReading& reading, std::string_view word) {
  if (word.size() < 2 || word.size() > 4 || word[0] != 'M') return false;
  int value = 0;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (!isDigit(word[i])) return false;
    value = value * 10 + (word[i] - '0');
  }
  if (reading.mCount == kMostMWords) {
    noteUnsure(reading, kTooManyWords);
    return true;
  }
  reading.mWords[reading.mCount++] = static_cast<short>(value);
  if (const ReadingRule* rule = mWordRule(value)) {
    if (rule->unsure != nullptr) noteUnsure(reading, rule->unsure);
  }
  return true;
}

constexpr std::size_t kRuleCount = sizeof kRules / sizeof kRules[0];

// The block rows by the first letter of their words, in table order, so
// that a line is tried against the few rows it can be.
struct KindRows {
  unsigned char count[26] = {};
  unsigned char row[26][12] = {};
};
constexpr KindRows kindRows() {
  KindRows rows;
  for (std::size_t i = 0; i < kRuleCount && kRules[i].role == RuleRole::kBlock; ++i) {
    const int letter = kRules[i].words[0] - 'A';
    rows.row[letter][rows.count[letter]++] = static_cast<unsigned char>(i);
  }
  return rows;
}
constexpr KindRows kKindRows = kindRows();

// Where the rows of a role begin: the table keeps each role's rows together.
constexpr std::size_t firstRow(RuleRole role) {
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    if (kRules[i].role == role) return i;
  }
  return kRuleCount;
}

template <RuleRole role>
const ReadingRule* wordRule(std::string_view word) {
  constexpr std::size_t first = firstRow(role);
  for (std::size_t i = first; i < kRuleCount && kRules[i].role == role; ++i) {
    if (sameWord(word, kRules[i].words)) return &kRules[i];
  }
  return nullptr;
}

template <RuleRole role>
const ReadingRule* numberRule(int number) {
  constexpr std::size_t first = firstRow(role);
  for (std::size_t i = first; i < kRuleCount && kRules[i].role == role; ++i) {
    if (kRules[i].number == number) return &kRules[i];
  }
  return nullptr;
}

// The radius rows by the letter after their R (a blank for the bare R),
// so that the word a motion block nearly always has is found at once.
struct RadiusRows {
  const ReadingRule* row[128] = {};
};
constexpr RadiusRows radiusRows() {
  RadiusRows rows;
  for (std::size_t i = firstRow(RuleRole::kRadius); i < kRuleCount && kRules[i].role == RuleRole::kRadius; ++i) {
    const std::string_view word = kRules[i].words;
    rows.row[word.size() == 1 ? ' ' : static_cast<unsigned char>(word[1])] = &kRules[i];
  }
  return rows;
}
constexpr RadiusRows kRadiusRows = radiusRows();

// The byte at `at`, a blank past the line's end.
inline char byteAt(const char* at, const char* end) { return at < end ? *at : ' '; }

inline std::string_view wordFrom(const char* at, const char* end) {
  const char* wordEnd = at;
  while (wordEnd != end && !isSpace(*wordEnd)) ++wordEnd;
  return std::string_view(at, static_cast<std::size_t>(wordEnd - at));
}

// A motion block's word that begins at `at` and is not one of the usual
// radius words or feeds: DR, F MAX, an M word, a radius word this reading
// does not know (or the arc's own radius of a CR block).
void readRareMotionWord(BlockReading& reading, const char* at, const char* end) {
  const char second = byteAt(at + 1, end);
  switch (*at) {
    case 'R':
      // The arc's own radius, signed: R+20.
      if (reading.kind == K::kRadiusArc && (isDigit(second) || second == '+' || second == '-')) return;
      noteUnsure(reading, kUnknownRadius);
      return;
    case 'D':
      if (const ReadingRule* rule = wordRule<RuleRole::kTurn>(wordFrom(at, end))) reading.turn = rule->turn;
      return;
    case 'F':
      // F MAX or FMAX, in the table's spellings (more blanks allowed).
      for (std::size_t i = firstRow(RuleRole::kRapid); i < kRuleCount && kRules[i].role == RuleRole::kRapid; ++i) {
        const char* words = at;
        if (takeWords(words, end, kRules[i].words)) {
          reading.rapid = true;
          return;
        }
      }
      return;
    default:  // 'M'
      if (isDigit(second)) takeMWord(reading, wordFrom(at, end));
      return;
  }
}

// A Q parameter named at `at` (Q and its digits, anywhere in a word).
void readParameterAt(BlockReading& reading, const char* at, const char* end) {
  ++at;
  if (at == end || !isDigit(*at)) return;
  int value = 0;
  while (at != end && isDigit(*at) && value <= kHighestParameter) value = value * 10 + (*at++ - '0');
  addRead(reading, value);
}

// Looked at for nearly every byte that may matter in a long source: kept
// in the loop that finds those bytes.
#if defined(__GNUC__)
#define TNCSPLIT_READING_INLINE __attribute__((always_inline)) inline
#else
#define TNCSPLIT_READING_INLINE inline
#endif

// A byte of a motion block that may matter, at `at`: a word that begins
// with R, D, F or M, a Q parameter, or the comment that ends the block
// (false then). The usual radius words (one or two letters, in the
// table) and a feed's F and digits are told here; the rest further on.
TNCSPLIT_READING_INLINE bool readMotionByte(BlockReading& reading, const char* line, const char* at,
                                            const char* end) {
  const char c = *at;
  if (c == ';') return false;
  if (c == 'Q') {
    readParameterAt(reading, at, end);
    return true;
  }
  if (c != 'R' && c != 'D' && c != 'F' && c != 'M') return true;
  if (at != line && !isSpace(at[-1])) return true;  // not where a word begins
  const char second = byteAt(at + 1, end);
  if (c == 'R') {
    const bool one = isSpace(second);
    if (one || isSpace(byteAt(at + 2, end))) {
      const unsigned key = one ? ' ' : static_cast<unsigned char>(second);
      if (key < 128 && kRadiusRows.row[key] != nullptr) {
        reading.radius = kRadiusRows.row[key]->radius;
        return true;
      }
    }
  } else if (c == 'F' && (isDigit(second) || second == '+' || second == '-' || second == 'Q')) {
    return true;  // a feed
  }
  readRareMotionWord(reading, at, end);
  return true;
}

// The flags of the bytes among eight that may begin something the
// reading keeps: R, D, F, M, Q and ; all lie from ; to R (3Bh to 52h),
// where a move's digits, signs, blanks and X, Y, Z do not.
inline LineWord mayMatter(LineWord word) { return bytesBetween(word, ';', 'R'); }

// The flagged bytes of the eight from `from`: false at the comment that
// ends the block.
TNCSPLIT_READING_INLINE bool readCandidates(BlockReading& reading, const char* line, const char* from,
                                            LineWord flags, const char* end) {
  for (; flags != 0; flags &= flags - 1) {
    if (!readMotionByte(reading, line, from + firstFlaggedByte(flags), end)) return false;
  }
  return true;
}

// The words after a motion block's kind (axes, radius word, DR, feed, M),
// from `at`. Most lines of a long program are such blocks: of each eight
// bytes only those that may matter are looked at (line_scan.h's words,
// the last short one once).
TNCSPLIT_READING_INLINE void readMotionWords(BlockReading& reading, const char* line, const char* at,
                                             const char* end) {
  const auto size = static_cast<std::size_t>(end - line);
  for (auto offset = static_cast<std::size_t>(at - line); offset < size; offset += 8) {
    const LineWord flags = mayMatter(lineWordAt(line, size, offset));
    if (flags != 0 && !readCandidates(reading, line, line + offset, flags, end)) return;
  }
}

// The words of any other block: M words and the Q parameters read.
void readOtherWords(BlockReading& reading, Cursor& cursor, bool mWords) {
  while (true) {
    const std::string_view word = cursor.word();
    if (word.empty() || word[0] == ';') return;
    if (mWords && takeMWord(reading, word)) continue;
    readParameters(reading, word);
  }
}

// The digits of a number word past its letters and sign ("ROT+45",
// "0.8", "SCL1"): whether it is 0 or 1; false for both when it has no
// digit or more than a number.
struct NumberValue {
  bool digits = false;
  bool zero = false;
  bool one = false;
};
NumberValue numberValue(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && isLetter(word[i])) ++i;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  NumberValue value;
  int whole = 0;  // the whole part's value, up to 2
  bool point = false;
  bool fractionZero = true;
  for (; i < word.size(); ++i) {
    const char c = word[i];
    if (isDigit(c)) {
      value.digits = true;
      if (point) {
        fractionZero = fractionZero && c == '0';
      } else if (whole < 2) {
        whole = whole * 10 + (c - '0');
      }
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
    } else {
      return NumberValue{};
    }
  }
  value.zero = value.digits && whole == 0 && fractionZero;
  value.one = value.digits && whole == 1 && fractionZero;
  return value;
}

// Whether the words of a transforming cycle's later block undo it.
bool undoesTransform(Cursor cursor, CycleReset reset) {
  while (true) {
    const std::string_view word = cursor.word();
    if (word.empty() || word[0] == ';') return true;
    if (reset == CycleReset::kNoAxis) {
      if (word[0] >= 'U' && word[0] <= 'Z') return false;  // an axis mirrored
      continue;
    }
    // A Q parameter, a table's line (#5) or an incremental word (IROT)
    // is no value known to undo it.
    for (const char c : word) {
      if (c == 'Q' || c == '#') return false;
    }
    if (word.size() > 1 && word[0] == 'I' && isLetter(word[1])) return false;
    const NumberValue value = numberValue(word);
    if (!value.digits) continue;  // a word alone: SCL
    if (!(reset == CycleReset::kZeroValues ? value.zero : value.one)) return false;
  }
}

void readCycleDefinition(BlockReading& reading, Cursor& cursor) {
  const int number = cursor.number();
  const bool point = cursor.take('.');
  const int blockIndex = point ? cursor.number() : -1;
  if (number < 0 || blockIndex < 0) {
    noteUnsure(reading, kUnreadCycle);
  } else {
    reading.cycle = number;
    reading.cycleBlock = blockIndex;
    const ReadingRule* rule = cycleRule(number);
    if (rule == nullptr || rule->cycle == Y::kUnknown) noteUnsure(reading, kUnknownCycle);
    if (rule != nullptr && rule->reset != CycleReset::kNone && blockIndex > 0) {
      reading.resetsTransform = undoesTransform(cursor, rule->reset);
    }
  }
  readOtherWords(reading, cursor, false);
}

// TOOL CALL n axis S..: the tool's number and the speed's word; the M
// words after them.
void readToolCall(BlockReading& reading, Cursor& cursor) {
  reading.toolNumber = cursor.number();
  while (true) {
    const std::string_view word = cursor.word();
    if (word.empty() || word[0] == ';') return;
    if (takeMWord(reading, word)) continue;
    if (word.size() > 1 && word[0] == 'S' && reading.toolSpeedLength == 0 &&
        (isDigit(word[1]) || word[1] == '+' || word[1] == 'Q')) {
      reading.toolSpeedLength = static_cast<unsigned char>(std::min<std::size_t>(word.size(), kKeptSpeedText));
      for (std::size_t i = 0; i < reading.toolSpeedLength; ++i) reading.toolSpeed[i] = word[i];
    }
    readParameters(reading, word);
  }
}

// BEGIN PGM and END PGM: the program number's digits.
void readProgramNumber(BlockReading& reading, Cursor& cursor) {
  cursor.skipSpaces();
  for (; !cursor.done() && isDigit(*cursor.at); ++cursor.at) {
    if (reading.programDigits < kKeptProgramDigits) reading.programNumber[reading.programDigits] = *cursor.at;
    ++reading.programDigits;
  }
}

void readLabelCall(BlockReading& reading, Cursor& cursor) {
  reading.label = cursor.number();
  if (reading.label < 0) noteUnsure(reading, kUnreadLabel);
  while (true) {
    const std::string_view word = cursor.word();
    if (word.empty() || word[0] == ';') return;
    if (sameWord(word, "REP") || (word.size() > 3 && word.substr(0, 3) == "REP")) {
      reading.repeat = true;
    } else {
      readParameters(reading, word);
    }
  }
}

// FN k: Qn = ... (k 0 to 8, 13: Qn is set from what follows), FN 9 to 12:
// IF a op b GOTO LBL n, FN 14 and 15: error and print, reading only.
void readParameterFunction(BlockReading& reading, Cursor& cursor) {
  reading.function = cursor.number();
  cursor.take(':');
  const int k = reading.function;
  if (k < 0 || k > 15) noteUnsure(reading, kUnknownFunction);
  const bool sets = (k >= 0 && k <= 8) || k == 13;
  const bool jumps = k >= 9 && k <= 12;
  if (sets) {
    cursor.skipSpaces();
    if (cursor.at != cursor.end && *cursor.at == 'Q') {
      ++cursor.at;
      const int target = cursor.number();
      if (target < 0 || !cursor.take('=')) {
        noteUnsure(reading, kUnknownFunction);
      } else if (target > kHighestParameter) {
        noteUnsure(reading, kHighParameter);
      } else {
        reading.parameterSet = target;
      }
    } else {
      noteUnsure(reading, kUnknownFunction);
    }
  }
  bool labelNext = false;
  bool gotoSeen = false;
  while (true) {
    const std::string_view word = cursor.word();
    if (word.empty() || word[0] == ';') break;
    if (jumps && sameWord(word, "GOTO")) {
      gotoSeen = true;
      continue;
    }
    if (jumps && gotoSeen && sameWord(word, "LBL")) {
      labelNext = true;
      continue;
    }
    if (labelNext) {
      Cursor digits{word.data(), word.data() + word.size()};
      reading.label = digits.number();
      labelNext = false;
      continue;
    }
    readParameters(reading, word);
  }
  if (jumps && reading.label < 0) noteUnsure(reading, kUnreadLabel);
}

// Past the line's leading digits (its block number): eight at a time.
const char* skipDigits(const char* at, const char* end) {
  const auto size = static_cast<std::size_t>(end - at);
  std::size_t digits = 0;
  while (digits < size) {
    const std::size_t run = firstFlaggedByte(~bytesBetween(lineWordAt(at, size, digits), '0', '9') & kByteFlags);
    digits += run;
    if (run < 8) break;
  }
  return at + (digits < size ? digits : size);
}

// Whether the block's words from `at` begin with the kind of the first
// row, the L move (a letter may not follow it).
inline bool startsMove(const char* at, const char* end) {
  return at != end && *at == 'L' && (at + 1 == end || !isLetter(at[1]));
}

}  // namespace

BlockReading readBlock(std::string_view line) {
  BlockReading reading;
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* at = skipDigits(begin, end);
  while (at != end && isSpace(*at)) ++at;
  if (at == end || *at == ';' || *at == '*') return reading;  // a comment

  const ReadingRule* kindRule = nullptr;
  const unsigned letter = static_cast<unsigned char>(*at - 'A');
  // The usual block, the first row's L move, is taken at once.
  static_assert(kRules[0].words.size() == 1 && kRules[0].words[0] == 'L' && kRules[0].motion,
                "the first row is the L move");
  if (startsMove(at, end)) {
    reading.kind = kRules[0].kind;
    readMotionWords(reading, begin, at + 1, end);
    return reading;
  }
  if (letter < 26) {
    for (int k = 0; k < kKindRows.count[letter]; ++k) {
      const ReadingRule& rule = kRules[kKindRows.row[letter][k]];
      if (takeWords(at, end, rule.words)) {
        kindRule = &rule;
        break;
      }
    }
  }
  if (kindRule != nullptr && kindRule->motion) {
    reading.kind = kindRule->kind;
    readMotionWords(reading, begin, at, end);
    return reading;
  }
  Cursor cursor{at, end};
  if (kindRule == nullptr) {
    // A block of M words alone is known; anything else is not.
    Cursor first = cursor;
    BlockReading probe;
    if (!takeMWord(probe, first.word())) noteUnsure(reading, kUnknownBlock);
    readOtherWords(reading, cursor, true);
    return reading;
  }
  reading.kind = kindRule->kind;
  switch (reading.kind) {
    case K::kCycleDefinition:
      readCycleDefinition(reading, cursor);
      break;
    case K::kLabel:
      reading.label = cursor.number();
      if (reading.label < 0) noteUnsure(reading, kUnreadLabel);
      readOtherWords(reading, cursor, false);
      break;
    case K::kLabelCall:
      readLabelCall(reading, cursor);
      break;
    case K::kParameter:
      readParameterFunction(reading, cursor);
      break;
    case K::kCycleCall:
    case K::kStop:
      readOtherWords(reading, cursor, true);
      break;
    case K::kToolCall:
      readToolCall(reading, cursor);
      break;
    case K::kBeginProgram:
    case K::kEndProgram:
      readProgramNumber(reading, cursor);
      readOtherWords(reading, cursor, false);
      break;
    default:
      readOtherWords(reading, cursor, false);
      break;
  }
  return reading;
}

namespace {

// The reading of a block but its axis words, by the line's scan: in full
// where its marks hold a byte of kMarksRead or it is no L move, into the
// caller's record (a fresh one), which is then returned without a copy.
void readScannedWords(BlockReading& reading, std::string_view line, const LineScan& scan) {
  if ((scan.marks & kMarksRead) != 0) {
    reading = readBlock(line);
    return;
  }
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  // Past the block number (seven digits at most: a longer one is read in
  // full) and the blanks after it.
  const char* at = begin + scan.digits;
  while (at != end && isSpace(*at)) ++at;
  if (!startsMove(at, end)) {
    reading = readBlock(line);
    return;
  }
  reading.kind = kRules[0].kind;
  // Its only bytes that may say something are its R's: the usual one R
  // (a bare R or a radius word), or several read from the first on.
  if (scan.firstR == kNotFound) return;
  if (scan.firstR == scan.lastR) {
    readMotionByte(reading, begin, begin + scan.firstR, end);
  } else {
    readMotionWords(reading, begin, begin + scan.firstR, end);
  }
}

}  // namespace

BlockReading readBlock(std::string_view line, const LineScan& scan) {
  BlockReading reading;
  readScannedWords(reading, line, scan);
  for (int axis = 0; axis < kAxisCount; ++axis) {
    const std::size_t letter = scan.axis[axis];
    if (letter == kNotFound || letter + 1 >= line.size() || !isValueCharacter(line[letter + 1])) continue;
    const auto bit = static_cast<unsigned char>(1u << axis);
    reading.axesTaken |= bit;
    if (letter > 0 && line[letter - 1] == 'I') reading.axesIncremental |= bit;
    // A sign and a digit, as nearly every word has them, or a digit in the
    // run further on.
    std::size_t at = letter + 1;
    if (!isDigit(line[at]) && !(at + 1 < line.size() && isDigit(line[at + 1]))) {
      while (at < line.size() && at <= letter + kMaxValueLength && isValueCharacter(line[at]) && !isDigit(line[at])) ++at;
      if (at >= line.size() || at > letter + kMaxValueLength || !isDigit(line[at])) reading.axesWithoutNumber |= bit;
    }
  }
  return reading;
}

const ReadingRule* readingRules(std::size_t& count) {
  count = sizeof kRules / sizeof kRules[0];
  return kRules;
}

const ReadingRule* mWordRule(int number) { return numberRule<RuleRole::kMWord>(number); }

const ReadingRule* cycleRule(int number) { return numberRule<RuleRole::kCycle>(number); }

std::string_view blockKindWords(BlockKind kind) {
  for (const ReadingRule& rule : kRules) {
    if (rule.role == RuleRole::kBlock && rule.kind == kind) return rule.words;
  }
  return "";
}
