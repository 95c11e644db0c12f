// The block reading and the cut watch on arbitrary lines. What must hold:
// a block reads the same every time, with the line's scan too, within the
// bounds of its record; the watch is the same whether it reads the lines
// itself or is handed their readings; a planned cut is one the watch calls
// safe, each later than the one before and within the copied lines; the
// smallest answer the words of error 58 name does make a plan, and so does
// every larger one; the warnings after a run come out for every cut made.
//
// Input: byte 0 the line limit answer (10 to 69), byte 1 every how many
// lines a cut is made (1 to 64); the rest are the lines, each ended by LF
// (a CR before it is dropped), as the source's copied lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "splitter/dialect/block_reading.h"
#include "splitter/dialect/cut_safety.h"
#include "splitter/job/job_steps.h"
#include "splitter/job/line_scan.h"
#include "splitter/job/split_job.h"
#include "textio/numbers/number_text.h"

namespace {

[[noreturn]] void fault(const char* what, std::size_t line) {
  std::fprintf(stderr, "%s at line %zu\n", what, line);
  std::abort();
}

bool sameReading(const BlockReading& a, const BlockReading& b) {
  if (a.kind != b.kind || a.radius != b.radius || a.turn != b.turn || a.rapid != b.rapid ||
      a.cycle != b.cycle || a.cycleBlock != b.cycleBlock || a.label != b.label || a.repeat != b.repeat ||
      a.function != b.function || a.parameterSet != b.parameterSet || a.readCount != b.readCount ||
      a.mCount != b.mCount || a.unsure != b.unsure || a.axesTaken != b.axesTaken ||
      a.axesIncremental != b.axesIncremental || a.axesWithoutNumber != b.axesWithoutNumber) {
    return false;
  }
  for (int i = 0; i < a.readCount; ++i) {
    if (a.parametersRead[i] != b.parametersRead[i]) return false;
  }
  for (int i = 0; i < a.mCount; ++i) {
    if (a.mWords[i] != b.mWords[i]) return false;
  }
  return true;
}

void checkReading(const BlockReading& reading, std::size_t line) {
  if (reading.readCount > kMostReadParameters) fault("more Q parameters read than kept", line);
  if (reading.mCount > kMostMWords) fault("more M words than kept", line);
  for (int i = 0; i < reading.readCount; ++i) {
    if (reading.parametersRead[i] < 0 || reading.parametersRead[i] > kHighestParameter) {
      fault("a Q parameter out of range", line);
    }
  }
  if (reading.parameterSet > kHighestParameter) fault("a Q parameter set out of range", line);
}

bool sameWatch(const CutWatch& a, const CutWatch& b) {
  if (a.lines != b.lines || a.unsafe != b.unsafe || a.cuts != b.cuts || a.reasons.size() != b.reasons.size() ||
      a.labels.size() != b.labels.size() || a.unsure.size() != b.unsure.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.reasons.size(); ++i) {
    const CutReason& x = a.reasons[i];
    const CutReason& y = b.reasons[i];
    if (x.hazard != y.hazard || x.since != y.since || x.until != y.until || x.detail != y.detail) return false;
  }
  return true;
}

// The line limit as storeLineLimit leaves an answer.
StoredNumber storedLimit(long answer) {
  SplitJob job;
  storeLineLimit(job, parseNumber(std::to_string(answer)));
  return job.lineLimit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  const long answer = 10 + data[0] % 60;
  const std::size_t every = 1 + data[1] % 64;
  std::vector<std::string> lines;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }

  CutWatch reading;  // told the lines
  CutWatch handed;   // handed their readings
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Handed as the faces hand it: with the axis words of the line's scan,
    // read in full only where the scan's marks need it, the rest of the
    // reading the same as without.
    const BlockReading block = readBlock(lines[i], scanLine(lines[i]));
    checkReading(block, i + 1);
    // The axis words come from the scan alone; the rest as the full reading.
    BlockReading full = readBlock(lines[i]);
    full.axesTaken = block.axesTaken;
    full.axesIncremental = block.axesIncremental;
    full.axesWithoutNumber = block.axesWithoutNumber;
    if (!sameReading(block, full)) fault("a block reads two ways", i + 1);
    if (i > 0 && i % every == 0) {
      watchCut(reading);
      watchCut(handed);
    }
    watchLine(reading, lines[i]);
    watchBlock(handed, block);
  }
  if (!sameWatch(reading, handed)) fault("the watch differs with the readings handed to it", lines.size());

  // The watch has seen the copied lines; the source has two more.
  const auto copied = static_cast<std::uint32_t>(lines.size());
  const auto sourceLines = static_cast<StoredNumber>(copied + 2);
  const CutPlan plan = planCuts(reading, storedLimit(answer), sourceLines);
  if (plan.found) {
    std::uint32_t previous = 1;
    for (const std::uint32_t cut : plan.cuts) {
      if (cut <= previous || cut > copied) fault("a planned cut out of order or past the copied lines", cut);
      if (!cutIsSafe(reading, cut)) fault("a planned cut the watch calls unsafe", cut);
      previous = cut;
    }
  } else if (!plan.tooManyParts && (plan.stretchFirst == 0 || plan.stretchFirst > plan.stretchLast)) {
    fault("a plan not found without its stretch", plan.stretchFirst);
  }
  if (copied >= 1) {
    const long smallest = smallestSafeAnswer(reading, sourceLines);
    for (const long more : {0L, 1L, 7L, static_cast<long>(copied)}) {
      if (!planCuts(reading, storedLimit(smallest + more), sourceLines).found) {
        fault("no plan for an answer at or above the smallest one named",
              static_cast<std::size_t>(smallest + more));
      }
    }
  }

  SplitJob job;
  job.sourceName = "S.H";
  job.sourceLineCount = sourceLines;
  job.lineLimit = storedLimit(answer);
  if (unsafeCutWords(reading, job).size() != reading.cuts.size()) fault("not one warning place per cut", 0);
  const std::string warnings = cutWarnings(reading, job);
  if (!warnings.empty() && warnings.back() != '\n') fault("warnings end in part of a line", 0);
  return 0;
}
