#include "splitter/tools/plot_recorder.h"

#include <algorithm>
#include <cmath>
#include <csignal>

#include "splitter/job/axis_words.h"
#include "splitter/dialect/block_reading.h"
#include "splitter/job/part_files.h"
#include "splitter/job/stale_parts.h"
#include "textio/files/file_error.h"
#include "textio/files/line_files.h"
#include "textio/run_error.h"
#include "textio/screen/cp866.h"
#include "textio/system/system_files.h"

namespace {

// ---- The blocks ---------------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }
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
  const double along = travelled + pathLength(move, from);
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
// is (a FIFO, a device such as /dev/null): no new file is put in its place.
bool writtenStraight(const std::string& name) {
  sys::FileFacts facts;
  return sys::entryExists(name) && factsOf(name, facts) && !facts.regular && !facts.directory;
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
    throw RunError{kPlotNameTaken, kPlaceOpenForOutput, "a part file's name; the picture is not written over it",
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
      throw RunError{kPlotNameTaken, kPlaceOpenForOutput, "a part file under another name; the picture is not "
                     "written over it", name.c_str()};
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
  if (writtenStraight(name)) {
    sys::FileGuard target;
    bool created = false;
    if (const int opened = sys::openForWriting(name, target.file, created)) failOn(name, opened, kPlaceOpenForOutput);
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
