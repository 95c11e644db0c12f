#include "splitter/tools/plot_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The legend: one row of text every kRowHeight, the part files' rows
// after the key and the notes.
constexpr double kRowHeight = 16;
constexpr double kLegendTop = kTopViewArea.y + 8;
constexpr int kKeyRows = 8;
constexpr int kNoteRows = 5;
constexpr double kPartRowsTop = kLegendTop + (2 + kKeyRows + kNoteRows + 1) * kRowHeight;

// Ticks at least this far apart on the page.
constexpr double kTickGap = 60;
constexpr double kStripTickGap = 28;

// Points of the page with two decimals: a hundredth of a pixel.
void appendNumber(std::string& out, double v, int decimals = 2) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  std::string_view t(text);
  if (t.find('.') != std::string_view::npos) {
    while (t.back() == '0') t.remove_suffix(1);
    if (t.back() == '.') t.remove_suffix(1);
  }
  if (t == "-0") t = "0";
  out.append(t.data(), t.size());
}

void appendPoint(std::string& out, PlotPoint p) {
  appendNumber(out, p.x);
  out += ' ';
  appendNumber(out, p.y);
}

// Text for an XML text node or attribute: the five special characters as
// entities, control characters and bytes that are not UTF-8 as U+FFFD, so
// that the page always parses.
void appendXmlText(std::string& out, std::string_view text) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
          if (c < 0x20 && c != '\t') {
            out += kReplacement;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // The length a lead byte announces, and the least code point of it.
    std::size_t length = 0;
    unsigned long code = 0, least = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, code = c & 0x1Fu, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, code = c & 0x0Fu, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, code = c & 0x07u, least = 0x10000;
    }
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0u) == 0x80u;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (whole && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
      out.append(text.data() + i, length);
      i += length;
    } else {
      out += kReplacement;
      ++i;
    }
  }
}

// A stroke style of the top view: what kind of move, and how it is drawn.
struct StrokeStyle {
  bool rapid;
  bool chord;
  const char* width;
  const char* dashes;  // nullptr: solid
};
constexpr StrokeStyle kStrokeStyles[] = {
    {false, false, "1.6", nullptr},  // feed
    {true, false, "0.8", "5 3"},     // rapid
    {false, true, "1.6", "1.5 2.5"}, // circle drawn straight
    {true, true, "0.8", "1 3"},      // rapid circle drawn straight
};

bool drawnWith(const PlotMove& move, const StrokeStyle& style) {
  return move.rapid == style.rapid && (move.shape == PlotShape::kChord) == style.chord;
}

std::string strokeAttributes(const char* colour, const StrokeStyle& style) {
  std::string out = "fill=\"none\" stroke=\"";
  out += colour;
  out += "\" stroke-width=\"";
  out += style.width;
  out += "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"";
  if (style.dashes != nullptr) {
    out += " stroke-dasharray=\"";
    out += style.dashes;
    out += '"';
  }
  return out;
}

// Path data is broken into lines of a few commands.
void breakPathLine(std::string& d, int& commands) {
  if (++commands % 12 == 0) d += '\n';
}

void appendText(std::string& out, PlotPoint at, std::string_view text, const char* extra = "") {
  out += "<text x=\"";
  appendNumber(out, at.x);
  out += "\" y=\"";
  appendNumber(out, at.y);
  out += '"';
  out += extra;
  out += '>';
  appendXmlText(out, text);
  out += "</text>\n";
}

// An empty element: <name a="1" b="2" attributes/>, the numbers as page
// positions.
void appendElement(std::string& out, const char* name,
                   std::initializer_list<std::pair<const char*, double>> numbers, std::string_view attributes) {
  out += '<';
  out += name;
  for (const auto& [attribute, value] : numbers) {
    out += ' ';
    out += attribute;
    out += "=\"";
    appendNumber(out, value);
    out += '"';
  }
  out += ' ';
  out.append(attributes.data(), attributes.size());
  out += "/>\n";
}

void appendLine(std::string& out, PlotPoint a, PlotPoint b, std::string_view attributes) {
  appendElement(out, "line", {{"x1", a.x}, {"y1", a.y}, {"x2", b.x}, {"y2", b.y}}, attributes);
}

void appendFrameRect(std::string& out, const PlotRect& area) {
  appendElement(out, "rect", {{"x", area.x}, {"y", area.y}, {"width", area.width}, {"height", area.height}},
                "fill=\"none\" stroke=\"#888888\" stroke-width=\"1\"");
}

// A tick's label: as many decimals as the step needs.
std::string tickLabel(double value, double step) {
  int decimals = 0;
  while (decimals < 9 && step * std::pow(10.0, decimals) < 0.999) ++decimals;
  std::string text;
  appendNumber(text, value, decimals);
  return text;
}

// Ticks of `step` from `low` to `high` (in the axis's own units).
template <typename Each>
void eachTick(double low, double high, double step, Each each) {
  if (!(step > 0) || !(high >= low)) return;
  const double first = std::ceil(low / step);
  for (double k = first; k * step <= high + step * 1e-9; k += 1) {
    double value = k * step;
    if (std::fabs(value) < step * 1e-9) value = 0;
    each(value);
  }
}

// ---- The top view ---------------------------------------------------------

// A tick on the area's bottom edge at px, or on its left edge at py, with
// its label; a grid line across the area where asked.
void appendBottomTick(std::string& out, const PlotRect& a, double px, const std::string& label, bool grid) {
  if (grid) appendLine(out, {px, a.y}, {px, a.y + a.height}, "stroke=\"#eeeeee\" stroke-width=\"1\"");
  appendLine(out, {px, a.y + a.height}, {px, a.y + a.height + 5}, "stroke=\"#888888\"");
  appendText(out, {px, a.y + a.height + 17}, label, " text-anchor=\"middle\"");
}

void appendLeftTick(std::string& out, const PlotRect& a, double py, const std::string& label) {
  appendLine(out, {a.x, py}, {a.x + a.width, py}, "stroke=\"#eeeeee\" stroke-width=\"1\"");
  appendLine(out, {a.x - 5, py}, {a.x, py}, "stroke=\"#888888\"");
  appendText(out, {a.x - 8, py + 4}, label, " text-anchor=\"end\"");
}

// The axes' names, the end of their group, the area's frame.
void endAxes(std::string& out, const PlotRect& a, std::string_view across, std::string_view up) {
  appendText(out, {a.x + a.width, a.y + a.height + 32}, across, " text-anchor=\"end\"");
  appendText(out, {a.x - 8, a.y - 6}, up, " text-anchor=\"end\"");
  out += "</g>\n";
  appendFrameRect(out, a);
}

void appendTopViewAxes(std::string& out, const PlotFrame& frame) {
  const PlotRect& a = kTopViewArea;
  const double step = tickStep(frame.scale, kTickGap);
  const PlotPoint low = fromPage(frame, {a.x, a.y + a.height});
  const PlotPoint high = fromPage(frame, {a.x + a.width, a.y});
  out += "<g id=\"top-view-axes\" font-size=\"11\" fill=\"#444444\">\n";
  eachTick(low.x, high.x, step, [&](double x) {
    appendBottomTick(out, a, toPage(frame, {x, 0}).x, tickLabel(x, step), true);
  });
  eachTick(low.y, high.y, step, [&](double y) { appendLeftTick(out, a, toPage(frame, {0, y}).y, tickLabel(y, step)); });
  endAxes(out, a, "X mm", "Y mm");
}

// The moves of each part, one path for each way of drawing them.
void appendTopViewMoves(std::string& out, const PlotPicture& picture, const PlotFrame& frame) {
  const std::vector<PlotMove>& moves = picture.moves;
  out += "<g id=\"top-view-moves\">\n";
  std::size_t begin = 0;
  while (begin < moves.size()) {
    const std::uint16_t part = moves[begin].part;
    std::size_t end = begin;
    while (end < moves.size() && moves[end].part == part) ++end;
    for (const StrokeStyle& style : kStrokeStyles) {
      std::string d;
      int commands = 0;
      bool atStart = false;  // the path's current point is this move's start
      for (std::size_t i = begin; i < end; ++i) {
        const PlotMove& move = moves[i];
        if (move.shape == PlotShape::kJump || i == 0 || !drawnWith(move, style)) {
          atStart = false;
          continue;
        }
        const PlotPoint start = moves[i - 1].to;
        if (!atStart) {
          d += 'M';
          appendPoint(d, toPage(frame, start));
        }
        if (move.shape == PlotShape::kArc) {
          d += svgArcCommands(frame, start, move.centre, move.to, move.clockwise);
        } else {
          d += 'L';
          appendPoint(d, toPage(frame, move.to));
        }
        breakPathLine(d, commands);
        atStart = true;
      }
      if (d.empty()) continue;
      out += "<path ";
      out += strokeAttributes(partColour(part), style);
      out += " d=\"";
      out += d;
      out += "\"/>\n";
    }
    begin = end;
  }
  out += "</g>\n";
}

// The number of the part a cut begins: its part's, or for a part not
// numbered its place among the parts.
int partNumberOf(const PlotPicture& picture, const PlotCut& cut) {
  if (cut.part < picture.parts.size() && picture.parts[cut.part].number > 0) return picture.parts[cut.part].number;
  return cut.part + 1;
}

void appendCutMarker(std::string& out, PlotPoint at, const PlotCut& cut, int number) {
  out += "<g>";
  if (!cut.warning.empty()) {
    out += "<title>";
    appendXmlText(out, cut.warning);
    out += "</title>\n";
    appendElement(out, "circle", {{"cx", at.x}, {"cy", at.y}, {"r", 11}},
                  std::string("fill=\"none\" stroke=\"") + kWarningColour + "\" stroke-width=\"2.5\"");
  }
  std::string ring = std::string("fill=\"#ffffff\" stroke=\"") + partColour(cut.part) + "\" stroke-width=\"2\"";
  if (cut.backToNote.empty()) {
    appendElement(out, "circle", {{"cx", at.x}, {"cy", at.y}, {"r", 7.5}}, ring);
  } else {
    // Drawn where the register reads, dashed, and why.
    out += "<circle cx=\"";
    appendNumber(out, at.x);
    out += "\" cy=\"";
    appendNumber(out, at.y);
    out += "\" r=\"7.5\" " + ring + " stroke-dasharray=\"3 2\"><title>";
    appendXmlText(out, cut.backToNote);
    out += "</title></circle>\n";
  }
  out += "</g>\n";
  appendText(out, {at.x, at.y + 3.5}, std::to_string(number),
             " font-size=\"9\" font-weight=\"bold\" text-anchor=\"middle\"");
}

// The corners whose rounding or chamfer could not be drawn: drawn sharp,
// each marked.
void appendSharpCorners(std::string& out, const PlotPicture& picture, const PlotFrame& frame) {
  if (picture.sharpCorners.empty()) return;
  out += "<g id=\"top-view-sharp-corners\" fill=\"none\" stroke=\"#555555\" stroke-width=\"1.2\">\n";
  out += "<title>RND or CHF drawn as a sharp corner</title>\n";
  for (const PlotPoint corner : picture.sharpCorners) {
    const PlotPoint at = toPage(frame, corner);
    appendElement(out, "rect", {{"x", at.x - 3.5}, {"y", at.y - 3.5}, {"width", 7}, {"height", 7}}, "");
  }
  out += "</g>\n";
}

void appendTopViewCuts(std::string& out, const PlotPicture& picture, const PlotFrame& frame) {
  out += "<g id=\"top-view-cuts\">\n";
  for (const PlotCut& cut : picture.cuts) {
    if (!cut.backToKnown) continue;
    const PlotPoint to = toPage(frame, cut.backTo);
    if (cut.fromKnown) {
      const PlotPoint from = toPage(frame, cut.from);
      if (std::hypot(to.x - from.x, to.y - from.y) >= 0.5) {
        std::string attributes = "stroke=\"";
        attributes += partColour(cut.part);
        attributes += "\" stroke-width=\"1.2\" stroke-dasharray=\"6 3\"";
        appendLine(out, from, to, attributes);
      }
    }
  }
  for (const PlotCut& cut : picture.cuts) {
    if (cut.backToKnown) appendCutMarker(out, toPage(frame, cut.backTo), cut, partNumberOf(picture, cut));
  }
  out += "</g>\n";
}

// ---- The side strip: Z over the source's lines -------------------------------

struct StripFrame {
  double zLow = 0;
  double scale = 1;  // page units per millimetre of Z
  double y(double z) const {
    return kStripArea.y + kStripArea.height - kPlotInnerMargin - (z - zLow) * scale;
  }
};

StripFrame fitStrip(const PlotPicture& picture) {
  double low = 0, high = 0;
  bool any = false;
  auto take = [&](double z) {
    if (!any) low = high = z;
    low = std::min(low, z);
    high = std::max(high, z);
    any = true;
  };
  for (const PlotZSpan& span : picture.zSpans) {
    take(span.low);
    take(span.high);
  }
  for (const PlotCut& cut : picture.cuts) {
    take(cut.approach);
    if (cut.zKnown) take(cut.z);
  }
  if (!picture.cuts.empty()) take(picture.retract);
  if (!any || high - low <= 0) {
    low -= 1;
    high += 1;
  }
  StripFrame frame;
  frame.zLow = low;
  frame.scale = (kStripArea.height - 2 * kPlotInnerMargin) / (high - low);
  return frame;
}

void appendStripAxes(std::string& out, const PlotPicture& picture, const StripFrame& frame) {
  const PlotRect& a = kStripArea;
  out += "<g id=\"strip-axes\" font-size=\"11\" fill=\"#444444\">\n";
  const double zStep = tickStep(frame.scale, kStripTickGap);
  const double zHigh = frame.zLow + a.height / frame.scale;
  const double zLow = frame.zLow - kPlotInnerMargin / frame.scale;
  eachTick(zLow, zHigh - kPlotInnerMargin / frame.scale, zStep, [&](double z) {
    const double py = frame.y(z);
    if (py >= a.y && py <= a.y + a.height) appendLeftTick(out, a, py, tickLabel(z, zStep));
  });
  const std::uint32_t lines = std::max<std::uint32_t>(picture.sourceLines, 1);
  const double perLine = (a.width - 2 * kPlotInnerMargin) / lines;
  const double lineStep = std::max(1.0, tickStep(perLine, kTickGap));
  eachTick(1, lines, lineStep, [&](double line) {
    if (line < 1) return;
    appendBottomTick(out, a, stripX(static_cast<std::uint32_t>(line), lines), tickLabel(line, 1), false);
  });
  endAxes(out, a, "source line", "Z mm");
}

void appendStripZ(std::string& out, const PlotPicture& picture, const StripFrame& frame) {
  const std::vector<PlotZSpan>& spans = picture.zSpans;
  const std::uint32_t lines = std::max<std::uint32_t>(picture.sourceLines, 1);
  out += "<g id=\"strip-z\">\n";
  std::size_t begin = 0;
  while (begin < spans.size()) {
    const std::uint16_t part = spans[begin].part;
    std::size_t end = begin;
    while (end < spans.size() && spans[end].part == part) ++end;
    std::string d;
    int commands = 0;
    // A point the same as the last one as printed is left out: compared
    // as text, the same on every CPU (a computed value may be held with
    // more precision than a stored one).
    std::string point, last;
    auto to = [&](char command, PlotPoint p) {
      point.clear();
      appendPoint(point, p);
      if (command == 'L' && point == last) return;
      d += command;
      d += point;
      breakPathLine(d, commands);
      last.swap(point);
    };
    for (std::size_t i = begin; i < end; ++i) {
      const PlotZSpan& span = spans[i];
      const double x0 = stripX(span.firstLine, lines);
      const double x1 = stripX(span.lastLine + 1, lines);
      const bool joined = i > begin && spans[i - 1].lastLine + 1 == span.firstLine;
      to(joined ? 'L' : 'M', {x0, frame.y(span.first)});
      to('L', {x0, frame.y(span.low)});
      to('L', {x0, frame.y(span.high)});
      to('L', {x0, frame.y(span.last)});
      to('L', {x1, frame.y(span.last)});
    }
    out += "<path fill=\"none\" stroke=\"";
    out += partColour(part);
    out += "\" stroke-width=\"1.4\" stroke-linejoin=\"round\" d=\"";
    out += d;
    out += "\"/>\n";
    begin = end;
  }
  out += "</g>\n";
}

// The cuts as vertical lines, and at each the opening block's way down:
// from the retract height to the approach height, then to the last Z.
void appendStripCuts(std::string& out, const PlotPicture& picture, const StripFrame& frame) {
  const PlotRect& a = kStripArea;
  const std::uint32_t lines = std::max<std::uint32_t>(picture.sourceLines, 1);
  out += "<g id=\"strip-cuts\" font-size=\"10\">\n";
  if (!picture.cuts.empty()) {
    const double y = frame.y(picture.retract);
    appendLine(out, {a.x, y}, {a.x + a.width, y}, "stroke=\"#999999\" stroke-dasharray=\"2 4\"");
    appendText(out, {a.x + 4, y - 4}, "retract Z" + picture.retractText, " fill=\"#666666\"");
  }
  double labelsEnd = -1e9;  // where the last labels end
  for (const PlotCut& cut : picture.cuts) {
    const double x = stripX(cut.sourceLine, lines);
    const bool warned = !cut.warning.empty();
    std::string attributes = "stroke=\"";
    attributes += warned ? kWarningColour : "#555555";
    attributes += warned ? "\" stroke-width=\"2\"" : "\" stroke-width=\"1\"";
    appendLine(out, {x, a.y}, {x, a.y + a.height}, attributes);
    const char* colour = partColour(cut.part);
    std::string dashed = "stroke=\"";
    dashed += colour;
    dashed += "\" stroke-width=\"2\" stroke-dasharray=\"4 3\"";
    const double retractY = frame.y(picture.retract);
    const double approachY = frame.y(cut.approach);
    appendLine(out, {x + 3, retractY}, {x + 3, approachY}, dashed);
    std::string tick = "stroke=\"";
    tick += colour;
    tick += "\" stroke-width=\"2\"";
    appendLine(out, {x - 2, approachY}, {x + 9, approachY}, tick);
    if (cut.zKnown) {
      const double zY = frame.y(cut.z);
      appendLine(out, {x + 3, approachY}, {x + 3, zY}, dashed);
      appendLine(out, {x - 2, zY}, {x + 9, zY}, tick);
    }
    if (warned) appendText(out, {x, a.y - 4}, "!", " fill=\"#d62728\" font-weight=\"bold\" text-anchor=\"middle\"");
    // Labels only where there is room for them.
    // Two heights too close for a line each share one.
    const bool apart = cut.zKnown && std::fabs(frame.y(cut.z) - approachY) >= 11;
    std::string label = "Z" + cut.approachText;
    if (cut.zKnown && !apart) label += ", Z" + cut.zText;
    // Labels only where there is room for them (about 6 units a character).
    if (x + 12 >= labelsEnd + 6) {
      const char* halo = " paint-order=\"stroke\" stroke=\"#ffffff\" stroke-width=\"3\"";
      appendText(out, {x + 12, approachY + 3}, label, halo);
      std::size_t longest = label.size();
      if (apart) {
        appendText(out, {x + 12, frame.y(cut.z) + 3}, "Z" + cut.zText, halo);
        longest = std::max(longest, cut.zText.size() + 1);
      }
      labelsEnd = x + 12 + 6.0 * static_cast<double>(longest);
    }
  }
  out += "</g>\n";
}

// ---- The legend -----------------------------------------------------------

void appendKeyStroke(std::string& out, double y, const char* colour, const StrokeStyle& style,
                     std::string_view words) {
  appendLine(out, {kLegendX, y - 4}, {kLegendX + 36, y - 4}, strokeAttributes(colour, style));
  appendText(out, {kLegendX + 46, y}, words);
}

std::string millimetres(double v) {
  std::string text;
  appendNumber(text, v, v >= 1 ? 2 : 4);
  return text + " mm";
}

void appendLegend(std::string& out, const PlotPicture& picture, const PlotFrame& frame) {
  out += "<g id=\"legend\" font-size=\"12\" fill=\"#222222\">\n";
  double y = kLegendTop;
  appendText(out, {kLegendX, y}, "Key", " font-weight=\"bold\"");
  y += kRowHeight;
  const char* ink = "#333333";
  appendKeyStroke(out, y, ink, kStrokeStyles[0], "feed move");
  y += kRowHeight;
  appendKeyStroke(out, y, ink, kStrokeStyles[1], "rapid move (F MAX)");
  y += kRowHeight;
  appendKeyStroke(out, y, ink, kStrokeStyles[2], "circle drawn as a straight line");
  y += kRowHeight;
  const StrokeStyle reapproach{false, false, "1.2", "6 3"};
  appendKeyStroke(out, y, ink, reapproach, "re-approach of a part's opening block");
  y += kRowHeight;
  appendElement(out, "circle", {{"cx", kLegendX + 18}, {"cy", y - 4}, {"r", 6}},
                "fill=\"#ffffff\" stroke=\"#333333\" stroke-width=\"2\"");
  appendText(out, {kLegendX + 46, y}, "cut: where the part (number) takes up");
  y += kRowHeight;
  appendElement(out, "circle", {{"cx", kLegendX + 18}, {"cy", y - 4}, {"r", 6}},
                std::string("fill=\"none\" stroke=\"") + kWarningColour + "\" stroke-width=\"2.5\"");
  appendText(out, {kLegendX + 46, y}, "unsafe cut (warning)");
  y += kRowHeight;
  // A path, not a rect: the legend's rects are the parts' swatches.
  out += "<path fill=\"none\" stroke=\"#555555\" stroke-width=\"1.2\" d=\"M";
  appendPoint(out, {kLegendX + 14.5, y - 7.5});
  out += "h7v7h-7z\"/>\n";
  appendText(out, {kLegendX + 46, y}, "RND or CHF drawn as a sharp corner");
  y += kRowHeight;
  appendText(out, {kLegendX, y}, "below: Z over the source's lines, cuts upright", " fill=\"#555555\"");
  y += kRowHeight * 1.5;

  appendText(out, {kLegendX, y}, "Drawing", " font-weight=\"bold\"");
  y += kRowHeight;
  std::string scale = "top view: 1 mm = ";
  appendNumber(scale, frame.scale, frame.scale >= 1 ? 2 : 6);
  scale += " px";
  appendText(out, {kLegendX, y}, scale);
  y += kRowHeight;
  appendText(out, {kLegendX, y},
             "lines not read (not drawn): " + std::to_string(picture.skippedLines));
  y += kRowHeight;
  const std::size_t drawn = static_cast<std::size_t>(
      std::count_if(picture.moves.begin(), picture.moves.end(),
                    [](const PlotMove& move) { return move.shape != PlotShape::kJump; }));
  appendText(out, {kLegendX, y},
             "moves: " + std::to_string(picture.movesRead) + " read, " + std::to_string(drawn) + " drawn");
  y += kRowHeight;
  appendText(out, {kLegendX, y}, "merged: points within " + millimetres(picture.mergeDistance) + " along the path");
  y += kRowHeight;
  appendText(out, {kLegendX, y}, "drawn approximately (marked): " + std::to_string(picture.approximated));

  y = kPartRowsTop;
  std::size_t written = 0;
  for (const PlotPart& part : picture.parts) written += part.written ? 1 : 0;
  appendText(out, {kLegendX, y}, "Part files (" + std::to_string(written) + "): lines, source lines",
             " font-weight=\"bold\"");
  for (std::size_t i = 0; i < picture.parts.size(); ++i) {
    const PlotPart& part = picture.parts[i];
    if (!part.written) continue;
    y += kRowHeight;
    appendElement(out, "rect", {{"x", kLegendX}, {"y", y - 11}, {"width", 14}, {"height", 12}},
                  std::string("fill=\"") + partColour(i) + '"');
    bool warned = false;
    for (const PlotCut& cut : picture.cuts) warned = warned || (cut.part == i && !cut.warning.empty());
    appendText(out, {kLegendX + 20, y}, part.name, warned ? " fill=\"#d62728\"" : "");
    appendText(out, {kLegendX + 170, y}, std::to_string(part.lineCount), " text-anchor=\"end\"");
    appendText(out, {kLegendX + 182, y},
               std::to_string(part.firstLine) + "-" + std::to_string(part.lastLine));
  }
  out += "</g>\n";
}

}  // namespace

void includePoint(PlotBox& box, PlotPoint p) {
  if (box.empty) {
    box.minX = box.maxX = p.x;
    box.minY = box.maxY = p.y;
    box.empty = false;
    return;
  }
  box.minX = std::min(box.minX, p.x);
  box.maxX = std::max(box.maxX, p.x);
  box.minY = std::min(box.minY, p.y);
  box.maxY = std::max(box.maxY, p.y);
}

PlotFrame fitFrame(const PlotBox& content, const PlotRect& area) {
  const double width = area.width - 2 * kPlotInnerMargin;
  const double height = area.height - 2 * kPlotInnerMargin;
  PlotFrame frame;
  double centreX = 0, centreY = 0;
  if (!content.empty) {
    const double spanX = content.maxX - content.minX;
    const double spanY = content.maxY - content.minY;
    if (spanX > 0 && spanY > 0) {
      frame.scale = std::min(width / spanX, height / spanY);
    } else if (spanX > 0) {
      frame.scale = width / spanX;
    } else if (spanY > 0) {
      frame.scale = height / spanY;
    }
    centreX = content.minX + spanX / 2;
    centreY = content.minY + spanY / 2;
  }
  frame.originX = area.x + area.width / 2 - centreX * frame.scale;
  frame.originY = area.y + area.height / 2 + centreY * frame.scale;
  return frame;
}

PlotPoint toPage(const PlotFrame& frame, PlotPoint p) {
  return {frame.originX + p.x * frame.scale, frame.originY - p.y * frame.scale};
}

PlotPoint fromPage(const PlotFrame& frame, PlotPoint page) {
  return {(page.x - frame.originX) / frame.scale, (frame.originY - page.y) / frame.scale};
}

double topViewScale(const PlotBox& extent) { return fitFrame(extent, kTopViewArea).scale; }

ArcTurn arcTurn(PlotPoint from, PlotPoint centre, PlotPoint to, bool clockwise) {
  ArcTurn arc;
  arc.radius = std::hypot(from.x - centre.x, from.y - centre.y);
  const double endRadius = std::hypot(to.x - centre.x, to.y - centre.y);
  // The end on the start's circle, to a hundredth of a millimetre and a
  // ten-thousandth of the radius: what the number texts of two points hold.
  arc.onCircle = arc.radius > 0 && storedDouble(std::fabs(endRadius - arc.radius)) <= storedDouble(0.01 + 1e-4 * arc.radius);
  if (!arc.onCircle) return arc;
  const double start = std::atan2(from.y - centre.y, from.x - centre.x);
  const double end = std::atan2(to.y - centre.y, to.x - centre.x);
  double turn = end - start;
  if (from.x == to.x && from.y == to.y) turn = 0;
  if (clockwise) {
    while (turn >= 0) turn -= 2 * kPi;
    while (turn < -2 * kPi) turn += 2 * kPi;
  } else {
    while (turn <= 0) turn += 2 * kPi;
    while (turn > 2 * kPi) turn -= 2 * kPi;
  }
  arc.turn = turn;
  return arc;
}

void includeArc(PlotBox& box, PlotPoint from, PlotPoint centre, PlotPoint to, bool clockwise) {
  includePoint(box, from);
  includePoint(box, to);
  const ArcTurn arc = arcTurn(from, centre, to, clockwise);
  if (!arc.onCircle) return;
  const double start = std::atan2(from.y - centre.y, from.x - centre.x);
  for (int quadrant = -8; quadrant <= 8; ++quadrant) {
    const double angle = quadrant * kPi / 2;
    // How far along the turn that angle comes, in the turn's direction.
    const double along = clockwise ? start - angle : angle - start;
    if (along >= 0 && along <= std::fabs(arc.turn)) {
      includePoint(box, {centre.x + arc.radius * std::cos(angle), centre.y + arc.radius * std::sin(angle)});
    }
  }
}

std::string svgArcCommands(const PlotFrame& frame, PlotPoint from, PlotPoint centre, PlotPoint to,
                           bool clockwise) {
  const ArcTurn arc = arcTurn(from, centre, to, clockwise);
  std::string out;
  // Seen with Y downwards, as the page has it, a counter-clockwise turn
  // from above is SVG's negative sweep.
  const char sweep = clockwise ? '1' : '0';
  auto command = [&](bool large, PlotPoint end) {
    out += 'A';
    appendNumber(out, arc.radius * frame.scale);
    out += ' ';
    appendNumber(out, arc.radius * frame.scale);
    out += " 0 ";
    out += large ? '1' : '0';
    out += ' ';
    out += sweep;
    out += ' ';
    appendPoint(out, toPage(frame, end));
  };
  if (std::fabs(arc.turn) >= 2 * kPi) {
    // A whole circle: two halves, through the point across from the start.
    const PlotPoint across{2 * centre.x - from.x, 2 * centre.y - from.y};
    command(false, across);
    command(false, from);
  } else {
    command(std::fabs(arc.turn) > kPi, to);
  }
  return out;
}

double tickStep(double scale, double minGap) {
  if (!(scale > 0) || !std::isfinite(scale)) return 1;
  double power = std::pow(10.0, std::floor(std::log10(minGap / scale)));
  for (;;) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      if (factor * power * scale >= minGap * (1 - 1e-12)) return factor * power;
    }
    power *= 10;
  }
}

double stripX(std::uint32_t line, std::uint32_t lines) {
  const double width = kStripArea.width - 2 * kPlotInnerMargin;
  return kStripArea.x + kPlotInnerMargin + (static_cast<double>(line) - 1) * width / std::max<std::uint32_t>(lines, 1);
}

const char* partColour(std::size_t part) {
  static const char* const kPalette[] = {
      "#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd", "#8c564b",
      "#e377c2", "#17becf", "#bcbd22", "#393b79", "#ad494a",
  };
  return kPalette[part % (sizeof kPalette / sizeof kPalette[0])];
}

double plotPageHeight(std::size_t parts) {
  return std::max(kPlotPageMinHeight, kPartRowsTop + (static_cast<double>(parts) + 1) * kRowHeight + 24);
}

std::string plotSvg(const PlotPicture& picture) {
  const PlotFrame frame = fitFrame(picture.extent, kTopViewArea);
  const StripFrame strip = fitStrip(picture);
  const double height = plotPageHeight(picture.parts.size());
  std::string out;
  out.reserve(64 * 1024 + picture.moves.size() * 20);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
  appendNumber(out, kPlotPageWidth);
  out += "\" height=\"";
  appendNumber(out, height);
  out += "\" viewBox=\"0 0 ";
  appendNumber(out, kPlotPageWidth);
  out += ' ';
  appendNumber(out, height);
  out += "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n";
  std::string title = picture.sourceName + ": " + std::to_string(picture.sourceLines) + " lines, " +
                      std::to_string(picture.parts.size()) + " part files";
  out += "<title>";
  appendXmlText(out, title);
  out += "</title>\n";
  appendElement(out, "rect", {{"x", 0}, {"y", 0}, {"width", kPlotPageWidth}, {"height", height}},
                "fill=\"#ffffff\"");
  appendText(out, {kTopViewArea.x, 30}, title, " font-size=\"16\" font-weight=\"bold\"");

  appendTopViewAxes(out, frame);
  appendTopViewMoves(out, picture, frame);
  appendSharpCorners(out, picture, frame);
  appendTopViewCuts(out, picture, frame);
  appendStripAxes(out, picture, strip);
  appendStripZ(out, picture, strip);
  appendStripCuts(out, picture, strip);
  appendLegend(out, picture, frame);
  out += "</svg>\n";
  return out;
}
