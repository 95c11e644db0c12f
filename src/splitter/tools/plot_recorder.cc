#include "splitter/tools/plot_recorder.h"

#include <algorithm>
#include <cmath>
#include <csignal>

#include "splitter/job/axis_words.h"
#include "splitter/job/line_scan.h"
#include "splitter/dialect/block_reading.h"
#include "splitter/job/part_files.h"
#include "splitter/job/stale_parts.h"
#include "textio/files/file_error.h"
#include "textio/files/line_files.h"
#include "textio/messages.h"
#include "textio/numbers/number_text.h"
#include "textio/run_error.h"
#include "textio/screen/cp866.h"
#include "textio/system/system_files.h"

namespace {

// ---- The blocks ---------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool allValueCharacters(std::string_view text) {
  for (const char c : text) {
    if (!isValueCharacter(c)) return false;
  }
  return true;
}

bool holdsDigit(std::string_view text) {
  for (const char c : text) {
    if (isDigit(c)) return true;
  }
  return false;
}

// The text from `at` to the next blank.
std::string_view wordFrom(std::string_view line, std::size_t at) {
  std::size_t end = at;
  while (end < line.size() && !isBlank(line[end])) ++end;
  return line.substr(at, end - at);
}

// Whether the letter at `at` begins a word, or follows the I of one
// (incremental).
bool startsWord(std::string_view line, std::size_t at) { return at == 0 || isBlank(line[at - 1]); }
bool followsI(std::string_view line, std::size_t at) {
  return at >= 1 && line[at - 1] == 'I' && startsWord(line, at - 1);
}

// The next place of `letter` from `at` on that begins a word of it, before
// `end`; kNotFound for none.
std::size_t nextWordOf(std::string_view line, char letter, std::size_t at, std::size_t end) {
  for (; at < end; at = line.find(letter, at + 1)) {
    if (startsWord(line, at) || followsI(line, at)) return at;
  }
  return kNotFound;
}

// A word's value: value characters only, with a digit among them.
bool isValueText(std::string_view text) { return !text.empty() && allValueCharacters(text) && holdsDigit(text); }

// The kind as the picture takes it from the block's reading.
PlotBlockKind plotKind(const BlockReading& reading) {
  switch (reading.kind) {
    case BlockKind::kLine:
      return PlotBlockKind::kStraight;
    case BlockKind::kCircle:
      return PlotBlockKind::kCircle;
    case BlockKind::kCircleCentre:
      return PlotBlockKind::kCentre;
    case BlockKind::kRadiusArc:
      return PlotBlockKind::kRadiusArc;
    case BlockKind::kTangentArc:
      return PlotBlockKind::kTangentArc;
    case BlockKind::kRounding:
      return PlotBlockKind::kRounding;
    case BlockKind::kChamfer:
      return PlotBlockKind::kChamfer;
    case BlockKind::kCycleDefinition: {
      // A datum shift, rotation or scaling moves every later point; a
      // mirror image (whose order with a rotation the picture does not
      // know) and a cycle not known are not followed.
      const ReadingRule* rule = cycleRule(reading.cycle);
      if (rule == nullptr || rule->cycle == CycleSort::kUnknown) return PlotBlockKind::kUnread;
      if (rule->cycle != CycleSort::kTransform) return PlotBlockKind::kNoMove;
      return reading.cycle == kDatumShiftCycle || reading.cycle == kRotationCycle || reading.cycle == kScalingCycle
                 ? PlotBlockKind::kTransform
                 : PlotBlockKind::kUnread;
    }
    case BlockKind::kLabel:
    case BlockKind::kToolDefinition:
    case BlockKind::kToolCall:
    case BlockKind::kBeginProgram:
    case BlockKind::kEndProgram:
    case BlockKind::kBlankForm:
    case BlockKind::kStop:
      return PlotBlockKind::kNoMove;
    case BlockKind::kOther:  // M words alone, a comment; or a block not known
      return reading.unsure == nullptr ? PlotBlockKind::kNoMove : PlotBlockKind::kUnread;
    default:  // polar moves, cycle, label and program calls, FN
      return PlotBlockKind::kUnread;
  }
}

// The value text after the first word from `from` on that begins with
// `name` (RND's R, CHF's own word, a rotation's ROT, a scaling's SCL), or
// the word after it when the name stands alone; empty when there is none.
std::string_view namedValue(std::string_view text, std::string_view name, std::size_t from, bool& incremental) {
  for (std::size_t at = text.find(name, from); at != std::string_view::npos; at = text.find(name, at + 1)) {
    if (!startsWord(text, at) && !followsI(text, at)) continue;
    incremental = followsI(text, at);
    std::string_view value = wordFrom(text, at).substr(name.size());
    if (value.empty()) {
      std::size_t next = at + name.size();
      while (next < text.size() && isBlank(text[next])) ++next;
      value = wordFrom(text, next);
    }
    return value;
  }
  return std::string_view();
}

// CR's radius: the first R word with a sign (RL, RR, R0 are the radius
// compensation).
std::string_view arcRadius(std::string_view line, std::size_t end) {
  for (std::size_t at = nextWordOf(line, 'R', line.find('R'), end); at != kNotFound;
       at = nextWordOf(line, 'R', line.find('R', at + 1), end)) {
    if (at + 1 < line.size() && (line[at + 1] == '+' || line[at + 1] == '-')) return wordFrom(line, at).substr(1);
  }
  return std::string_view();
}

// ---- The path and its thinning --------------------------------------------

double distance(PlotPoint a, PlotPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// How far the tool travels on a move from `from`: an arc along its circle.
double pathLength(const PlotMove& move, PlotPoint from) {
  if (move.shape == PlotShape::kArc) {
    const ArcTurn arc = arcTurn(from, move.centre, move.to, move.clockwise);
    if (arc.onCircle) return arc.radius * std::fabs(arc.turn);
  }
  return distance(from, move.to);
}

// Whether `move`, which starts at `from`, is passed over: the path from
// the last move kept to its end, `travelled` before it, is shorter than
// mergeDistance. A move that an arc follows is kept, the arc drawn from
// its own start. `next` takes over a pen lift passed over.
bool passOver(const PlotMove& move, PlotPoint from, double& travelled, double mergeDistance, PlotMove& next) {
  const double along = storedDouble(travelled + pathLength(move, from));
  if (next.shape == PlotShape::kArc || !(along < mergeDistance)) {
    travelled = 0;
    return false;
  }
  travelled = along;
  if (move.shape == PlotShape::kJump) next.shape = PlotShape::kJump;
  return true;
}

void keepMove(PlotRecording& recording, const PlotMove& move) {
  PlotPicture& picture = recording.picture;
  std::vector<PlotMove>& moves = picture.moves;
  moves.push_back(move);
  if (moves.size() <= kMostPlotPoints) return;
  // Merged again at twice the distance, as often as it takes to halve them.
  if (!(picture.mergeDistance > 0)) picture.mergeDistance = kLeastMergeDistance;
  while (moves.size() > kMostPlotPoints / 2) {
    picture.mergeDistance *= 2;
    thinMoves(moves, picture.mergeDistance);
  }
  recording.travelled = 0;
}

void addMove(PlotRecording& recording, PlotMove move, PlotPoint from) {
  PlotPicture& picture = recording.picture;
  move.part = static_cast<std::uint16_t>(picture.parts.size() - 1);
  PlotBox& extent = picture.extent;
  const PlotBox before = extent;
  includePoint(extent, move.to);
  if (move.shape == PlotShape::kArc) includeArc(extent, from, move.centre, move.to, move.clockwise);
  if (move.shape != PlotShape::kJump) ++picture.movesRead;
  // The extent only grows, and the distance with it: a point merged
  // earlier lies closer still. A single point has no scale yet.
  const bool grown = extent.minX != before.minX || extent.maxX != before.maxX || extent.minY != before.minY ||
                     extent.maxY != before.maxY;
  if (grown && (extent.maxX > extent.minX || extent.maxY > extent.minY)) {
    picture.mergeDistance = std::max(picture.mergeDistance, kMergePixels / topViewScale(extent));
  }
  if (recording.hasPending) {
    std::vector<PlotMove>& moves = picture.moves;
    if (moves.empty() || !passOver(recording.pending, recording.pendingFrom, recording.travelled,
                                   picture.mergeDistance, move)) {
      keepMove(recording, recording.pending);
    }
  }
  recording.pending = move;
  recording.pendingFrom = from;
  recording.hasPending = true;
}

// ---- Z over the lines ---------------------------------------------------------

void addZ(PlotRecording& recording, std::uint32_t line, double z) {
  PlotPicture& picture = recording.picture;
  const std::uint16_t part = static_cast<std::uint16_t>(picture.parts.size() - 1);
  const std::uint32_t column = (line - 1) / recording.linesPerColumn;
  std::vector<PlotZSpan>& spans = picture.zSpans;
  if (spans.empty() || spans.back().part != part || column != recording.column) {
    PlotZSpan span;
    span.firstLine = span.lastLine = line;
    span.first = span.low = span.high = span.last = z;
    span.part = part;
    spans.push_back(span);
    recording.column = column;
    return;
  }
  PlotZSpan& span = spans.back();
  span.lastLine = line;
  span.low = std::min(span.low, z);
  span.high = std::max(span.high, z);
  span.last = z;
}

// ---- The captures -------------------------------------------------------------

// The value of a value text as the job reads it (parseNumber); false for
// one that names no number the page can place.
bool textValue(std::string_view text, double& value) {
  if (!holdsDigit(text)) return false;
  const double v = static_cast<double>(toLongDouble(parseNumber(text)));
  if (!std::isfinite(v) || std::fabs(v) > 1e15) return false;
  value = v;
  return true;
}

// The same, the last text of each axis remembered: most lines repeat it.
bool axisValue(PlotRecording& recording, int axis, std::string_view text, double& value) {
  if (text == recording.lastText[axis]) {
    value = recording.lastValue[axis];
    return true;
  }
  if (!textValue(text, value)) return false;
  recording.lastText[axis].assign(text.data(), text.size());
  recording.lastValue[axis] = value;
  return true;
}

void start(PlotRecording& recording, const SplitJob& job) {
  PlotPicture& picture = recording.picture;
  recording.started = true;
  // The page's text is UTF-8; a name in code page 866 is turned into it.
  if (sys::pathsAreCp866()) {
    for (const char c : job.sourceName) picture.sourceName += utf8OfCp866(static_cast<unsigned char>(c));
  } else {
    picture.sourceName = job.sourceName;
  }
  picture.sourceLines = static_cast<std::uint32_t>(job.sourceLineCount);
  picture.retractText = std::string(kRetractText);
  textValue(picture.retractText, picture.retract);
  const double columns = std::floor(kStripArea.width - 2 * kPlotInnerMargin);
  recording.linesPerColumn =
      static_cast<std::uint32_t>(std::max(1.0, std::ceil(picture.sourceLines / columns)));
  PlotPart first;
  first.name = partFileName(job.partSuffix);
  first.number = static_cast<int>(job.partNumber);
  first.firstLine = 1;
  first.written = recording.firstKeptLine <= 1;
  picture.parts.push_back(first);
}

// After a block the picture cannot follow: where the tool is, the centre,
// the way the path went are not known; a rounding or chamfer waiting for
// its next element is left as a sharp corner.
void forgetPosition(PlotRecording& recording) {
  for (bool& known : recording.penKnown) known = false;
  recording.centreKnown = false;
  recording.tangentKnown = false;
  if (recording.corner != PlotBlockKind::kNoMove) ++recording.picture.approximated;
  recording.corner = PlotBlockKind::kNoMove;
}

void finishPart(PlotRecording& recording, const SplitJob& job) {
  PlotPart& part = recording.picture.parts.back();
  part.lineCount = partLineCount(job);
  part.lastLine = static_cast<std::uint32_t>(job.copiedCount);
}

// ---- What the control does with a block --------------------------------------

constexpr double kPi = 3.14159265358979323846;

// The cosine and sine of a rotation in degrees, exact for quarter turns.
void turnOf(double degrees, double& c, double& s) {
  const double quarters = degrees / 90;
  if (quarters == std::floor(quarters) && std::fabs(quarters) < 1e9) {
    static const double kCos[] = {1, 0, -1, 0}, kSin[] = {0, 1, 0, -1};
    const long k = static_cast<long>(quarters) % 4;
    c = kCos[(k + 4) % 4];
    s = kSin[(k + 4) % 4];
    return;
  }
  c = std::cos(degrees * kPi / 180);
  s = std::sin(degrees * kPi / 180);
}

// A programmed point where the tool goes under the transform: scaled,
// turned, then shifted. An axis is known where every axis it takes is.
void toMachine(const PlotTransform& t, const double p[kAxisCount], const bool known[kAxisCount],
               double out[kAxisCount], bool outKnown[kAxisCount]) {
  const double c = t.cosine, s = t.sine;
  const bool plane = known[kAxisX] && known[kAxisY];
  const bool turned = s != 0 || c != 1;
  const double x = t.scale * p[kAxisX], y = t.scale * p[kAxisY];
  const bool knownX = turned ? plane : known[kAxisX];
  const bool knownY = turned ? plane : known[kAxisY];
  out[kAxisX] = t.shift[kAxisX] + (turned ? c * x - s * y : x);
  out[kAxisY] = t.shift[kAxisY] + (turned ? s * x + c * y : y);
  out[kAxisZ] = t.shift[kAxisZ] + t.scale * p[kAxisZ];
  outKnown[kAxisX] = knownX;
  outKnown[kAxisY] = knownY;
  outKnown[kAxisZ] = known[kAxisZ];
}

// The tool's place as the program names it under the transform.
void programPosition(const PlotRecording& recording, double p[kAxisCount], bool known[kAxisCount]) {
  const PlotTransform& t = recording.transform;
  const double c = t.cosine, s = t.sine;
  const bool turned = s != 0 || c != 1;
  const bool plane = recording.penKnown[kAxisX] && recording.penKnown[kAxisY];
  const double x = recording.pen[kAxisX] - t.shift[kAxisX], y = recording.pen[kAxisY] - t.shift[kAxisY];
  p[kAxisX] = (turned ? c * x + s * y : x) / t.scale;
  p[kAxisY] = (turned ? -s * x + c * y : y) / t.scale;
  p[kAxisZ] = (recording.pen[kAxisZ] - t.shift[kAxisZ]) / t.scale;
  known[kAxisX] = turned ? plane : recording.penKnown[kAxisX];
  known[kAxisY] = turned ? plane : recording.penKnown[kAxisY];
  known[kAxisZ] = recording.penKnown[kAxisZ];
}

// The block's axis words into a programmed point: absolute, or added to
// what it was (incremental, known only where it was known).
void takeAxes(const PlotBlock& block, const double values[kAxisCount], double p[kAxisCount],
              bool known[kAxisCount]) {
  for (int axis = 0; axis < kAxisCount; ++axis) {
    if (block.axisText[axis].empty()) continue;
    if (block.incremental[axis]) {
      p[axis] += values[axis];
    } else {
      p[axis] = values[axis];
      known[axis] = true;
    }
  }
}

// A datum shift, rotation or scaling: in force from here on; the tool
// stays where it is.
void changeTransform(PlotRecording& recording, const PlotBlock& block, const double values[kAxisCount],
                     double value) {
  PlotTransform& t = recording.transform;
  if (block.cycleBlock == 0) return;
  if (block.cycle == kDatumShiftCycle) {
    for (int axis = 0; axis < kAxisCount; ++axis) {
      if (block.axisText[axis].empty()) continue;
      t.shift[axis] = block.incremental[axis] ? t.shift[axis] + values[axis] : values[axis];
    }
  } else if (block.cycle == kRotationCycle) {
    t.rotation = block.incremental[0] ? t.rotation + value : value;
    turnOf(t.rotation, t.cosine, t.sine);
  } else if (value > 0) {
    t.scale = value;
  } else {
    ++recording.picture.skippedLines;
    forgetPosition(recording);
  }
}

PlotPoint minus(PlotPoint a, PlotPoint b) { return {a.x - b.x, a.y - b.y}; }
double cross(PlotPoint a, PlotPoint b) { return a.x * b.y - a.y * b.x; }

// The way the path goes on at the end of an arc about `centre`.
PlotPoint arcTangent(PlotPoint end, PlotPoint centre, bool clockwise) {
  const PlotPoint r = minus(end, centre);
  return clockwise ? PlotPoint{r.y, -r.x} : PlotPoint{-r.y, r.x};
}

// CR: the centre of the circle of radius r through both ends that turns
// that way; R+ the shorter arc, R- the longer. False when the ends are
// farther apart than the circle is wide.
bool radiusArcCentre(PlotPoint from, PlotPoint to, double r, bool clockwise, PlotPoint& centre) {
  const PlotPoint d = minus(to, from);
  const double chord = std::hypot(d.x, d.y);
  const double radius = std::fabs(r);
  if (!(chord > 0) || chord > 2 * radius) return false;
  const double h = std::sqrt(std::max(0.0, radius * radius - chord * chord / 4));
  // Left of the way from the start to the end for a counter-clockwise
  // arc shorter than half the circle.
  const double side = (clockwise ? -1 : 1) * (r > 0 ? 1 : -1);
  centre = {from.x + d.x / 2 - side * h * d.y / chord, from.y + d.y / 2 + side * h * d.x / chord};
  return true;
}

// CT: the centre of the arc from `from`, leaving it along `tangent`, to
// `to`; false when `to` lies on the tangent's line (a straight move).
bool tangentArcCentre(PlotPoint from, PlotPoint tangent, PlotPoint to, PlotPoint& centre, bool& clockwise) {
  const double length = std::hypot(tangent.x, tangent.y);
  if (!(length > 0)) return false;
  const PlotPoint normal{-tangent.y / length, tangent.x / length};  // to the left
  const PlotPoint d = minus(to, from);
  const double across = normal.x * d.x + normal.y * d.y;
  if (std::fabs(across) < 1e-9 * std::max(1.0, std::hypot(d.x, d.y))) return false;
  const double k = (d.x * d.x + d.y * d.y) / (2 * across);
  centre = {from.x + normal.x * k, from.y + normal.y * k};
  clockwise = k < 0;
  return true;
}

// A rounding or chamfer given before this move, between the straight move
// that ends at `corner` (held as the pending move) and this straight one:
// the pending move ends short of the corner, the arc or chamfer is added,
// and this move begins where it ends (`from` moved there). Where it cannot
// be drawn so (a circle beside the corner, sides too short), the corner is
// drawn sharp and marked.
void roundCorner(PlotRecording& recording, const PlotMove& move, PlotPoint& from) {
  PlotPicture& picture = recording.picture;
  const PlotBlockKind kind = recording.corner;
  recording.corner = PlotBlockKind::kNoMove;
  const PlotPoint corner = from;
  bool drawn = false;
  if (recording.hasPending && recording.pending.shape == PlotShape::kLine && move.shape == PlotShape::kLine &&
      recording.pending.to.x == corner.x && recording.pending.to.y == corner.y) {
    const PlotPoint a = minus(corner, recording.pendingFrom), b = minus(move.to, corner);
    const double lengthA = std::hypot(a.x, a.y), lengthB = std::hypot(b.x, b.y);
    const PlotPoint u1{a.x / lengthA, a.y / lengthA}, u2{b.x / lengthB, b.y / lengthB};
    const double turn = std::atan2(std::fabs(cross(u1, u2)), u1.x * u2.x + u1.y * u2.y);
    const double size = recording.cornerSize;
    const double back = kind == PlotBlockKind::kChamfer ? size : size * std::tan(turn / 2);
    if (turn < 1e-9) {
      drawn = true;  // no corner: nothing to round
    } else if (turn < kPi - 1e-9 && back < lengthA && back < lengthB) {
      const PlotPoint start{corner.x - u1.x * back, corner.y - u1.y * back};
      const PlotPoint end{corner.x + u2.x * back, corner.y + u2.y * back};
      recording.pending.to = start;
      PlotMove joint;
      joint.to = end;
      joint.rapid = move.rapid;
      if (kind == PlotBlockKind::kRounding) {
        const bool left = cross(u1, u2) > 0;
        joint.shape = PlotShape::kArc;
        joint.clockwise = !left;
        joint.centre = left ? PlotPoint{start.x - u1.y * size, start.y + u1.x * size}
                            : PlotPoint{start.x + u1.y * size, start.y - u1.x * size};
      } else {
        joint.shape = PlotShape::kLine;
      }
      addMove(recording, joint, start);
      from = end;
      drawn = true;
    }
  }
  if (!drawn) {
    ++picture.approximated;
    if (picture.sharpCorners.size() < kMostSharpCorners) picture.sharpCorners.push_back(corner);
  }
}

// A straight move or a circle: where the tool goes, and how it is drawn.
void recordMove(PlotRecording& recording, const PlotBlock& block, const double values[kAxisCount], double value) {
  PlotPicture& picture = recording.picture;
  PlotPoint from{recording.pen[kAxisX], recording.pen[kAxisY]};
  const bool knownBefore = recording.penKnown[kAxisX] && recording.penKnown[kAxisY];
  double p[kAxisCount];
  bool known[kAxisCount];
  programPosition(recording, p, known);
  takeAxes(block, values, p, known);
  toMachine(recording.transform, p, known, recording.pen, recording.penKnown);
  const bool movesXY = !block.axisText[kAxisX].empty() || !block.axisText[kAxisY].empty() ||
                       block.kind != PlotBlockKind::kStraight;
  if (!movesXY) return;
  if (!recording.penKnown[kAxisX] || !recording.penKnown[kAxisY]) {
    recording.tangentKnown = false;
    if (recording.corner != PlotBlockKind::kNoMove) ++picture.approximated;
    recording.corner = PlotBlockKind::kNoMove;
    return;
  }
  PlotMove move;
  move.to = {recording.pen[kAxisX], recording.pen[kAxisY]};
  move.rapid = block.rapid;
  const bool still = move.to.x == from.x && move.to.y == from.y;
  const bool clockwise = block.direction < 0;
  PlotPoint centre;
  bool turnsClockwise = clockwise;
  if (!knownBefore) {
    move.shape = PlotShape::kJump;
  } else if (block.kind == PlotBlockKind::kStraight) {
    if (still) return;
    move.shape = PlotShape::kLine;
  } else if (block.kind == PlotBlockKind::kCircle && recording.centreKnown && block.direction != 0 &&
             arcTurn(from, recording.centre, move.to, clockwise).onCircle) {
    move.shape = PlotShape::kArc;
    move.centre = recording.centre;
    move.clockwise = clockwise;
  } else if (block.kind == PlotBlockKind::kRadiusArc && block.direction != 0 &&
             radiusArcCentre(from, move.to, value * recording.transform.scale, clockwise, centre)) {
    move.shape = PlotShape::kArc;
    move.centre = centre;
    move.clockwise = clockwise;
  } else if (block.kind == PlotBlockKind::kTangentArc && recording.tangentKnown && !still &&
             tangentArcCentre(from, recording.tangent, move.to, centre, turnsClockwise)) {
    move.shape = PlotShape::kArc;
    move.centre = centre;
    move.clockwise = turnsClockwise;
  } else if (block.kind == PlotBlockKind::kTangentArc && recording.tangentKnown && !still) {
    move.shape = PlotShape::kLine;  // the end lies straight ahead
  } else if (!still) {
    move.shape = PlotShape::kChord;
    ++picture.approximated;
  } else {
    // A circle back to its start without what it needs to be drawn.
    ++picture.skippedLines;
    return;
  }
  if (recording.corner != PlotBlockKind::kNoMove && move.shape != PlotShape::kJump) {
    roundCorner(recording, move, from);
  }
  recording.tangentKnown = move.shape != PlotShape::kJump;
  recording.tangent = move.shape == PlotShape::kArc ? arcTangent(move.to, move.centre, move.clockwise)
                                                    : minus(move.to, from);
  addMove(recording, move, from);
}

}  // namespace

PlotBlock readPlotBlock(std::string_view line) {
  const LineScan scan = scanLine(line);
  return readPlotBlock(line, scan, readBlock(line, scan));
}

PlotBlock readPlotBlock(std::string_view line, const LineScan& scan, const BlockReading& reading) {
  PlotBlock block;
  block.kind = plotKind(reading);
  block.rapid = reading.rapid;
  block.direction = reading.turn == Turn::kPlus ? 1 : reading.turn == Turn::kMinus ? -1 : 0;
  block.cycle = reading.cycle;
  block.cycleBlock = reading.cycleBlock;
  if (block.kind == PlotBlockKind::kNoMove || block.kind == PlotBlockKind::kUnread) return block;
  PlotBlock unread;
  unread.kind = PlotBlockKind::kUnread;
  // A value that comes from a Q parameter is known only as the program runs.
  if (reading.readCount != 0) return unread;
  // Nothing after the comment counts.
  std::size_t end = line.size();
  if (scan.axis[kAxisX] != kNotFound || scan.axis[kAxisY] != kNotFound || scan.axis[kAxisZ] != kNotFound ||
      block.kind == PlotBlockKind::kRounding || block.kind == PlotBlockKind::kChamfer ||
      block.kind == PlotBlockKind::kRadiusArc || block.kind == PlotBlockKind::kTransform) {
    end = std::min(end, line.find(';'));
  }
  // The axis words, from the first of each letter the line scan placed:
  // each once, its value a number; a centre in X and Y, a helix not.
  for (int axis = 0; axis < kAxisCount; ++axis) {
    const char letter = static_cast<char>('X' + axis);
    const std::size_t at = nextWordOf(line, letter, scan.axis[axis], end);
    if (at == kNotFound) continue;
    const std::string_view value = wordFrom(line, at).substr(1);
    if (!isValueText(value) || nextWordOf(line, letter, line.find(letter, at + 1), end) != kNotFound) return unread;
    if (axis == kAxisZ && block.kind != PlotBlockKind::kStraight && block.kind != PlotBlockKind::kTransform) {
      return unread;
    }
    block.axisText[axis] = value;
    block.incremental[axis] = followsI(line, at);
  }
  bool incremental = false;
  switch (block.kind) {
    case PlotBlockKind::kRadiusArc:
      block.valueText = arcRadius(line, end);
      break;
    case PlotBlockKind::kRounding: {
      const std::size_t word = line.find("RND");
      block.valueText = namedValue(line.substr(0, end), "R", word == kNotFound ? 0 : word + 3, incremental);
      break;
    }
    case PlotBlockKind::kChamfer:
      block.valueText = namedValue(line.substr(0, end), "CHF", 0, incremental);
      break;
    case PlotBlockKind::kTransform:
      if (block.cycleBlock == 0) return block;  // the cycle's name: nothing to take yet
      if (block.cycle == kRotationCycle) {
        block.valueText = namedValue(line.substr(0, end), "ROT", 0, incremental);
        block.incremental[0] = incremental;
      } else if (block.cycle == kScalingCycle) {
        block.valueText = namedValue(line.substr(0, end), "SCL", 0, incremental);
      } else if (line.substr(0, end).find('#') != std::string_view::npos) {
        return unread;  // a datum from a table the picture does not have
      }
      break;
    default:
      return block;
  }
  if (block.kind == PlotBlockKind::kTransform && block.cycle == kDatumShiftCycle) return block;
  if (!isValueText(block.valueText)) return unread;
  return block;
}

void thinMoves(std::vector<PlotMove>& moves, double mergeDistance) {
  const std::size_t count = moves.size();
  if (count < 3) return;
  std::size_t kept = 1;
  double travelled = 0;
  PlotPoint from = moves[0].to;
  for (std::size_t i = 1; i + 1 < count; ++i) {
    // moves[i - 1] still holds the move before this one: kept never
    // passes i.
    const PlotPoint end = moves[i].to;
    if (!passOver(moves[i], from, travelled, mergeDistance, moves[i + 1])) moves[kept++] = moves[i];
    from = end;
  }
  moves[kept++] = moves[count - 1];
  moves.resize(kept);
}

void recordLine(PlotRecording& recording, const SplitJob& job, std::string_view line) {
  const LineScan scan = scanLine(line);
  recordLine(recording, job, line, scan, readBlock(line, scan));
}

void recordLine(PlotRecording& recording, const SplitJob& job, std::string_view line, const LineScan& scan,
                const BlockReading& reading) {
  if (!recording.started) start(recording, job);
  PlotPicture& picture = recording.picture;
  const std::uint32_t lineNumber = static_cast<std::uint32_t>(job.copiedCount);
  PlotBlock block = readPlotBlock(line, scan, reading);
  double values[kAxisCount] = {0, 0, 0};
  double value = 0;
  if (block.kind != PlotBlockKind::kNoMove && block.kind != PlotBlockKind::kUnread) {
    for (int axis = 0; axis < kAxisCount; ++axis) {
      const std::string_view text = block.axisText[axis];
      if (!text.empty() && !axisValue(recording, axis, text, values[axis])) block.kind = PlotBlockKind::kUnread;
    }
    if (!block.valueText.empty() && !textValue(block.valueText, value)) block.kind = PlotBlockKind::kUnread;
  }
  switch (block.kind) {
    case PlotBlockKind::kNoMove:
      break;
    case PlotBlockKind::kUnread:
      ++picture.skippedLines;
      forgetPosition(recording);
      break;
    case PlotBlockKind::kTransform:
      changeTransform(recording, block, values, value);
      break;
    case PlotBlockKind::kRounding:
    case PlotBlockKind::kChamfer:
      if (value > 0) {
        recording.corner = block.kind;
        recording.cornerSize = value * recording.transform.scale;
      } else {
        ++picture.skippedLines;
      }
      break;
    case PlotBlockKind::kCentre: {
      // An axis the block leaves out is the tool's own.
      double centre[kAxisCount];
      bool known[kAxisCount];
      programPosition(recording, centre, known);
      takeAxes(block, values, centre, known);
      double machine[kAxisCount];
      toMachine(recording.transform, centre, known, machine, known);
      recording.centreKnown = known[kAxisX] && known[kAxisY];
      recording.centre = {machine[kAxisX], machine[kAxisY]};
      break;
    }
    default:
      recordMove(recording, block, values, value);
  }
  if (recording.penKnown[kAxisZ]) addZ(recording, lineNumber, recording.pen[kAxisZ]);
}

void recordPartFinished(PlotRecording& recording, const SplitJob& job) {
  if (!recording.started) start(recording, job);
  finishPart(recording, job);
}

void recordPartStarted(PlotRecording& recording, const SplitJob& job) {
  if (!recording.started) start(recording, job);
  PlotPicture& picture = recording.picture;
  PlotCut cut;
  cut.part = static_cast<std::uint16_t>(picture.parts.size());
  cut.sourceLine = static_cast<std::uint32_t>(job.copiedCount) + 1;
  // A text of a sign alone ("+", as a capture of "X+" leaves it) holds no
  // number: the register reads 0 there, and the mark says so.
  bool exact[2] = {true, true};
  cut.backToKnown = true;
  for (int axis = kAxisX; axis <= kAxisY; ++axis) {
    const std::string& text = job.axisText[axis];
    double& value = axis == kAxisX ? cut.backTo.x : cut.backTo.y;
    if (textValue(text, value)) continue;
    exact[axis] = false;
    value = 0;
    cut.backToKnown = cut.backToKnown && !text.empty() && allValueCharacters(text);
  }
  if (cut.backToKnown && !(exact[kAxisX] && exact[kAxisY])) {
    cut.backToNote = "the opening block's ";
    cut.backToNote += !exact[kAxisX] ? "X" + job.axisText[kAxisX] : "";
    cut.backToNote += !exact[kAxisX] && !exact[kAxisY] ? " " : "";
    cut.backToNote += !exact[kAxisY] ? "Y" + job.axisText[kAxisY] : "";
    cut.backToNote += " holds no number: drawn at 0";
  }
  cut.fromKnown = recording.penKnown[kAxisX] && recording.penKnown[kAxisY];
  cut.from = {recording.pen[kAxisX], recording.pen[kAxisY]};
  cut.approachText = approachText(job);
  textValue(cut.approachText, cut.approach);
  cut.zText = job.axisText[kAxisZ];
  cut.zKnown = textValue(cut.zText, cut.z);
  if (cut.backToKnown) includePoint(picture.extent, cut.backTo);
  picture.cuts.push_back(cut);
  PlotPart part;
  part.name = partFileName(job.partSuffix);
  part.number = static_cast<int>(job.partNumber);
  part.firstLine = cut.sourceLine;
  part.written = part.firstLine >= recording.firstKeptLine;
  picture.parts.push_back(part);
}

void recordRunEnd(PlotRecording& recording, const SplitJob& job) {
  if (!recording.started) start(recording, job);
  finishPart(recording, job);
  if (recording.hasPending) keepMove(recording, recording.pending);
  recording.hasPending = false;
}

void recordCutWarnings(PlotRecording& recording, const CutWatch& watch, const SplitJob& job, bool restarted) {
  const std::vector<std::string> words = unsafeCutWords(watch, job, restarted);
  for (PlotCut& cut : recording.picture.cuts) {
    const auto made = std::lower_bound(watch.cuts.begin(), watch.cuts.end(), cut.sourceLine);
    if (made == watch.cuts.end() || *made != cut.sourceLine) continue;
    cut.warning = words[static_cast<std::size_t>(made - watch.cuts.begin())];
  }
}

namespace {

// The new picture while it is written: the path is set before the flag and
// not changed while it is set, so that a signal handler may read it.
std::string gTemporary;
volatile std::sig_atomic_t gTemporaryMade = 0;

// The most names tried beside the picture for the new file.
constexpr int kMostTemporaryNames = 100;

// `name` outlives the report of the error (the command line's option).
[[noreturn]] void failOn(const std::string& name, int failure, int place) {
  RunError error = fileError(failure, place);
  error.file = name.c_str();
  throw error;
}

// Every byte of the text to the file. The run's interruption check, which
// may end the run, comes before each write: a signal cuts a blocked write
// short, after the bytes it took or before any.
void writeAll(const sys::File& file, std::string_view text, const std::string& name) {
  while (!text.empty()) {
    interrupted();
    std::size_t written = 0;
    const int result = sys::writeFile(file, text.data(), text.size(), written);
    if (result == sys::kFileInterrupted) continue;
    if (result != sys::kFileOk) failOn(name, result, kPlaceWriteLine);
    if (written == 0) failOn(name, sys::kFileErrorDiskFull, kPlaceWriteLine);
    text.remove_prefix(written);
  }
}

// What the entry at that path is; false when it cannot be looked at.
bool factsOf(const std::string& path, sys::FileFacts& facts) {
  sys::FileGuard file;
  return sys::openForReading(path, file.file) == sys::kFileOk && sys::fileFacts(file.file, facts) == sys::kFileOk;
}

// Whether the entry of that name is one the picture is written into as it
// is (a link, a FIFO, a device such as /dev/null): no new file is put in
// its place. `regular` tells whether it reaches a regular file.
bool writtenStraight(const std::string& name, bool& regular) {
  sys::FileFacts facts;
  if (!sys::entryExists(name) || !factsOf(name, facts)) return false;
  regular = facts.regular;
  return sys::entryIsLink(name) || (!facts.regular && !facts.directory);
}

// The file is closed and removed on every way out before it has its name.
struct TemporaryFile {
  sys::File file;
  ~TemporaryFile() {
    sys::closeFile(file);
    if (gTemporaryMade != 0) {
      gTemporaryMade = 0;
      sys::removeFile(gTemporary);
    }
  }
};

// The identity of the regular file at that path; false for anything else.
bool identityOf(const std::string& path, sys::FileIdentity& identity) {
  sys::FileFacts facts;
  if (!factsOf(path, facts) || !facts.regular) return false;
  identity = facts.identity;
  return true;
}

std::string baseName(const std::string& path) {
  std::size_t at = path.size();
  while (at > 0 && !sys::isDirectorySeparator(path[at - 1])) --at;
  return path.substr(at);
}

}  // namespace

void checkPlotName(const std::string& name, const std::string& source, const std::string& partDirectory) {
  // A part file's name in any spelling of a-z, as the run would match it,
  // whether or not the part is there yet.
  if (partNumberOfName(baseName(name)) != 0) {
    throw RunError{kPlotNameTaken, kPlaceOpenForOutput, N_("a part file's name; the picture is not written over it"),
                   name.c_str()};
  }
  sys::FileFacts facts;
  if (!factsOf(name, facts)) return;
  if (facts.directory) failOn(name, sys::kFileErrorNotRegular, kPlaceOpenForOutput);
  if (!facts.regular) return;  // a FIFO or a device: written into as it is
  // Under another name: the source itself, or a part file already there.
  const sys::FileIdentity picture = facts.identity;
  sys::FileIdentity other;
  if (!source.empty() && identityOf(resolvedName(source, kPlaceOpenForInput), other) && other == picture) {
    throw RunError{kPlotNameTaken, kPlaceOpenForOutput, nullptr, name.c_str()};
  }
  std::vector<std::string> names;
  if (!sys::listDirectory(partDirectory, names)) return;
  for (const std::string& entry : names) {
    if (partNumberOfName(entry) != 0 && identityOf(partDirectory + entry, other) && other == picture) {
      throw RunError{kPlotNameTaken, kPlaceOpenForOutput,
                     N_("a part file under another name; the picture is not written over it"), name.c_str()};
    }
  }
}

void writePlotFile(const PlotPicture& picture, const std::string& name) {
  // The page as the line files write text: each line ended with CR LF.
  const std::string page = plotSvg(picture);
  std::string svg;
  svg.reserve(page.size() + page.size() / 16);
  for (const char c : page) {
    if (c == '\n') svg += '\r';
    svg += c;
  }
  interrupted();
  sys::readyForWriting();
  bool regular = false;
  if (writtenStraight(name, regular)) {
    sys::FileGuard target;
    bool created = false;
    if (const int opened = sys::openForWriting(name, target.file, created)) failOn(name, opened, kPlaceOpenForOutput);
    if (regular) {
      if (const int emptied = sys::truncateFile(target.file, 0)) failOn(name, emptied, kPlaceOpenForOutput);
    }
    writeAll(target.file, svg, name);
    if (const int closed = sys::closeFile(target.file)) failOn(name, closed, kPlaceCloseFile);
    return;
  }
  TemporaryFile temporary;
  for (int n = 0; n < kMostTemporaryNames && !temporary.file.isOpen(); ++n) {
    gTemporary = name + (n == 0 ? std::string() : std::to_string(n)) + ".tmp";
    bool taken = false;
    if (const int opened = sys::createNewFile(gTemporary, temporary.file, taken)) {
      failOn(name, opened, kPlaceOpenForOutput);
    }
    if (!taken) gTemporaryMade = 1;
  }
  if (!temporary.file.isOpen()) failOn(name, sys::kFileErrorAccessDenied, kPlaceOpenForOutput);
  writeAll(temporary.file, svg, name);
  if (const int closed = sys::closeFile(temporary.file)) failOn(name, closed, kPlaceCloseFile);
  // The last look at a signal: after it, the picture is whole under its name.
  interrupted();
  if (const int renamed = sys::renameReplacing(gTemporary, name)) failOn(name, renamed, kPlaceCloseFile);
  gTemporaryMade = 0;
}

void removePlotTemporaryNow() {
  if (gTemporaryMade != 0) sys::removeFile(gTemporary);
}
