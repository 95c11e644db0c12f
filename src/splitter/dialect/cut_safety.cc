#include "splitter/dialect/cut_safety.h"

#include <algorithm>

#include "splitter/job/cut_list.h"
#include "splitter/job/part_files.h"
#include "splitter/job/program_number.h"
#include "splitter/job/stale_parts.h"
#include "splitter/job/words.h"
#include "textio/files/line_files.h"
#include "textio/messages.h"
#include "textio/run_error.h"

namespace {

using K = BlockKind;

// Lines read for the plan between two looks of the face (signals, the
// progress line).
constexpr std::uint32_t kLinesBetweenLooks = 4096;

constexpr char kBareRInContour[] = N_("a bare R inside an RL/RR contour, read as the compensation going on");

// Marks cuts before source lines from..to as breaking the program, and
// gives each cut made among them that has no reason yet this one. A move
// back to a place the tool never had is the last reason told: any other
// found for the cut, before or after, takes its place.
void markUnsafe(CutWatch& watch, std::uint32_t from, std::uint32_t to, const CutReason& reason) {
  if (from > to) return;
  const std::size_t words = to / 64 + 1;
  if (watch.unsafe.size() < words) watch.unsafe.resize(words, 0);
  for (std::uint32_t k = from; k <= to;) {
    if (k % 64 == 0 && to - k >= 63) {
      watch.unsafe[k / 64] = ~std::uint64_t{0};
      k += 64;
    } else {
      watch.unsafe[k / 64] |= std::uint64_t{1} << (k % 64);
      ++k;
    }
  }
  if (watch.cuts.empty() || watch.cuts.back() < from) return;
  auto cut = std::lower_bound(watch.cuts.begin(), watch.cuts.end(), from);
  for (; cut != watch.cuts.end() && *cut <= to; ++cut) {
    CutReason& given = watch.reasons[static_cast<std::size_t>(cut - watch.cuts.begin())];
    if (given.hazard == CutHazard::kNone ||
        (given.hazard == CutHazard::kOffPlace && reason.hazard != CutHazard::kOffPlace)) {
      given = reason;
    }
  }
}

// A state set earlier is needed on `line`: every cut since it was set
// breaks the program (those marked for an earlier use are not marked again).
void markUse(CutWatch& watch, StateSet& set, std::uint32_t line, CutHazard hazard) {
  if (set.line == 0) return;
  const std::uint32_t from = std::max(set.line, set.markedTo) + 1;
  markUnsafe(watch, from, line, CutReason{hazard, set.line, line, set.detail});
  set.markedTo = std::max(set.markedTo, line);
}

void noteUnsure(CutWatch& watch, const char* why, std::uint32_t line) {
  for (UnsureNote& note : watch.unsure) {
    if (note.why == why) {
      ++note.count;
      return;
    }
  }
  watch.unsure.push_back(UnsureNote{why, line, 1});
}

// What a subprogram may find set by its caller: the circle centre, the
// machining cycle, or Q parameter n (kParameterState + n).
constexpr int kCentreState = 0;
constexpr int kCycleState = 1;
constexpr int kParameterState = 2;

CutHazard hazardOf(int state) {
  return state == kCentreState ? CutHazard::kCircleCentre
         : state == kCycleState ? CutHazard::kCycleCall
                                : CutHazard::kParameter;
}

// The state as it is set now; null for a Q parameter never set.
StateSet* stateNow(CutWatch& watch, int state) {
  if (state == kCentreState) return &watch.centre;
  if (state == kCycleState) return &watch.cycle;
  const auto q = static_cast<std::size_t>(state - kParameterState);
  return q < watch.parameters.size() ? &watch.parameters[q] : nullptr;
}

bool usesState(const BodyUses& uses, int state) {
  if (state == kCentreState) return uses.centre;
  if (state == kCycleState) return uses.cycle;
  const auto q = static_cast<short>(state - kParameterState);
  return std::find(uses.parameters.begin(), uses.parameters.end(), q) != uses.parameters.end();
}

// A call needs the state as it is set now: every cut since the setting
// breaks the program (those marked for an earlier call of the same
// setting are not marked again).
void markForCall(CutWatch& watch, StateSet& set, int state, std::uint32_t call) {
  if (set.line == 0 || set.line >= call) return;
  const std::uint32_t from = std::max(set.line, set.callsMarkedTo) + 1;
  markUnsafe(watch, from, call, CutReason{hazardOf(state), set.line, call, set.detail});
  set.callsMarkedTo = std::max(set.callsMarkedTo, call);
}

// The first call of the label at or after the cut `cut` (an index into
// watch.cuts); the label is called after it.
std::uint32_t callAfterCut(const LabelUse& label, std::size_t cut) {
  const auto after = std::upper_bound(label.callsAfterCuts.begin(), label.callsAfterCuts.end(), cut,
                                      [](std::size_t k, const CallAfterCuts& c) { return k < c.firstCut; });
  return (after - 1)->call;
}

// The calls of a subprogram from `need.set` to `need.lastCall` needed that
// setting: the cuts between break the program, each for the first call
// after it.
void markNeed(CutWatch& watch, const LabelUse& label, const PendingNeed& need) {
  const std::uint32_t from = need.set + 1;
  markUnsafe(watch, from, need.lastCall, CutReason{});
  auto cut = std::lower_bound(watch.cuts.begin(), watch.cuts.end(), from);
  for (; cut != watch.cuts.end() && *cut <= need.lastCall; ++cut) {
    const auto m = static_cast<std::size_t>(cut - watch.cuts.begin());
    CutReason& given = watch.reasons[m];
    if (given.hazard == CutHazard::kNone) {
      given = CutReason{hazardOf(need.state), need.set, callAfterCut(label, m), need.detail};
    }
  }
}

// A state is set again: the calls since its last setting of every
// subprogram not known to use it keep what they found until the
// subprogram is read (one record for each setting and subprogram called
// after it, whatever the number of calls).
void keepNeeds(CutWatch& watch, int state, const StateSet& before) {
  if (before.line == 0) return;
  for (auto& [number, label] : watch.labels) {
    if (label.lastCall > before.line && !usesState(label.uses, state)) {
      label.pending.push_back(PendingNeed{state, before.line, label.lastCall, before.detail});
    }
  }
}

// The subprogram being read uses state its caller set: each call of it so
// far needs that state, and each call to come (useCallersState is kept).
void useCallersState(CutWatch& watch, int state) {
  LabelUse& label = watch.labels[watch.bodyLabel];
  BodyUses& uses = label.uses;
  if (usesState(uses, state)) return;
  if (state == kCentreState) {
    uses.centre = true;
  } else if (state == kCycleState) {
    uses.cycle = true;
  } else {
    uses.parameters.push_back(static_cast<short>(state - kParameterState));
  }
  // The calls under earlier settings, then those under the setting now.
  std::vector<PendingNeed> kept;
  for (const PendingNeed& need : label.pending) {
    if (need.state == state) {
      markNeed(watch, label, need);
    } else {
      kept.push_back(need);
    }
  }
  label.pending = std::move(kept);
  const StateSet* now = stateNow(watch, state);
  if (now != nullptr && now->line != 0 && label.lastCall > now->line) {
    markNeed(watch, label, PendingNeed{state, now->line, label.lastCall, now->detail});
  }
}

// A call of a subprogram from the main program: what the subprogram is
// known to use of the caller's state is needed here; for what it will be
// found to use, the label keeps its last call and the first call after
// each cut.
void callSubprogram(CutWatch& watch, LabelUse& label, std::uint32_t line) {
  const BodyUses& uses = label.uses;
  if (uses.centre) markForCall(watch, watch.centre, kCentreState, line);
  if (uses.cycle) markForCall(watch, watch.cycle, kCycleState, line);
  for (const short q : uses.parameters) {
    if (StateSet* set = stateNow(watch, kParameterState + q)) markForCall(watch, *set, kParameterState + q, line);
  }
  if (watch.cuts.size() > label.cutsSeen) {
    label.callsAfterCuts.push_back(CallAfterCuts{label.cutsSeen, line});
    label.cutsSeen = watch.cuts.size();
  }
  label.lastCall = line;
}

void defineLabel(CutWatch& watch, int label, std::uint32_t line, int part) {
  LabelUse& use = watch.labels[label];
  if (use.line != 0) return;  // the first of a label defined twice counts
  use.line = line;
  use.part = part;
  if (use.forwardJump != 0) {
    markUnsafe(watch, use.forwardJump + 1, line, CutReason{CutHazard::kForwardJump, use.forwardJump, line, label});
  }
  if (use.earlyCalls == 0) return;
  // The calls before it came in the parts up to this one.
  if (use.firstEarlyPart != part) {
    use.firstElsewhere = use.firstEarlyCall;
    use.firstElsewherePart = use.firstEarlyPart;
  }
  use.elsewhere += use.earlyCalls - (use.lastEarlyPart == part ? use.earlyCallsInLastPart : 0);
}

bool inSubprogram(const CutWatch& watch) { return watch.mainEnded && watch.bodySince != 0; }

void callLabel(CutWatch& watch, int label, std::uint32_t line, int part) {
  LabelUse& use = watch.labels[label];
  // Calls from inside another subprogram are followed for their label
  // only: what the callee uses is not carried on to that one's callers.
  if (!inSubprogram(watch)) callSubprogram(watch, use, line);
  if (use.line != 0) {
    if (part == use.part) return;
    if (use.elsewhere == 0) {
      use.firstElsewhere = line;
      use.firstElsewherePart = part;
    }
    ++use.elsewhere;
    return;
  }
  if (use.earlyCalls == 0) {
    use.firstEarlyCall = line;
    use.firstEarlyPart = part;
  }
  if (use.lastEarlyPart == part) {
    ++use.earlyCallsInLastPart;
  } else {
    use.lastEarlyPart = part;
    use.earlyCallsInLastPart = 1;
  }
  ++use.earlyCalls;
}

// A reference to a label: a repeat or a jump back to a label met before
// needs everything between them in one part, and so does a jump forward
// (marked once the label comes); any other reference needs the label in
// its own part file, which no cut can always give.
void referLabel(CutWatch& watch, int label, bool repeats, bool jumps, std::uint32_t line, int part) {
  if (label < 0) return;
  const auto found = watch.labels.find(label);
  const bool before = found != watch.labels.end() && found->second.line != 0;
  if (repeats && before) {
    const std::uint32_t from = found->second.line;
    markUnsafe(watch, from + 1, line, CutReason{CutHazard::kSectionRepeat, from, line, label});
    return;
  }
  if (jumps) {
    LabelUse& use = watch.labels[label];
    if (use.forwardJump == 0) use.forwardJump = line;
    return;
  }
  callLabel(watch, label, line, part);
}

bool usesCentre(BlockKind kind) {
  return kind == K::kCircle || kind == K::kPolarArc || kind == K::kPolarLine;
}

bool isMotion(BlockKind kind) {
  return kind == K::kLine || kind == K::kPolarLine || kind == K::kCircle || kind == K::kRadiusArc ||
         kind == K::kTangentArc || kind == K::kPolarArc;
}

int cornerDetail(BlockKind kind) {
  return kind == K::kRounding ? 0 : kind == K::kChamfer ? 1 : 2;
}

// The radius word of a motion block on `line`.
void takeRadius(CutWatch& watch, RadiusWord radius, std::uint32_t line) {
  switch (radius) {
    case RadiusWord::kLeft:
    case RadiusWord::kRight:
      if (watch.compensatedSince == 0) watch.compensatedSince = line;
      watch.compensationSide = radius == RadiusWord::kLeft ? 0 : 1;
      break;
    case RadiusWord::kOff:
    case RadiusWord::kLonger:
    case RadiusWord::kShorter:
      watch.compensatedSince = 0;
      break;
    case RadiusWord::kBare:
      if (watch.compensatedSince != 0) noteUnsure(watch, kBareRInContour, line);
      break;
    case RadiusWord::kNone:
      break;
  }
}

// The transforming cycles by the slot of transformSince: 7, 8, 10, 11.
int transformSlot(int cycle) {
  return cycle == 7 ? 0 : cycle == 8 ? 1 : cycle == 10 ? 2 : cycle == 11 ? 3 : -1;
}
constexpr int kTransformCycles[] = {7, 8, 10, 11};

// The transforming definition being read ends before this line unless the
// line goes on with it: its value blocks decide whether it is in force (a
// definition without any is taken as in force).
void endTransformDefinition(CutWatch& watch, const BlockReading& r) {
  if (watch.transformDefining < 0) return;
  if (r.kind == K::kCycleDefinition && r.cycle == watch.transformDefining && r.cycleBlock > 0) return;
  std::uint32_t& since = watch.transformSince[transformSlot(watch.transformDefining)];
  if (watch.transformKept || watch.transformValues == 0) {
    if (since == 0) since = watch.transformDefinedOn;
  } else {
    since = 0;
  }
  watch.transformDefining = -1;
}

void readTransformDefinition(CutWatch& watch, const BlockReading& r, std::uint32_t line) {
  if (r.kind != K::kCycleDefinition || transformSlot(r.cycle) < 0) return;
  if (r.cycleBlock == 0) {
    watch.transformDefining = r.cycle;
    watch.transformDefinedOn = line;
    watch.transformValues = 0;
    watch.transformKept = false;
  } else if (r.cycle == watch.transformDefining) {
    ++watch.transformValues;
    if (!r.resetsTransform) watch.transformKept = true;
  }
}

// The X, Y and Z words the capture takes from this line: where the opening
// block of a part after it goes back to.
// The blank form's corner is no place the tool had before the tool's
// first move; after it, a part that goes there goes at the height of the
// last Z, as harmless as any return. A block the reading does not know
// is told of as such.
void takePlace(CutWatch& watch, const BlockReading& r, std::uint32_t line) {
  if (isMotion(r.kind) && !watch.moved) {
    watch.moved = true;
    for (int axis = 0; axis < 3; ++axis) {
      if (watch.offPlaceWhy[axis] == OffPlace::kBlankForm) watch.offPlaceSince[axis] = 0;
    }
  }
  if (r.axesTaken == 0 || (r.kind == K::kOther && r.unsure != nullptr)) return;
  if (r.kind == K::kBlankForm && watch.moved) return;
  if (r.kind == K::kLine && (r.axesIncremental | r.axesWithoutNumber) == 0) {  // the usual move
    for (int axis = 0; axis < 3; ++axis) {
      if ((r.axesTaken >> axis & 1) != 0) watch.offPlaceSince[axis] = 0;
    }
    return;
  }
  OffPlace notAMove = OffPlace::kNotAMove;
  if (r.kind == K::kBlankForm) notAMove = OffPlace::kBlankForm;
  if (r.kind == K::kCircleCentre) notAMove = OffPlace::kCircleCentre;
  if (r.kind == K::kCycleDefinition) notAMove = OffPlace::kCycleDefinition;
  const bool moves = isMotion(r.kind);
  for (int axis = 0; axis < 3; ++axis) {
    const unsigned bit = 1u << axis;
    if ((r.axesTaken & bit) == 0) continue;
    const OffPlace why = !moves                             ? notAMove
                         : (r.axesIncremental & bit) != 0   ? OffPlace::kIncremental
                         : (r.axesWithoutNumber & bit) != 0 ? OffPlace::kNoNumber
                                                            : OffPlace{};
    watch.offPlaceSince[axis] = why == OffPlace{} ? 0 : line;
    watch.offPlaceWhy[axis] = why;
  }
}

// Whether the M words of a block set the spindle clockwise or stop it.
bool setsSpindleClockwiseOrOff(const BlockReading& r) {
  for (int k = 0; k < r.mCount; ++k) {
    const ReadingRule* rule = mWordRule(r.mWords[k]);
    if (rule != nullptr && (rule->spindle == Spindle::kClockwise || rule->spindle == Spindle::kOff)) return true;
  }
  return false;
}

bool isSafe(const CutWatch& watch, std::uint32_t line) {
  const std::size_t word = line / 64;
  return word >= watch.unsafe.size() || (watch.unsafe[word] >> (line % 64) & 1) == 0;
}

// "2,071"
std::string withThousands(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string partName(const SplitJob& job, int part) {
  return shownName(job.partDirectory + partFileName(partSuffixFor(static_cast<StoredNumber>(part))));
}

// A text of the cut words in the user's language, or in English for the
// picture, which is the same in every language as the part files are.
const char* cutText(bool english, const char* text) { return english ? text : tr(text); }

// What a cut right before a line is, in words: "inside ... (...)", each
// kind one whole phrase of the catalogue, the lines in it.
std::string hazardWords(const CutReason& r, bool english) {
  const auto say = [english](const char* text) { return cutText(english, text); };
  const std::string since = withThousands(r.since);
  const std::string until = withThousands(r.until);
  const std::string detail = std::to_string(r.detail);
  switch (r.hazard) {
    case CutHazard::kCompensation:
      return fill(say(N_("inside a radius-compensated contour (%s since source line %s)")),
                  {r.detail == 1 ? "RR" : "RL", since});
    case CutHazard::kContourCorner: {
      static const char* const kWhat[] = {N_("between a rounding and the element it joins (RND on source line %s)"),
                                          N_("between a chamfer and the element it joins (CHF on source line %s)"),
                                          N_("between a tangent arc and the element it continues (CT on source "
                                             "line %s)")};
      return fill(say(kWhat[r.detail < 0 || r.detail > 2 ? 2 : r.detail]), {since});
    }
    case CutHazard::kCircleCentre:
      return fill(say(N_("between a circle centre and the arc that uses it (CC on source line %s, the arc on source "
                     "line %s)")),
                  {since, until});
    case CutHazard::kCycleDefinition:
      return fill(say(N_("inside a cycle definition (CYCL DEF %s since source line %s)")), {detail, since});
    case CutHazard::kCycleCall:
      return fill(say(N_("between a cycle definition and its call (CYCL DEF %s on source line %s, called on source "
                     "line %s)")),
                  {detail, since, until});
    case CutHazard::kSubprogram:
      if (r.until == 0) return fill(say(N_("inside a subprogram (LBL %s since source line %s)")), {detail, since});
      return fill(say(N_("inside a subprogram (LBL %s on source line %s to LBL 0 on source line %s)")),
                  {detail, since, until});
    case CutHazard::kSectionRepeat:
      return fill(say(N_("inside a repeated section (LBL %s on source line %s, repeated from source line %s)")),
                  {detail, since, until});
    case CutHazard::kCounterclockwise:
      return fill(say(N_("with the spindle turning counterclockwise (M4 since source line %s); its opening block "
                     "turns it clockwise")),
                  {since});
    case CutHazard::kParameter:
      return fill(say(N_("between the setting of Q%s and its use (set on source line %s, read on source line %s)")),
                  {detail, since, until});
    case CutHazard::kTransform: {
      const char* what =
          r.detail == 7    ? N_("with a datum shift in force (CYCL DEF %s since source line %s); the part runs "
                                "without it")
          : r.detail == 8  ? N_("with a mirror image in force (CYCL DEF %s since source line %s); the part runs "
                                "without it")
          : r.detail == 10 ? N_("with a rotation in force (CYCL DEF %s since source line %s); the part runs "
                                "without it")
                           : N_("with a scaling in force (CYCL DEF %s since source line %s); the part runs "
                                "without it");
      return fill(say(what), {detail, since});
    }
    case CutHazard::kBeforeToolCall:
      return fill(say(N_("before the first tool call (TOOL CALL on source line %s); its opening block moves and turns "
                     "the spindle on with no tool called")),
                  {since});
    case CutHazard::kForwardJump:
      return fill(say(N_("between a jump and its label (GOTO LBL %s on source line %s, the label on source line %s)")),
                  {detail, since, until});
    case CutHazard::kOffPlace: {
      static const char* const kAxes[] = {"X", "Y", "Z"};
      // TRANSLATORS: the axis (X, Y or Z) and the line whose value the
      // opening block would take.
      static const char* const kWhy[] = {
          "",
          N_("with a move back to a place the tool never had (the %s of source line %s is incremental)"),
          N_("with a move back to a place the tool never had (the %s of source line %s holds no number)"),
          N_("with a move back to a place the tool never had (the %s of source line %s is the blank form's)"),
          N_("with a move back to a place the tool never had (the %s of source line %s is a circle centre's)"),
          N_("with a move back to a place the tool never had (the %s of source line %s is a cycle "
             "definition's)"),
          N_("with a move back to a place the tool never had (the %s of source line %s is not a move's)")};
      const int axis = r.detail / 8;
      const int why = r.detail % 8;
      return fill(say(kWhy[why < 1 || why > 6 ? 6 : why]), {kAxes[axis < 0 || axis > 2 ? 0 : axis], since});
    }
    case CutHazard::kNone:
      break;
  }
  return say(N_("safely"));
}

// The count's cuts, each moved back to the latest safe line at or before
// where the count makes it.
CutList safeCutList(const CutWatch& watch, StoredNumber lineLimit, StoredNumber sourceLineCount) {
  CutRule rule;
  rule.lineLimit = lineLimit;
  rule.sourceLineCount = sourceLineCount;
  rule.cutIsSafe = [&watch](std::uint32_t line) { return isSafe(watch, line); };
  return listCuts(rule);
}

CutPlan planFor(const CutWatch& watch, StoredNumber lineLimit, StoredNumber sourceLineCount) {
  CutList list = safeCutList(watch, lineLimit, sourceLineCount);
  CutPlan plan;
  plan.cuts = std::move(list.cuts);
  plan.found = list.found;
  plan.stretchFirst = list.stretchFirst;
  plan.stretchLast = list.stretchLast;
  plan.tooManyParts = list.tooManyParts;
  plan.smallestAnswer = list.smallestAnswer;
  return plan;
}

std::string planFailureWords(const CutPlan& plan) {
  const std::string smallest = withThousands(static_cast<std::uint64_t>(plan.smallestAnswer));
  if (plan.tooManyParts) {
    return fill(tr("more than 999 part files needed with safe cuts; a line limit of %s or more would do"),
                {smallest});
  }
  if (plan.stretchFirst == plan.stretchLast) {
    return fill(tr("no safe cut before source line %s; a line limit of %s or more would do"),
                {withThousands(plan.stretchFirst), smallest});
  }
  return fill(tr("no safe cut from source line %s to %s; a line limit of %s or more would do"),
              {withThousands(plan.stretchFirst), withThousands(plan.stretchLast), smallest});
}

}  // namespace

void watchLine(CutWatch& watch, std::string_view text) { watchBlock(watch, readBlock(text, scanLine(text))); }

void watchBlock(CutWatch& watch, const BlockReading& r) {
  const std::uint32_t line = ++watch.lines;
  const int part = static_cast<int>(watch.cuts.size()) + 1;

  endTransformDefinition(watch, r);
  // What is in force right before this line; a subprogram's own first,
  // the most telling.
  if (inSubprogram(watch)) {
    markUnsafe(watch, line, line, CutReason{CutHazard::kSubprogram, watch.bodySince, 0, watch.bodyLabel});
  }
  if (watch.compensatedSince != 0) {
    markUnsafe(watch, line, line,
               CutReason{CutHazard::kCompensation, watch.compensatedSince, 0, watch.compensationSide});
  }
  if (watch.lastKind == K::kRounding || watch.lastKind == K::kChamfer) {
    markUnsafe(watch, line, line, CutReason{CutHazard::kContourCorner, line - 1, 0, cornerDetail(watch.lastKind)});
  }
  if (r.kind == K::kRounding || r.kind == K::kChamfer || r.kind == K::kTangentArc) {
    markUnsafe(watch, line, line, CutReason{CutHazard::kContourCorner, line, 0, cornerDetail(r.kind)});
  }
  if (r.kind == K::kCycleDefinition && r.cycleBlock > 0) {
    const bool goesOn = watch.definingCycle == r.cycle;
    markUnsafe(watch, line, line,
               CutReason{CutHazard::kCycleDefinition, goesOn ? watch.definingSince : line, 0, r.cycle});
  }
  // The opening block turns the spindle clockwise: harmless when this
  // line sets it clockwise or stops it before the part cuts anything.
  if (watch.counterclockwiseSince != 0 && !setsSpindleClockwiseOrOff(r)) {
    markUnsafe(watch, line, line, CutReason{CutHazard::kCounterclockwise, watch.counterclockwiseSince, 0, 4});
  }
  for (int slot = 0; slot < 4; ++slot) {
    if (watch.transformSince[slot] == 0) continue;
    markUnsafe(watch, line, line,
               CutReason{CutHazard::kTransform, watch.transformSince[slot], 0, kTransformCycles[slot]});
    break;
  }
  for (int axis = 0; axis < 3; ++axis) {
    if (watch.offPlaceSince[axis] == 0) continue;
    markUnsafe(watch, line, line,
               CutReason{CutHazard::kOffPlace, watch.offPlaceSince[axis], 0,
                         axis * 8 + static_cast<int>(watch.offPlaceWhy[axis])});
    break;
  }
  takePlace(watch, r, line);
  // The usual line, a move without M words or Q parameters, needs nothing
  // and sets nothing but its radius word.
  if (r.kind == K::kLine && r.mCount == 0 && r.readCount == 0 && r.unsure == nullptr) {
    takeRadius(watch, r.radius, line);
    watch.definingCycle = -1;
    watch.lastKind = r.kind;
    return;
  }

  // What this line needs of the state before it. Inside a subprogram,
  // state set before it is what its callers set.
  const auto needs = [&watch, line](StateSet* set, int state) {
    const bool callers = inSubprogram(watch) && (set == nullptr || set->line < watch.bodySince);
    if (callers) {
      useCallersState(watch, state);
    } else if (set != nullptr) {
      markUse(watch, *set, line, hazardOf(state));
    }
  };
  if (usesCentre(r.kind)) needs(&watch.centre, kCentreState);
  bool callsCycle = r.kind == K::kCycleCall;
  for (int k = 0; k < r.mCount; ++k) {
    const ReadingRule* rule = mWordRule(r.mWords[k]);
    if (rule != nullptr && rule->callsCycle) callsCycle = true;
  }
  if (callsCycle) needs(&watch.cycle, kCycleState);
  for (int k = 0; k < r.readCount; ++k) {
    const auto q = static_cast<std::size_t>(r.parametersRead[k]);
    needs(q < watch.parameters.size() ? &watch.parameters[q] : nullptr, kParameterState + r.parametersRead[k]);
  }
  if (r.kind == K::kLabelCall) referLabel(watch, r.label, r.repeat, false, line, part);
  if (r.kind == K::kParameter && r.function >= 9 && r.function <= 12) {
    referLabel(watch, r.label, true, true, line, part);
  }
  // The opening block of a part before the first tool call moves the axes
  // and turns the spindle on with no tool.
  if (r.kind == K::kToolCall) {
    if (!watch.toolCalled) markUnsafe(watch, 2, line, CutReason{CutHazard::kBeforeToolCall, line, line, -1});
    watch.toolCalled = true;
    watch.tool = r.toolNumber < 0 ? "?" : std::to_string(r.toolNumber);
    if (r.toolSpeedLength != 0) watch.tool.append(" ").append(r.toolSpeed, r.toolSpeedLength);
  }
  // Part 1 begins with source line 1 as it is, and ends with END PGM and
  // the digits the part files keep.
  if (line == 1 && r.kind == K::kBeginProgram && r.programDigits > static_cast<int>(kMaxProgramDigits)) {
    watch.programDigits = r.programDigits;
    watch.programNumber.assign(r.programNumber, static_cast<std::size_t>(std::min(r.programDigits, kKeptProgramDigits)));
  }

  // What this line sets.
  if (isMotion(r.kind)) takeRadius(watch, r.radius, line);
  readTransformDefinition(watch, r, line);
  if (r.kind == K::kCircleCentre) {
    keepNeeds(watch, kCentreState, watch.centre);
    watch.centre = StateSet{line, line, -1};
  }
  if (r.kind == K::kCycleDefinition) {
    if (r.cycleBlock == 0) {
      watch.definingCycle = r.cycle;
      watch.definingSince = line;
      // A cycle of unknown sort is taken as one that waits for its call.
      const ReadingRule* rule = cycleRule(r.cycle);
      if (rule == nullptr || rule->cycle == CycleSort::kMachining) {
        keepNeeds(watch, kCycleState, watch.cycle);
        watch.cycle = StateSet{line, line, r.cycle};
      }
    }
  } else {
    watch.definingCycle = -1;
  }
  if (r.parameterSet >= 0) {
    if (watch.parameters.empty()) watch.parameters.resize(kHighestParameter + 1);
    const auto q = static_cast<std::size_t>(r.parameterSet);
    keepNeeds(watch, kParameterState + r.parameterSet, watch.parameters[q]);
    watch.parameters[q] = StateSet{line, line, r.parameterSet};
  }
  for (int k = 0; k < r.mCount; ++k) {
    const ReadingRule* rule = mWordRule(r.mWords[k]);
    if (rule == nullptr) continue;
    if (rule->spindle == Spindle::kCounterclockwise) {
      if (watch.counterclockwiseSince == 0) watch.counterclockwiseSince = line;
    } else if (rule->spindle != Spindle::kAsBefore) {
      watch.counterclockwiseSince = 0;
    }
    // The subprograms come after the main program's end.
    if (rule->endsProgram) {
      watch.mainEnded = true;
      watch.bodySince = 0;
    }
  }
  if (r.kind == K::kLabel && r.label == 0) {
    if (watch.bodySince != 0) {
      // The cuts inside it (told so as its lines came, after the main
      // program) learn where it ends.
      const std::uint32_t since = watch.bodySince;
      const auto first = std::upper_bound(watch.cuts.begin(), watch.cuts.end(), since);
      for (auto cut = first; cut != watch.cuts.end(); ++cut) {
        CutReason& reason = watch.reasons[static_cast<std::size_t>(cut - watch.cuts.begin())];
        if (reason.hazard == CutHazard::kSubprogram && reason.since == since) reason.until = line;
      }
      markUnsafe(watch, since + 1, line, CutReason{CutHazard::kSubprogram, since, line, watch.bodyLabel});
    }
    watch.bodySince = 0;
  } else if (r.kind == K::kLabel && r.label > 0) {
    defineLabel(watch, r.label, line, part);
    if (watch.bodySince == 0) {
      watch.bodySince = line;
      watch.bodyLabel = r.label;
    }
  }
  if (r.unsure != nullptr) noteUnsure(watch, r.unsure, line);
  watch.lastKind = r.kind;
}

void watchCut(CutWatch& watch) {
  watch.cuts.push_back(watch.lines + 1);
  watch.reasons.push_back(CutReason{});
  watch.toolAtCuts.push_back(watch.tool);
}

void watchLeftOut(CutWatch& watch, std::string_view text) {
  const std::uint32_t line = watch.lines + ++watch.leftOutSeen;
  const BlockReading r = readBlock(text);
  // An end block: END PGM, STOP, a block that ends the program (M2, M30:
  // the final block's STOP M30 ends it too, without the retract such a
  // block may hold), M words that stop the spindle, a comment or an empty
  // line.
  bool ends = r.kind == K::kEndProgram || r.kind == K::kStop;
  bool stopsOnly = r.kind == K::kOther && r.unsure == nullptr && r.readCount == 0 && r.axesTaken == 0;
  for (int k = 0; k < r.mCount; ++k) {
    const ReadingRule* rule = mWordRule(r.mWords[k]);
    if (rule != nullptr && rule->endsProgram) ends = true;
    if (rule == nullptr || rule->spindle != Spindle::kOff) stopsOnly = false;
  }
  ends = ends || stopsOnly;
  if (ends) return;
  std::string what(blockKindWords(r.kind));
  if (r.kind == K::kLabel && r.label >= 0) what += " " + std::to_string(r.label);
  watch.leftOut.push_back(LeftOutLine{line, what});
}

bool cutIsSafe(const CutWatch& watch, std::uint32_t line) { return isSafe(watch, line); }

CutPlan planCuts(const CutWatch& watch, StoredNumber lineLimit, StoredNumber sourceLineCount) {
  return planFor(watch, lineLimit, sourceLineCount);
}

long smallestSafeAnswer(const CutWatch& watch, StoredNumber sourceLineCount) {
  // The list of the smallest answer, 1, is found, or its failure tells the
  // smallest that is.
  const CutList smallest = safeCutList(watch, limitOfAnswer(1), sourceLineCount);
  return smallest.found ? 1 : smallest.smallestAnswer;
}

std::vector<std::uint32_t> planSafeCuts(const SplitJob& job, JobFace& face, std::string& words) {
  if (job.sourceLineCount < 3) return {};  // copySource refuses it
  CutWatch watch;
  openForInput(kSourceFile, job.sourceName);
  const auto lastCopied = static_cast<std::uint32_t>(job.sourceLineCount) - 2;
  for (std::uint32_t line = 1; line <= lastCopied; ++line) {
    if (line % kLinesBetweenLooks == 1) face.eachLine(job, kLinesBetweenLooks);
    watchLine(watch, readLineView(kSourceFile));
  }
  closeFile(kSourceFile);
  CutPlan plan = planFor(watch, job.lineLimit, job.sourceLineCount);
  if (!plan.found) {
    words = "--safe-cuts: " + planFailureWords(plan);
    throw RunError{58, kPlacePartCount, words.c_str()};
  }
  return std::move(plan.cuts);
}

namespace {

// The part file that cut m of the watch begins: the run's parts end with
// job.partNumber, one a cut.
int partOfCut(const CutWatch& watch, const SplitJob& job, std::size_t m) {
  return static_cast<int>(job.partNumber) - static_cast<int>(watch.cuts.size()) + 1 + static_cast<int>(m);
}

// The words of each cut made, in order: empty for one that keeps the
// program whole. The plan they name is left in `plan` once a cut needed it.
std::vector<std::string> wordsOfCuts(const CutWatch& watch, const SplitJob& job, bool restarted, CutPlan& plan,
                                     bool& planned, bool english) {
  std::vector<std::string> words(watch.cuts.size());
  planned = false;
  for (std::size_t m = 0; m < watch.cuts.size(); ++m) {
    const CutReason& reason = watch.reasons[m];
    if (reason.hazard == CutHazard::kNone) continue;
    const std::string part = partName(job, partOfCut(watch, job, m));
    // TRANSLATORS: the part file, then how its cut breaks the program
    // ("inside a subprogram (...)").
    words[m] = fill(cutText(english, N_("%s starts %s")), {part, hazardWords(reason, english)});
    // A restart takes the count's cuts: --safe-cuts does not go with it.
    if (restarted) continue;
    if (!planned) {
      plan = planFor(watch, job.lineLimit, job.sourceLineCount);
      planned = true;
    }
    if (plan.found && m < plan.cuts.size()) {
      words[m] = fill(cutText(english, N_("%s starts %s; --safe-cuts would cut before line %s")),
                      {part, hazardWords(reason, english), withThousands(plan.cuts[m])});
    }
  }
  return words;
}

}  // namespace

std::string cutHazardWords(const CutWatch& watch, std::size_t m) {
  if (m >= watch.reasons.size() || watch.reasons[m].hazard == CutHazard::kNone) return "";
  return hazardWords(watch.reasons[m], false);
}

std::vector<std::string> unsafeCutWords(const CutWatch& watch, const SplitJob& job, bool restarted) {
  CutPlan plan;
  bool planned = false;
  return wordsOfCuts(watch, job, restarted, plan, planned, true);
}

std::string cutWarnings(const CutWatch& watch, const SplitJob& job, bool restarted) {
  std::string text;
  CutPlan plan;
  bool planned = false;
  // The watch counts parts from its first line's; a restart's first cut
  // begins part job.partNumber - (cuts - 1).
  const int shift = partOfCut(watch, job, 0) - 2;
  for (const std::string& words : wordsOfCuts(watch, job, restarted, plan, planned, false)) {
    if (!words.empty()) text += std::string(kProgramName) + ": " + words + '\n';
  }
  if (planned && !plan.found) {
    text += kProgramName;
    text += ": " + fill(tr("--safe-cuts would end the run: %s"), {planFailureWords(plan)}) + '\n';
  }
  for (const auto& [label, use] : watch.labels) {
    if (use.line == 0 || use.elsewhere == 0) continue;
    text += kProgramName;
    text += ": ";
    const std::string labelText = std::to_string(label);
    const std::string in = partName(job, use.part + shift);
    const std::string from = partName(job, use.firstElsewherePart + shift);
    if (use.elsewhere > 1) {
      const auto more = static_cast<unsigned long>(use.elsewhere - 1);
      // TRANSLATORS: the label, its line, its part file, the line of the
      // first call from elsewhere, that call's part file, how many more.
      text += fill(trn("LBL %s on source line %s is in %s but is called from source line %s in %s and %s more call "
                       "from other part files; no cut mends that",
                       "LBL %s on source line %s is in %s but is called from source line %s in %s and %s more calls "
                       "from other part files; no cut mends that",
                       more),
                   {labelText, withThousands(use.line), in, withThousands(use.firstElsewhere), from,
                    withThousands(more)});
    } else {
      text += fill(tr("LBL %s on source line %s is in %s but is called from source line %s in %s; no cut mends "
                      "that"),
                   {labelText, withThousands(use.line), in, withThousands(use.firstElsewhere), from});
    }
    text += '\n';
  }
  if (watch.programDigits != 0) {
    const std::string number = watch.programNumber + (watch.programDigits > kKeptProgramDigits ? "..." : "");
    text += kProgramName;
    text += ": ";
    // TRANSLATORS: English says "digits" whatever the number (it is
    // always more than the part files keep).
    text += fill(trn("the program number %s on source line 1 has %s digits, the part files keep %s: %s begins with "
                     "it and ends with END PGM %s, which the control refuses; no cut mends that",
                     "the program number %s on source line 1 has %s digits, the part files keep %s: %s begins with "
                     "it and ends with END PGM %s, which the control refuses; no cut mends that",
                     static_cast<unsigned long>(watch.programDigits)),
                 {number, std::to_string(watch.programDigits), std::to_string(kMaxProgramDigits), partName(job, 1),
                  watch.programNumber.substr(0, kMaxProgramDigits)});
    text += '\n';
  }
  for (const LeftOutLine& left : watch.leftOut) {
    text += kProgramName;
    text += ": ";
    if (left.what.empty()) {
      text += fill(tr("source line %s is one of the source's last two lines, which the final block (STOP M30, END "
                      "PGM) replaces, but it is no end block: what it does is lost; no cut mends that"),
                   {withThousands(left.line)});
    } else {
      // TRANSLATORS: the line and its block's kind (CALL PGM, LBL 3).
      text += fill(tr("source line %s (%s) is one of the source's last two lines, which the final block (STOP "
                      "M30, END PGM) replaces, but it is no end block: what it does is lost; no cut mends that"),
                   {withThousands(left.line), left.what});
    }
    text += '\n';
  }
  if (!watch.cuts.empty()) {
    for (const UnsureNote& note : watch.unsure) {
      text += kProgramName;
      text += ": ";
      if (note.count > 1) {
        // TRANSLATORS: the first line, how many more lines, what the
        // reading does not know of them.
        text += fill(tr("source line %s (and %s more): %s; what it carries across a cut is not checked"),
                     {withThousands(note.line), withThousands(note.count - 1), tr(note.why)});
      } else {
        text += fill(tr("source line %s: %s; what it carries across a cut is not checked"),
                     {withThousands(note.line), tr(note.why)});
      }
      text += '\n';
    }
  }
  return text;
}
