// The whole job on small sources and answers, in a scratch directory of
// its own (never the source tree), checked against what must hold for
// every run: the source is unchanged; a source of fewer than three lines,
// an overlong line or a run of more than 999 parts ends with its error and
// no part file; any other run ends with 0, and its parts hold the source's
// lines but the last two, in order, renumbered from 0 in each part, with
// the opening, closing and final blocks in their places.
//
// The first input byte is the line-limit answer; in "shaped" inputs (the
// second byte odd) every further byte picks a character of NC blocks or a
// line end, so that lines can be told apart in the part files; otherwise
// the bytes are the source as they are.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "line_model.h"
#include "splitter/faces/driver.h"
#include "textio/screen/console.h"

namespace {

namespace fs = std::filesystem;
using fuzz::fault;
using fuzz::partNames;
using fuzz::readFile;
using fuzz::writeFile;

// The copied line as renumbering makes it: up to seven leading digits and
// the character after them give way to the new number and a blank.
std::string renumbered(const std::string& line, std::size_t number) {
  std::size_t digits = 0;
  while (digits < 7 && digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  const std::string rest = digits + 1 < line.size() ? line.substr(digits + 1) : "";
  return std::to_string(number) + " " + rest;
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void checkParts(const std::vector<std::string>& source, int answer) {
  const std::vector<std::string> names = partNames();
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(".")) files += entry.path().filename() != "S.H";
  if (files != names.size()) fault("part files out of sequence");
  if (names.empty()) fault("no part file");
  std::size_t copied = 0;
  for (std::size_t p = 0; p < names.size(); ++p) {
    const bool first = p == 0, last = p + 1 == names.size();
    const std::vector<std::string> lines = fuzz::crlfLines(readFile(names[p]), names[p]);
    std::size_t begin = 0, end = lines.size();
    if (!first) {
      if (lines.size() < 9) fault(names[p] + " too short");
      if (!startsWith(lines[0], "0 BEGIN PGM ") || !endsWith(lines[0], " MM")) fault("no opening");
      if (lines[1] != source[1] || lines[2] != source[2]) fault("set-up lines differ");
      if (!startsWith(lines[3], "3 L X") || !startsWith(lines[4], "4 L Z") ||
          !startsWith(lines[5], "5 L Z")) {
        fault("opening moves differ");
      }
      begin = 6;
    }
    const std::size_t block = last ? 2 : 3;
    if (end < begin + block + 1) fault(names[p] + " holds no copied line");
    end -= block;
    if (!last && lines[end] != std::to_string(end) + " L Z+100. R F3000 M") fault("no retract");
    if (lines[lines.size() - 2] != std::to_string(lines.size() - 2) + " STOP M30") fault("no stop");
    if (!startsWith(lines.back(), std::to_string(lines.size() - 1) + " END PGM ") ||
        !endsWith(lines.back(), " MM")) {
      fault("no end of program");
    }
    if (!last && answer >= 11 && lines.size() != static_cast<std::size_t>(answer - 1)) {
      fault(names[p] + " does not hold the limit");
    }
    for (std::size_t i = begin; i < end; ++i) {
      if (copied >= source.size() - 2) fault("more lines copied than the source has");
      if (lines[i] != renumbered(source[copied], i)) fault(names[p] + " line differs");
      ++copied;
    }
  }
  if (copied != source.size() - 2) fault("lines lost");
}

const char kAlphabet[] = "0123456789 +-.LXYZRFMPGBEINTS";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory("tncsplit-fuzz-job");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
  const int answer = data[0] % 48 - 3;
  std::string source;
  if (data[1] & 1) {
    std::size_t lineLength = 0;
    for (std::size_t i = 2; i < size; ++i) {
      const std::uint8_t b = data[i];
      if (b >= 0xF0 || lineLength == 200) {
        source += (b & 1) ? "\r" : "\r\n";
        lineLength = 0;
      } else {
        source.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
        ++lineLength;
      }
    }
  } else {
    source.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  }
  writeFile("S.H", source);

  int keys[2];
  if (pipe(keys) != 0) std::abort();
  const std::string typed = "S.H\r" + std::to_string(answer) + "\r";
  if (write(keys[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) std::abort();
  close(keys[1]);
  const int screen = open("/dev/null", O_WRONLY);
  int status;
  {
    // The console's handlers leave the fuzzer's own (its timer, its crash
    // reports) in place.
    Console console(sys::Stream{keys[0]}, sys::Stream{screen});
    status = runJob(console);
  }
  close(keys[0]);
  close(screen);

  if (readFile("S.H") != source) fault("the source changed");
  const ModelLines model = modelLines(source);
  const bool partsExpected = status == 0;
  if (model.tooLong) {
    if (status != 15) fault("an overlong line must end with 15");
  } else if (model.lines.size() < 3) {
    if (status != 62) fault("a source of fewer than three lines must end with 62");
  } else if (status != 0 && status != 58) {
    fault("status " + std::to_string(status));
  }
  if (!partsExpected) {
    for (const auto& entry : fs::directory_iterator(".")) {
      if (entry.path().filename() != "S.H") fault("a part file after status " + std::to_string(status));
    }
    return 0;
  }
  // A source whose lines hold CR or LF (an LF inside a line, kept as data)
  // cannot be cut back into lines from the part files; only the shaped
  // sources are checked line by line.
  for (const std::string& line : model.lines) {
    if (line.find_first_of("\r\n") != std::string::npos) return 0;
  }
  checkParts(model.lines, answer);
  return 0;
}
