// The per-line work of the copy loop: the two captures and the renumbering
// run once for every source line, and sources run to millions of lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "splitter/job/axis_words.h"
#include "splitter/job/split_job.h"
#include "splitter/job/job_steps.h"
#include "splitter/job/line_copy.h"
#include "splitter/job/line_scan.h"
#include "splitter/job/program_number.h"
#include "splitter/job/renumber.h"
#include "textio/files/line_files.h"

namespace {

// A mix of the lines a milling program is made of: mostly moves, some
// with all three axes, now and then a cycle, a tool call or a program call.
std::vector<std::string> sampleLines() {
  std::vector<std::string> lines;
  for (int k = 0; k < 1000; ++k) {
    const std::string number = std::to_string(100000 + k) + " ";
    switch (k % 10) {
      case 0:
        lines.push_back(number + "L X+" + std::to_string(k % 97) +
                        ".125 Y-12.5 Z-3 R F1000 M");
        break;
      case 1:
        lines.push_back(number + "CYCL DEF 1.0 PECKING");
        break;
      case 2:
        lines.push_back(number + "L Z+100 R F MAX M3");
        break;
      case 3:
        lines.push_back(number + "CALL PGM 77 MM");
        break;
      default:
        lines.push_back(number + "L X+" + std::to_string(k) + ".375 Y-" +
                        std::to_string(k % 50) + ".25 R F1000");
        break;
    }
  }
  return lines;
}

// The one look at each line that the copy and both captures share.
void BM_ScanLine(benchmark::State& state) {
  const std::vector<std::string> lines = sampleLines();
  for (auto _ : state) {
    for (const std::string& line : lines) {
      const LineScan scan = scanLine(line);
      benchmark::DoNotOptimize(scan);
    }
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_ScanLine);

void BM_RenumberLine(benchmark::State& state) {
  const std::vector<std::string> lines = sampleLines();
  std::string result;
  StoredNumber lineNumber = 0;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      renumberLine(line, lineNumber, result);
      benchmark::DoNotOptimize(result.data());
      lineNumber = lineNumber < 998 ? lineNumber + 1 : 6;
    }
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_RenumberLine);

void BM_CaptureProgramNumber(benchmark::State& state) {
  const std::vector<std::string> lines = sampleLines();
  SplitJob job;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      captureProgramNumber(job, line);
    }
    benchmark::DoNotOptimize(job.programNumber);
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_CaptureProgramNumber);

void BM_CaptureAxisWords(benchmark::State& state) {
  const std::vector<std::string> lines = sampleLines();
  SplitJob job;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      captureAxisWords(job, line);
    }
    benchmark::DoNotOptimize(job.axisValue);
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_CaptureAxisWords);

// The three in the copy loop's order, on the job's own buffers.
void BM_LineScanners(benchmark::State& state) {
  const std::vector<std::string> lines = sampleLines();
  SplitJob job;
  std::string outputLine;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      job.currentLine = line;
      captureProgramNumber(job, job.currentLine);
      captureAxisWords(job, job.currentLine);
      renumberLine(job.currentLine, job.lineNumber, outputLine);
      benchmark::DoNotOptimize(outputLine.data());
      job.lineNumber = job.lineNumber < 998 ? job.lineNumber + 1 : 6;
    }
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_LineScanners);

}  // namespace

namespace {

// The whole per-line cost of the copy loop but the system's own work of
// the write: read the line from the source file, both captures, the
// renumbering, and the line put together with its CR LF and handed to the
// writer, which gathers the lines into blocks for /dev/null. About 36 MB
// of moves, read from the system's temporary directory.
// The copy loops' source: the sample lines a thousand times over, in the
// system's temporary directory; with a program call on every tenth line
// as they stand, or on fewer (callEvery lines) with moves in the others'
// place.
std::string writeCopySource(int callEvery = 10) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/SPLITTER_BENCH.H";
  const std::vector<std::string> lines = sampleLines();
  std::string bytes;
  long index = 0;
  for (int k = 0; k < 1000; ++k) {
    for (const std::string& line : lines) {
      const bool call = line.find("CALL PGM") != std::string::npos;
      bytes += call && index % callEvery != 3 ? line.substr(0, 7) + "L X+1.5 Y-2 R F1000" : line;
      bytes += "\r\n";
      ++index;
    }
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) std::abort();
  std::fclose(out);
  return path;
}

// Times `step` (one step of the copy loop, returning the lines it copied)
// over the whole source at `path` again and again, the part file's lines
// gathered into blocks for /dev/null.
template <typename Step>
void timeCopyLoop(benchmark::State& state, const std::string& path, Step step) {
  int64_t lines = 0;
  setLineWriting(LineWriting::kBlocks);
  openForOutput(kPartFile, "/dev/null");
  for (auto _ : state) {
    openForInput(kSourceFile, path);
    while (!atEnd(kSourceFile)) lines += static_cast<int64_t>(step());
    closeFile(kSourceFile);
  }
  closeFile(kPartFile);
  setLineWriting(LineWriting::kEachLine);
  std::remove(path.c_str());
  state.SetItemsProcessed(lines);
}

void BM_CopyLoopPerLine(benchmark::State& state) {
  SplitJob job;
  timeCopyLoop(state, writeCopySource(), [&job] {
    job.currentLine = readLineView(kSourceFile);
    copyLine(job, job.currentLine);
    job.lineNumber = job.lineNumber < 998 ? job.lineNumber + 1 : 6;
    return std::size_t{1};
  });
}
BENCHMARK(BM_CopyLoopPerLine)->Unit(benchmark::kMillisecond);


}  // namespace
