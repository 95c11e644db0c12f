// The plot recorder: gathers the picture's records (plot_svg.h) as the job
// copies the source, told through the face of each copied line, each
// finished part and each started part, and writes the picture once the
// copy is done. The moves come from each block's own words, taken only
// where they are the texts the job's captures took; the cuts from the
// captures themselves and the opening block's texts. Memory stays within
// a fixed bound whatever the source's length: the path is thinned as it
// comes, by its length (a move that ends less than a quarter pixel of the
// page along the path from the last point kept is merged into the next,
// and past kMostPlotPoints the distance is doubled as often as it takes to
// halve them), Z is kept as one span per column of the strip.
#ifndef TNCSPLIT_SPLITTER_TOOLS_PLOT_RECORDER_H_
#define TNCSPLIT_SPLITTER_TOOLS_PLOT_RECORDER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "splitter/dialect/block_reading.h"
#include "splitter/dialect/cut_safety.h"
#include "splitter/job/line_scan.h"
#include "splitter/tools/plot_svg.h"
#include "splitter/job/split_job.h"

// The most points of the top view's path held at once.
constexpr std::size_t kMostPlotPoints = 100000;

// Of a merged point: how close to the last point drawn, along the path, in
// pixels of the page.
constexpr double kMergePixels = 0.25;
// The distance doubled first when the page has no scale yet, in mm.
constexpr double kLeastMergeDistance = 0.001;

// The cycles whose definitions move every later point, as the picture
// follows them.
constexpr int kDatumShiftCycle = 7;
constexpr int kRotationCycle = 10;
constexpr int kScalingCycle = 11;

// Of the corners drawn sharp, the most marked on the page.
constexpr std::size_t kMostSharpCorners = 1000;

// What the picture reads of one block: its kind as the block reading
// (block_reading.h) tells it, and the words it moves by.
enum class PlotBlockKind : unsigned char {
  kNoMove,      // a block that moves nothing (BEGIN PGM, TOOL CALL, ...)
  kStraight,    // L
  kCircle,      // C: about the last CC
  kRadiusArc,   // CR: by its radius
  kTangentArc,  // CT: on from the element before
  kCentre,      // CC
  kRounding,    // RND: the corner to the next element rounded
  kChamfer,     // CHF: the corner to the next element cut off
  kTransform,   // a block of a datum shift, rotation or scaling
  kUnread,      // anything the picture cannot follow
};
struct PlotBlock {
  PlotBlockKind kind = PlotBlockKind::kNoMove;
  bool rapid = false;  // F MAX
  int direction = 0;   // DR+ 1, DR- -1, none 0
  // The value text after X, Y and Z (the words at the places the line scan
  // found); empty where the block has no such word; incremental for IX,
  // IY, IZ (and a rotation's IROT, in [0]).
  std::string_view axisText[3];
  bool incremental[3] = {false, false, false};
  // CR's and RND's radius, CHF's length, a rotation's angle, a scaling's
  // factor: its value text.
  std::string_view valueText;
  int cycle = -1, cycleBlock = -1;  // kTransform: CYCL DEF cycle.cycleBlock
};
PlotBlock readPlotBlock(std::string_view line);
PlotBlock readPlotBlock(std::string_view line, const LineScan& scan, const BlockReading& reading);

// The datum shift, rotation and scaling in force: a programmed point is
// scaled, turned about the datum, then shifted.
struct PlotTransform {
  double shift[3] = {0, 0, 0};
  double rotation = 0;  // degrees, counter-clockwise
  double cosine = 1, sine = 0;  // of the rotation
  double scale = 1;
};

struct PlotRecording {
  PlotPicture picture;
  bool started = false;
  PlotTransform transform;
  // The first source line of the first part written: a restart's line;
  // the parts before it are drawn but not listed.
  std::uint32_t firstKeptLine = 1;
  // Where the tool is, as the blocks read so far say, axis by axis, on the
  // machine (the transform applied).
  double pen[3] = {0, 0, 0};
  bool penKnown[3] = {false, false, false};
  PlotPoint centre;    // the last CC
  bool centreKnown = false;
  // The way the path went at the end of the last move (for CT).
  PlotPoint tangent;
  bool tangentKnown = false;
  // A RND or CHF waiting for the element after it (kNoMove: none), and its
  // size on the machine.
  PlotBlockKind corner = PlotBlockKind::kNoMove;
  double cornerSize = 0;
  bool penDown = false;  // the next move is drawn from the pen
  // The last move, not yet decided on: kept, or merged into the next.
  PlotMove pending;
  PlotPoint pendingFrom;  // where it starts
  bool hasPending = false;
  double travelled = 0;  // mm along the path passed over since a move was kept
  // The value texts last read per axis, and their values.
  std::string lastText[3];
  double lastValue[3] = {0, 0, 0};
  std::uint32_t linesPerColumn = 1;  // of the strip
  std::uint32_t column = 0;          // of the last Z span
};

// A source line copied (job.copiedCount its number, the captures holding
// what it set).
void recordLine(PlotRecording& recording, const SplitJob& job, std::string_view line);
// The same with the line's scan and its block read already.
void recordLine(PlotRecording& recording, const SplitJob& job, std::string_view line, const LineScan& scan,
                const BlockReading& reading);
// A part that the source continues is closed (job still describes it).
void recordPartFinished(PlotRecording& recording, const SplitJob& job);
// A continuation part's opening block is written.
void recordPartStarted(PlotRecording& recording, const SplitJob& job);
// The copy is done: the last part is whole.
void recordRunEnd(PlotRecording& recording, const SplitJob& job);

// The cut-safety reading of the same copy (its lines and cuts told as the
// recorder's were) marks each cut whose warning the run tells after it
// with that warning's words.
void recordCutWarnings(PlotRecording& recording, const CutWatch& watch, const SplitJob& job,
                       bool restarted = false);

// The same thinning, over moves already held: a move that ends less than
// mergeDistance along the path from the last one kept is merged into the
// next, unless an arc comes next. The first and the last move stay.
void thinMoves(std::vector<PlotMove>& moves, double mergeDistance);

// The error a picture's name gets when it is the source's or a part
// file's.
constexpr int kPlotNameTaken = 55;

// Refuses a picture named as the source or as a part file (RunError 55
// naming the picture): a part file's name in any spelling, whether the part
// is there yet or not, and any other name of the source or of a part file
// already in the part directory ("" or ending in a separator). Looked at
// before anything is written; source is the source as typed, "" for
// standard input.
void checkPlotName(const std::string& name, const std::string& source, const std::string& partDirectory);

// Writes the picture as the SVG file of exactly that name (no name rule:
// the user named it on the command line), its lines ended with CR LF. It
// is composed whole, written to a new file beside it and then given the
// name in one step, so that a failure or a signal leaves the file that was
// there; a link, a FIFO or a device is written into as it is (a link
// keeps its place and its target takes the picture). A failure is raised
// naming the picture; the run's interruption check is looked at after the
// picture is composed, at every write a signal cuts short, and last before
// the picture takes its name.
void writePlotFile(const PlotPicture& picture, const std::string& name);
// For a signal that ends the process: the new picture not yet under its
// name is removed. Safe in a signal handler.
void removePlotTemporaryNow();

#endif  // TNCSPLIT_SPLITTER_TOOLS_PLOT_RECORDER_H_
