// The picture of a split as one standalone SVG page: a top view (X/Y) of
// the source's moves, each part file in its own colour, every cut marked
// where the opening block brings the tool back, a side strip of Z over the
// source's lines with the cuts and the two-step approach heights, and a
// legend. Drawn from plain records (moves, cuts, parts, Z spans), gathered
// by the plot recorder; everything here is geometry and SVG text.
#ifndef TNCSPLIT_SPLITTER_TOOLS_PLOT_SVG_H_
#define TNCSPLIT_SPLITTER_TOOLS_PLOT_SVG_H_

#include <cstdint>
#include <string>
#include <vector>

struct PlotPoint {
  double x = 0;
  double y = 0;
};

// The smallest upright rectangle around some points; empty until one is in.
struct PlotBox {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool empty = true;
};
void includePoint(PlotBox& box, PlotPoint p);

// How a move of the top view is drawn.
enum class PlotShape : unsigned char {
  kJump,   // nothing drawn: the path takes up again here
  kLine,   // a straight move
  kArc,    // a circle about `centre` (to == the start: the whole circle)
  kChord,  // a circle drawn as the straight line between its ends
};

// One move, from the end of the move before it to `to`.
struct PlotMove {
  PlotPoint to;
  PlotPoint centre;  // kArc
  PlotShape shape = PlotShape::kLine;
  bool rapid = false;      // F MAX
  bool clockwise = false;  // DR-
  std::uint16_t part = 0;  // index in PlotPicture::parts
};

// A cut: where the part `part` (an index) begins.
struct PlotCut {
  std::uint16_t part = 0;
  std::uint32_t sourceLine = 0;  // the first source line of that part
  // Where the opening block brings the tool back (its X/Y line), and
  // whether it names both axes (a text never captured leaves it empty).
  PlotPoint backTo;
  bool backToKnown = false;
  // Why the mark stands where it does when the block's text names no
  // number there; empty when it does.
  std::string backToNote;
  // Where the tool stood in the top view as the part before it ended.
  PlotPoint from;
  bool fromKnown = false;
  // The opening block's two Z lines: the approach height, then the last Z
  // (the exact texts after the letter, as the part file has them).
  std::string approachText;
  double approach = 0;
  std::string zText;
  double z = 0;
  bool zKnown = false;
  std::string warning;  // the unsafe-cut warning; empty: none
};

struct PlotPart {
  std::string name;  // the part file's name
  long lineCount = 0;
  std::uint32_t firstLine = 0, lastLine = 0;  // the source lines it holds
  int number = 0;       // its number (0: its place among the parts)
  bool written = true;  // not one a restart passes over
};

// Z over a run of source lines no wider than a column of the strip: where
// it began and ended, and how low and how high it went.
struct PlotZSpan {
  std::uint32_t firstLine = 0, lastLine = 0;
  double first = 0, low = 0, high = 0, last = 0;
  std::uint16_t part = 0;
};

struct PlotPicture {
  std::string sourceName;  // UTF-8 text
  std::uint32_t sourceLines = 0;
  std::vector<PlotPart> parts;
  std::vector<PlotMove> moves;
  std::vector<PlotCut> cuts;
  std::vector<PlotZSpan> zSpans;
  PlotBox extent;       // every point and circle of the top view, drawn or thinned away
  std::uint64_t skippedLines = 0;  // lines the drawing could not read
  // Moves drawn approximately: circles as their chords, corners whose
  // rounding or chamfer could not be drawn left sharp (the first
  // kMostSharpCorners of them marked where they are).
  std::uint64_t approximated = 0;
  std::vector<PlotPoint> sharpCorners;
  std::uint64_t movesRead = 0;     // moves of the source, before thinning
  double mergeDistance = 0;        // mm along the path: points this close to the last were merged
  std::string retractText;         // the closing block's Z, e.g. "+100."
  double retract = 0;
};

// A computed value as a stored double holds it: a CPU that computes with
// more precision (x87) would otherwise decide a near tie another way than
// the rest, and the picture's bytes would differ.
inline double storedDouble(double v) {
  volatile double stored = v;
  return stored;
}

// ---- Page geometry ------------------------------------------------------

struct PlotRect {
  double x = 0, y = 0, width = 0, height = 0;
};

constexpr double kPlotPageWidth = 1600;
constexpr double kPlotPageMinHeight = 1200;
constexpr PlotRect kTopViewArea{80, 56, 1100, 760};
constexpr PlotRect kStripArea{80, 880, 1100, 250};
constexpr double kLegendX = 1215;
// Room kept free inside an area's frame.
constexpr double kPlotInnerMargin = 16;

// How machine millimetres land on the page: one scale for X and Y, the
// content centred in the area, Y upwards.
struct PlotFrame {
  double scale = 1;   // page units (pixels) per millimetre
  double originX = 0; // page position of X = 0
  double originY = 0; // page position of Y = 0
};
PlotFrame fitFrame(const PlotBox& content, const PlotRect& area);
PlotPoint toPage(const PlotFrame& frame, PlotPoint p);
PlotPoint fromPage(const PlotFrame& frame, PlotPoint page);

// The scale a top view of that extent gets.
double topViewScale(const PlotBox& extent);

// A circle's move from `from` about `centre` to `to`: its radius and the
// angle it turns through (radians, positive counter-clockwise seen from
// above, DR+), a whole turn when the ends meet. onCircle is false when the
// end is not on the circle of the start (or the radius is 0): such a move
// is drawn as its chord.
struct ArcTurn {
  double radius = 0;
  double turn = 0;
  bool onCircle = false;
};
ArcTurn arcTurn(PlotPoint from, PlotPoint centre, PlotPoint to, bool clockwise);

// The smallest box around the circle's move (its ends and the quadrant
// points it passes).
void includeArc(PlotBox& box, PlotPoint from, PlotPoint centre, PlotPoint to, bool clockwise);

// The SVG path commands that draw the arc on the page from the page point
// of `from` (the current point): one "A" command, two for a whole circle.
std::string svgArcCommands(const PlotFrame& frame, PlotPoint from, PlotPoint centre,
                           PlotPoint to, bool clockwise);

// The step between ticks: 1, 2 or 5 times a power of ten, the smallest
// whose ticks lie at least minGap page units apart at `scale` units per
// step unit.
double tickStep(double scale, double minGap);

// Where source line `line` (1-based) begins in the strip, of `lines` lines.
double stripX(std::uint32_t line, std::uint32_t lines);

// A part's colour ("#rrggbb"), from a palette that repeats.
const char* partColour(std::size_t part);

// The colour of the unsafe-cut marks.
constexpr char kWarningColour[] = "#d62728";

// The page height the legend of that many parts needs (at least the page's
// least height).
double plotPageHeight(std::size_t parts);

// The whole SVG document.
std::string plotSvg(const PlotPicture& picture);

#endif  // TNCSPLIT_SPLITTER_TOOLS_PLOT_SVG_H_
