#include "splitter/tools/plot_recorder.h"

#include <algorithm>
#include <cmath>

#include "splitter/job/axis_words.h"
#include "splitter/dialect/block_reading.h"
#include "splitter/job/part_files.h"
#include "textio/files/line_files.h"
#include "textio/numbers/number_text.h"
#include "textio/run_error.h"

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

// The blank-separated words of a line, one at a time.
struct Words {
  std::string_view rest;
  bool next(std::string_view& word) {
    std::size_t at = 0;
    while (at < rest.size() && isBlank(rest[at])) ++at;
    if (at == rest.size()) return false;
    std::size_t end = at;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    word = rest.substr(at, end - at);
    rest = rest.substr(end);
    return true;
  }
};

// An axis word's value: value characters only, with a digit among them.
bool takeAxisWord(PlotBlock& block, int axis, std::string_view value) {
  if (value.empty() || !allValueCharacters(value) || !holdsDigit(value) ||
      !block.axisText[axis].empty()) {
    return false;
  }
  block.axisText[axis] = value.substr(0, kMaxValueLength);
  return true;
}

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
    case BlockKind::kTangentArc:
      return PlotBlockKind::kOtherCircle;
    case BlockKind::kCycleDefinition: {
      // A datum shift, mirror image, rotation or scaling moves every later
      // point, which the picture does not follow.
      const ReadingRule* rule = cycleRule(reading.cycle);
      return rule == nullptr || rule->cycle == CycleSort::kTransform || rule->cycle == CycleSort::kUnknown
                 ? PlotBlockKind::kUnread
                 : PlotBlockKind::kNoMove;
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
    default:  // polar moves, roundings, chamfers, cycle, label and program calls, FN
      return PlotBlockKind::kUnread;
  }
}

// ---- The path and its thinning --------------------------------------------

double distance(PlotPoint a, PlotPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Whether `move`, the one after the last move kept (which ends at `last`),
// is passed over: merged, being that close to it (an arc only when all of
// it is), or thinned out, not being the keepEvery-th since the last kept.
// `next` then takes over what must not be lost: a pen lift; and an arc
// whose start has been thinned away is no arc about its centre any more.
bool passOver(const PlotMove& move, PlotPoint last, double mergeDistance, std::uint32_t& since,
              std::uint32_t keepEvery, PlotMove& next) {
  const bool near = distance(move.to, last) < mergeDistance &&
                    (move.shape != PlotShape::kArc || distance(move.to, move.centre) < mergeDistance);
  if (!near) {
    if (++since < keepEvery) {
      if (next.shape == PlotShape::kArc) next.shape = PlotShape::kChord;
    } else {
      since = 0;
      return false;
    }
  }
  if (move.shape == PlotShape::kJump) next.shape = PlotShape::kJump;
  return true;
}

void keepMove(PlotRecording& recording, const PlotMove& move) {
  PlotPicture& picture = recording.picture;
  std::vector<PlotMove>& moves = picture.moves;
  moves.push_back(move);
  if (moves.size() <= kMostPlotPoints) return;
  // Merged again at the distance the extent has now, and, if that does not
  // halve them, one in two kept from here on.
  thinMoves(moves, picture.mergeDistance, 1);
  if (moves.size() > kMostPlotPoints / 2) {
    picture.keepEvery *= 2;
    thinMoves(moves, 0, 2);
  }
  recording.sinceKept = 0;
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
    if (moves.empty() || !passOver(recording.pending, moves.back().to, picture.mergeDistance,
                                   recording.sinceKept, picture.keepEvery, move)) {
      keepMove(recording, recording.pending);
    }
  }
  recording.pending = move;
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

// The text the capture holds for an axis after the line: the run it took
// when that is still to be settled, else the settled text.
std::string_view capturedText(const SplitJob& job, int axis) {
  if (job.axisTextDue[axis]) return std::string_view(job.axisRun[axis], job.axisRunLength[axis]);
  return job.axisText[axis];
}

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
  picture.sourceName = job.sourceName;
  picture.sourceLines = static_cast<std::uint32_t>(job.sourceLineCount);
  picture.retractText = std::string(kRetractText);
  textValue(picture.retractText, picture.retract);
  const double columns = std::floor(kStripArea.width - 2 * kPlotInnerMargin);
  recording.linesPerColumn =
      static_cast<std::uint32_t>(std::max(1.0, std::ceil(picture.sourceLines / columns)));
  PlotPart first;
  first.name = partFileName(job.partSuffix);
  first.firstLine = 1;
  picture.parts.push_back(first);
}

void forgetPosition(PlotRecording& recording) {
  for (bool& known : recording.penKnown) known = false;
  recording.centreKnown = false;
}

void finishPart(PlotRecording& recording, const SplitJob& job) {
  PlotPart& part = recording.picture.parts.back();
  part.lineCount = partLineCount(job);
  part.lastLine = static_cast<std::uint32_t>(job.copiedCount);
}

}  // namespace

PlotBlock readPlotBlock(std::string_view line) { return readPlotBlock(line, readBlock(line)); }

PlotBlock readPlotBlock(std::string_view line, const BlockReading& reading) {
  PlotBlock block;
  block.kind = plotKind(reading);
  block.rapid = reading.rapid;
  block.direction = reading.turn == Turn::kPlus ? 1 : reading.turn == Turn::kMinus ? -1 : 0;
  if (block.kind == PlotBlockKind::kNoMove || block.kind == PlotBlockKind::kUnread) return block;
  // A value that comes from a Q parameter is known only as the program runs.
  bool read = reading.readCount == 0;
  // The axis words: absolute, each once; a centre in X and Y, a helix not.
  std::size_t at = 0;
  while (at < line.size() && isDigit(line[at])) ++at;
  Words words{line.substr(at)};
  std::string_view word;
  words.next(word);  // the block's own word
  while (read && words.next(word) && word[0] != ';') {
    const char letter = word[0];
    if (letter == 'X' || letter == 'Y' || letter == 'Z') {
      read = (letter != 'Z' || block.kind == PlotBlockKind::kStraight) &&
             takeAxisWord(block, letter - 'X', word.substr(1));
    } else if (letter == 'I' && word.size() > 1 && word[1] >= 'X' && word[1] <= 'Z') {
      read = false;  // incremental
    }
  }
  if (!read) {
    PlotBlock unread;
    unread.kind = PlotBlockKind::kUnread;
    return unread;
  }
  return block;
}

void thinMoves(std::vector<PlotMove>& moves, double mergeDistance, std::uint32_t keepEvery) {
  const std::size_t count = moves.size();
  if (count < 3) return;
  std::size_t kept = 1;
  std::uint32_t since = 0;
  for (std::size_t i = 1; i + 1 < count; ++i) {
    if (!passOver(moves[i], moves[kept - 1].to, mergeDistance, since, keepEvery, moves[i + 1])) {
      moves[kept++] = moves[i];
    }
  }
  moves[kept++] = moves[count - 1];
  moves.resize(kept);
}

void recordLine(PlotRecording& recording, const SplitJob& job, std::string_view line) {
  recordLine(recording, job, line, readBlock(line));
}

void recordLine(PlotRecording& recording, const SplitJob& job, std::string_view line,
                const BlockReading& reading) {
  if (!recording.started) start(recording, job);
  PlotPicture& picture = recording.picture;
  const std::uint32_t lineNumber = static_cast<std::uint32_t>(job.copiedCount);
  PlotBlock block = readPlotBlock(line, reading);
  // Each axis word's value, which must be the text the capture took.
  double values[kAxisCount] = {0, 0, 0};
  if (block.kind != PlotBlockKind::kNoMove && block.kind != PlotBlockKind::kUnread) {
    for (int axis = 0; axis < kAxisCount; ++axis) {
      const std::string_view text = block.axisText[axis];
      if (text.empty()) continue;
      if (text != capturedText(job, axis) || !axisValue(recording, axis, text, values[axis])) {
        block.kind = PlotBlockKind::kUnread;
        break;
      }
    }
  }
  switch (block.kind) {
    case PlotBlockKind::kNoMove:
      break;
    case PlotBlockKind::kUnread:
      ++picture.skippedLines;
      forgetPosition(recording);
      break;
    case PlotBlockKind::kCentre: {
      // An axis the block leaves out is the tool's own.
      const bool hasX = !block.axisText[kAxisX].empty(), hasY = !block.axisText[kAxisY].empty();
      recording.centreKnown = (hasX || recording.penKnown[kAxisX]) && (hasY || recording.penKnown[kAxisY]);
      recording.centre = {hasX ? values[kAxisX] : recording.pen[kAxisX],
                          hasY ? values[kAxisY] : recording.pen[kAxisY]};
      break;
    }
    default: {
      const PlotPoint from{recording.pen[kAxisX], recording.pen[kAxisY]};
      const bool knownBefore = recording.penKnown[kAxisX] && recording.penKnown[kAxisY];
      for (int axis = 0; axis < kAxisCount; ++axis) {
        if (block.axisText[axis].empty()) continue;
        recording.pen[axis] = values[axis];
        recording.penKnown[axis] = true;
      }
      const bool movesXY = !block.axisText[kAxisX].empty() || !block.axisText[kAxisY].empty() ||
                           block.kind != PlotBlockKind::kStraight;
      if (!movesXY || !recording.penKnown[kAxisX] || !recording.penKnown[kAxisY]) break;
      PlotMove move;
      move.to = {recording.pen[kAxisX], recording.pen[kAxisY]};
      move.rapid = block.rapid;
      const bool still = move.to.x == from.x && move.to.y == from.y;
      if (!knownBefore) {
        move.shape = PlotShape::kJump;
      } else if (block.kind == PlotBlockKind::kStraight) {
        if (still) break;
        move.shape = PlotShape::kLine;
      } else if (block.kind == PlotBlockKind::kCircle && recording.centreKnown && block.direction != 0 &&
                 arcTurn(from, recording.centre, move.to, block.direction < 0).onCircle) {
        move.shape = PlotShape::kArc;
        move.centre = recording.centre;
        move.clockwise = block.direction < 0;
      } else if (!still) {
        move.shape = PlotShape::kChord;
      } else {
        // A circle back to its start without what it needs to be drawn.
        ++picture.skippedLines;
        break;
      }
      addMove(recording, move, from);
    }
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
  cut.backToKnown = textValue(job.axisText[kAxisX], cut.backTo.x) &&
                    textValue(job.axisText[kAxisY], cut.backTo.y);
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
  part.firstLine = cut.sourceLine;
  picture.parts.push_back(part);
}

void recordRunEnd(PlotRecording& recording, const SplitJob& job) {
  if (!recording.started) start(recording, job);
  finishPart(recording, job);
  if (recording.hasPending) keepMove(recording, recording.pending);
  recording.hasPending = false;
}

void recordCutWarnings(PlotRecording& recording, const CutWatch& watch, const SplitJob& job) {
  const std::vector<std::string> words = unsafeCutWords(watch, job);
  for (PlotCut& cut : recording.picture.cuts) {
    const auto made = std::lower_bound(watch.cuts.begin(), watch.cuts.end(), cut.sourceLine);
    if (made == watch.cuts.end() || *made != cut.sourceLine) continue;
    cut.warning = words[static_cast<std::size_t>(made - watch.cuts.begin())];
  }
}

void writePlotFile(const PlotPicture& picture, const std::string& name) {
  try {
    openForOutput(kPlotFile, name);
    const std::string svg = plotSvg(picture);
    std::size_t at = 0;
    while (at < svg.size()) {
      std::size_t end = svg.find('\n', at);
      if (end == std::string::npos) end = svg.size();
      writeLine(kPlotFile, std::string_view(svg).substr(at, end - at));
      at = end + 1;
    }
    closeFile(kPlotFile);
  } catch (RunError& error) {
    error.file = name.c_str();
    throw;
  }
}
