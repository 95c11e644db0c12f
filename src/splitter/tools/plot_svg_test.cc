// The picture's geometry against worked cases: the frame that fits the top
// view (one scale for X and Y, centred), circles (turn, box, and the SVG
// arc that draws them, checked by turning it back into a centre the way an
// SVG reader does), ticks, the strip's line positions, and where the cut
// marks land in the document.
#include "splitter/tools/plot_svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

PlotBox box(double minX, double minY, double maxX, double maxY) {
  PlotBox b;
  includePoint(b, {minX, minY});
  includePoint(b, {maxX, maxY});
  return b;
}

struct FrameCase {
  const char* name;
  PlotBox content;
  double scale;  // expected
};

TEST(PlotFrame, OneScaleForBothAxesFittedInsideTheMarginAndCentred) {
  const PlotRect area{100, 50, 1000, 500};  // inside the margin: 968 x 468
  const FrameCase cases[] = {
      {"wide: by its width", box(0, 0, 968, 100), 1.0},
      {"tall: by its height", box(-10, -20, 10, 214), 2.0},
      {"both would fit: the smaller scale", box(0, 0, 96.8, 93.6), 5.0},
      {"a line along X only", box(5, 7, 9.84, 7), 200.0},
      {"a line along Y only", box(3, -2, 3, 2.68), 100.0},
      {"a single point keeps scale 1", box(42, 17, 42, 17), 1.0},
      {"far from the origin", box(1e6, 1e6, 1e6 + 9680, 1e6 + 10), 0.1},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PlotFrame frame = fitFrame(c.content, area);
    EXPECT_NEAR(frame.scale, c.scale, c.scale * 1e-12);
    // The content's centre at the area's centre, Y upwards.
    const PlotPoint low = toPage(frame, {c.content.minX, c.content.minY});
    const PlotPoint high = toPage(frame, {c.content.maxX, c.content.maxY});
    EXPECT_NEAR((low.x + high.x) / 2, 600, 1e-6);
    EXPECT_NEAR((low.y + high.y) / 2, 300, 1e-6);
    EXPECT_LE(high.y, low.y);
    // Nothing outside the margin.
    EXPECT_GE(low.x, area.x + kPlotInnerMargin - 1e-6);
    EXPECT_LE(high.x, area.x + area.width - kPlotInnerMargin + 1e-6);
    EXPECT_GE(high.y, area.y + kPlotInnerMargin - 1e-6);
    EXPECT_LE(low.y, area.y + area.height - kPlotInnerMargin + 1e-6);
    // The same millimetre is the same length both ways.
    const PlotPoint origin = toPage(frame, {0, 0});
    const PlotPoint unitX = toPage(frame, {1, 0});
    const PlotPoint unitY = toPage(frame, {0, 1});
    EXPECT_DOUBLE_EQ(unitX.x - origin.x, origin.y - unitY.y);
    const PlotPoint back = fromPage(frame, toPage(frame, {12.5, -3.25}));
    EXPECT_NEAR(back.x, 12.5, 1e-6);
    EXPECT_NEAR(back.y, -3.25, 1e-6);
  }
  const PlotFrame none = fitFrame(PlotBox{}, area);
  EXPECT_EQ(none.scale, 1);
}

struct ArcCase {
  const char* name;
  PlotPoint from, centre, to;
  bool clockwise;
  bool onCircle;
  double turn;  // radians, counter-clockwise positive
  PlotBox extent;
};

const ArcCase kArcCases[] = {
    {"quarter, DR+", {10, 0}, {0, 0}, {0, 10}, false, true, kPi / 2, box(0, 0, 10, 10)},
    {"three quarters, DR-", {10, 0}, {0, 0}, {0, 10}, true, true, -3 * kPi / 2, box(-10, -10, 10, 10)},
    {"half, DR+, centre off the origin", {25, 5}, {20, 5}, {15, 5}, false, true, kPi, box(15, 5, 25, 10)},
    {"half, DR-", {25, 5}, {20, 5}, {15, 5}, true, true, -kPi, box(15, 0, 25, 5)},
    {"whole circle, DR+", {3, 0}, {0, 0}, {3, 0}, false, true, 2 * kPi, box(-3, -3, 3, 3)},
    {"whole circle, DR-", {0, -2}, {0, 0}, {0, -2}, true, true, -2 * kPi, box(-2, -2, 2, 2)},
    {"short, across no quadrant point", {std::sqrt(99.0), 1}, {0, 0}, {std::sqrt(96.0), 2}, false, true,
     std::atan2(2, std::sqrt(96.0)) - std::atan2(1, std::sqrt(99.0)),
     box(std::sqrt(96.0), 1, std::sqrt(99.0), 2)},
    {"short the other way round: nearly a whole turn", {0, 5}, {0, 0}, {-0.5, std::sqrt(24.75)}, true, true,
     std::atan2(std::sqrt(24.75), -0.5) - std::atan2(5, 0) - 2 * kPi, box(-5, -5, 5, 5)},
    {"end within a hundredth of the circle", {10, 0}, {0, 0}, {0, 10.009}, false, true, kPi / 2,
     box(0, 0, 10, 10.009)},
    {"end off the circle: a chord", {10, 0}, {0, 0}, {0, 12}, false, false, 0, box(0, 0, 10, 12)},
    {"centre on the start: a chord", {4, 4}, {4, 4}, {4, 4}, false, false, 0, box(4, 4, 4, 4)},
};

TEST(PlotArc, TurnAndExtentOfEachCircle) {
  for (const ArcCase& c : kArcCases) {
    SCOPED_TRACE(c.name);
    const ArcTurn arc = arcTurn(c.from, c.centre, c.to, c.clockwise);
    EXPECT_EQ(arc.onCircle, c.onCircle);
    if (c.onCircle) {
      EXPECT_NEAR(arc.turn, c.turn, 1e-9);
    }
    PlotBox extent;
    includeArc(extent, c.from, c.centre, c.to, c.clockwise);
    EXPECT_NEAR(extent.minX, c.extent.minX, 1e-9);
    EXPECT_NEAR(extent.minY, c.extent.minY, 1e-9);
    EXPECT_NEAR(extent.maxX, c.extent.maxX, 1e-9);
    EXPECT_NEAR(extent.maxY, c.extent.maxY, 1e-9);
  }
}

// One "A rx ry rotation large sweep x y" command, read back.
struct SvgArc {
  double radius, x, y;
  bool large, sweep;
};

std::vector<SvgArc> readArcs(const std::string& commands) {
  std::vector<SvgArc> arcs;
  const std::regex one("A([-0-9.]+) ([-0-9.]+) 0 ([01]) ([01]) ([-0-9.]+) ([-0-9.]+)");
  for (std::sregex_iterator it(commands.begin(), commands.end(), one), end; it != end; ++it) {
    const std::smatch& m = *it;
    EXPECT_EQ(m[1].str(), m[2].str());
    arcs.push_back({std::stod(m[1]), std::stod(m[5]), std::stod(m[6]), m[3] == "1", m[4] == "1"});
  }
  return arcs;
}

// The centre and the signed turn (in page coordinates, Y downwards) of an
// SVG arc from `start`, found from its end point form as an SVG reader
// finds them (the end-point-to-centre conversion of the SVG format, rotation 0).
void svgCentre(PlotPoint start, const SvgArc& arc, PlotPoint& centre, double& turn) {
  const double dx = (start.x - arc.x) / 2, dy = (start.y - arc.y) / 2;
  const double r2 = arc.radius * arc.radius;
  const double d2 = dx * dx + dy * dy;
  double factor = std::sqrt(std::max(0.0, (r2 - d2) / d2));
  if (arc.large == arc.sweep) factor = -factor;
  const double cx = factor * dy, cy = -factor * dx;
  centre = {cx + (start.x + arc.x) / 2, cy + (start.y + arc.y) / 2};
  const double a0 = std::atan2((dy - cy) / arc.radius, (dx - cx) / arc.radius);
  const double a1 = std::atan2((-dy - cy) / arc.radius, (-dx - cx) / arc.radius);
  turn = a1 - a0;
  if (arc.sweep && turn < 0) turn += 2 * kPi;
  if (!arc.sweep && turn > 0) turn -= 2 * kPi;
}

TEST(PlotArc, SvgArcsGoAboutTheCentreTheRightWayRound) {
  const PlotFrame frame{2.5, 300, 400};
  for (const ArcCase& c : kArcCases) {
    if (!c.onCircle) continue;
    SCOPED_TRACE(c.name);
    const std::vector<SvgArc> arcs = readArcs(svgArcCommands(frame, c.from, c.centre, c.to, c.clockwise));
    const bool whole = std::fabs(c.turn) >= 2 * kPi - 1e-12;
    ASSERT_EQ(arcs.size(), whole ? 2u : 1u);
    PlotPoint at = toPage(frame, c.from);
    double turned = 0;
    for (const SvgArc& arc : arcs) {
      EXPECT_NEAR(arc.radius, std::hypot(c.from.x - c.centre.x, c.from.y - c.centre.y) * frame.scale, 0.01);
      PlotPoint centre;
      double turn = 0;
      svgCentre(at, arc, centre, turn);
      const PlotPoint expected = toPage(frame, c.centre);
      // The ends are written to a hundredth of a pixel: a short arc's
      // centre moves with them by its radius over its chord.
      const double chord = std::hypot(arc.x - at.x, arc.y - at.y);
      const double near = std::max(0.05, 0.01 * arc.radius / chord);
      EXPECT_NEAR(centre.x, expected.x, near);
      EXPECT_NEAR(centre.y, expected.y, near);
      turned += turn;
      at = {arc.x, arc.y};
    }
    // The page's Y runs downwards: a turn to the left from above is one to
    // the right on the page.
    EXPECT_NEAR(-turned, c.turn, 1e-3);
    const PlotPoint end = toPage(frame, c.to);
    EXPECT_NEAR(at.x, end.x, 0.006);
    EXPECT_NEAR(at.y, end.y, 0.006);
  }
}

TEST(PlotTicks, StepOfOneTwoOrFiveTimesAPowerOfTen) {
  struct {
    double scale, gap, step;
  } const cases[] = {
      {5.6, 60, 20},  {1, 60, 100},   {100, 60, 1},    {0.001, 60, 1e5},
      {1000, 60, 0.1}, {6, 60, 10},   {12, 60, 5},     {30, 60, 2},
      {3e-6, 60, 2e7}, {60, 60, 1},   {59.9, 60, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_DOUBLE_EQ(tickStep(c.scale, c.gap), c.step);
  }
}

TEST(PlotStrip, LinesSpreadOverTheStripInsideItsMargin) {
  const double left = kStripArea.x + kPlotInnerMargin;
  const double width = kStripArea.width - 2 * kPlotInnerMargin;
  EXPECT_DOUBLE_EQ(stripX(1, 304), left);
  EXPECT_DOUBLE_EQ(stripX(305, 304), left + width);
  EXPECT_DOUBLE_EQ(stripX(97, 304), left + 96 * width / 304);
  EXPECT_DOUBLE_EQ(stripX(16777216, 16777216), left + 16777215 * (width / 16777216));
}

// A small picture: two parts, a cut with a warning, a text that needs
// escaping.
PlotPicture smallPicture() {
  PlotPicture picture;
  picture.sourceName = "R&D <7>.H \xff";
  picture.sourceLines = 20;
  picture.parts = {{"TNC_____.1--", 14, 1, 10}, {"TNC_____.2--", 14, 11, 18}};
  PlotMove start;
  start.shape = PlotShape::kJump;
  start.to = {0, 0};
  PlotMove line;
  line.to = {100, 0};
  PlotMove rapid;
  rapid.to = {100, 50};
  rapid.rapid = true;
  PlotMove arc;
  arc.shape = PlotShape::kArc;
  arc.to = {50, 100};
  arc.centre = {50, 50};
  arc.part = 1;
  PlotMove chord;
  chord.shape = PlotShape::kChord;
  chord.to = {0, 50};
  chord.part = 1;
  picture.moves = {start, line, rapid, arc, chord};
  for (const PlotMove& m : picture.moves) includePoint(picture.extent, m.to);
  PlotCut cut;
  cut.part = 1;
  cut.sourceLine = 11;
  cut.backTo = {100, 50};
  cut.backToKnown = true;
  cut.from = {90, 50};
  cut.fromKnown = true;
  cut.approachText = "+17";
  cut.approach = 17;
  cut.zText = "-3";
  cut.z = -3;
  cut.zKnown = true;
  cut.warning = "radius compensation RL in force";
  picture.cuts = {cut};
  picture.zSpans = {{1, 10, 5, -3, 5, -3, 0}, {11, 18, -3, -5, -3, -5, 1}};
  picture.retractText = "+100.";
  picture.retract = 100;
  picture.movesRead = 4;
  return picture;
}

// A page position as the document writes it: two decimals at most.
std::string pageNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  std::string t = text;
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t;
}

std::string attributes(const std::vector<std::pair<const char*, double>>& values) {
  std::string out;
  for (const auto& [name, value] : values) out += std::string(" ") + name + "=\"" + pageNumber(value) + "\"";
  return out;
}

TEST(PlotSvg, CutsLandWhereTheToolIsTakenBackAndOnTheirLine) {
  const PlotPicture picture = smallPicture();
  const std::string svg = plotSvg(picture);
  const PlotFrame frame = fitFrame(picture.extent, kTopViewArea);
  const PlotPoint at = toPage(frame, {100, 50});
  std::string marker = "<circle" + attributes({{"cx", at.x}, {"cy", at.y}}) + " r=\"7.5\"";
  EXPECT_NE(svg.find(marker), std::string::npos) << marker;
  // The warning's ring about it, and its words as the mark's title.
  marker = "<circle" + attributes({{"cx", at.x}, {"cy", at.y}}) + " r=\"11\"";
  EXPECT_NE(svg.find(marker), std::string::npos) << marker;
  EXPECT_NE(svg.find("<title>radius compensation RL in force</title>"), std::string::npos);
  // The re-approach from where the part before ended, dashed.
  const PlotPoint from = toPage(frame, {90, 50});
  marker = "<line" + attributes({{"x1", from.x}, {"y1", from.y}, {"x2", at.x}, {"y2", at.y}}) +
           " stroke=\"" + partColour(1) + "\" stroke-width=\"1.2\" stroke-dasharray=\"6 3\"";
  EXPECT_NE(svg.find(marker), std::string::npos) << marker;
  // In the strip, upright at line 11, in the warning's colour.
  const double x = stripX(11, 20);
  marker = "<line" + attributes({{"x1", x}, {"y1", kStripArea.y}, {"x2", x}, {"y2", kStripArea.y + kStripArea.height}}) +
           " stroke=\"" + kWarningColour + "\"";
  EXPECT_NE(svg.find(marker), std::string::npos) << marker;
  // The opening block's heights by their texts.
  EXPECT_NE(svg.find(">Z+17</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Z-3</text>"), std::string::npos);
  EXPECT_NE(svg.find(">retract Z+100.</text>"), std::string::npos);
}

TEST(PlotSvg, StandaloneDocumentWithEachWayOfDrawingAndEscapedTexts) {
  const std::string svg = plotSvg(smallPicture());
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_EQ(svg.find("href"), std::string::npos);
  EXPECT_EQ(svg.find("url("), std::string::npos);
  EXPECT_EQ(svg.find("@import"), std::string::npos);
  EXPECT_NE(svg.find("R&amp;D &lt;7&gt;.H \xEF\xBF\xBD"), std::string::npos);
  EXPECT_EQ(svg.find('\xff'), std::string::npos);
  // Part 1 solid and dashed, part 2 an arc and a dotted chord.
  EXPECT_NE(svg.find(std::string("stroke=\"") + partColour(0) + "\" stroke-width=\"1.6\" stroke-linejoin=\"round\" stroke-linecap=\"round\" d=\"M"), std::string::npos);
  EXPECT_NE(svg.find(std::string("stroke=\"") + partColour(0) + "\" stroke-width=\"0.8\" stroke-linejoin=\"round\" stroke-linecap=\"round\" stroke-dasharray=\"5 3\""), std::string::npos);
  EXPECT_NE(svg.find(std::string("stroke=\"") + partColour(1) + "\" stroke-width=\"1.6\" stroke-linejoin=\"round\" stroke-linecap=\"round\" stroke-dasharray=\"1.5 2.5\""), std::string::npos);
  const std::size_t arc = svg.find(" 0 0 0 ");
  EXPECT_NE(arc, std::string::npos);
  // The legend: each part's name, line count and source lines.
  EXPECT_NE(svg.find(">TNC_____.2--</text>"), std::string::npos);
  EXPECT_NE(svg.find(">11-18</text>"), std::string::npos);
  EXPECT_EQ(svg.back(), '\n');
}

TEST(PlotSvg, PageGrowsWithTheLegendOfManyParts) {
  EXPECT_EQ(plotPageHeight(4), kPlotPageMinHeight);
  EXPECT_GT(plotPageHeight(999), plotPageHeight(100));
  PlotPicture picture;
  picture.parts.resize(999);
  const std::string svg = plotSvg(picture);
  char size[64];
  std::snprintf(size, sizeof size, "height=\"%g\"", plotPageHeight(999));
  EXPECT_NE(svg.find(size), std::string::npos);
  EXPECT_STREQ(partColour(0), partColour(10));
  EXPECT_STRNE(partColour(0), partColour(1));
}

}  // namespace
