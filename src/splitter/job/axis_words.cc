#include "splitter/job/axis_words.h"

static_assert(sizeof SplitJob{}.axisRun[0] == kMaxValueLength, "a run holds a whole value");

void captureAxisWords(SplitJob& job, std::string_view line, const LineScan& scan) {
  for (int axis = 0; axis < kAxisCount; ++axis) {
    const std::size_t letter = scan.axis[axis];
    if (letter != kNotFound) {
      captureAxisValue(job, axis, std::string_view(line.data() + letter + 1, line.size() - letter - 1));
    }
  }
}

void captureAxisWords(SplitJob& job, std::string_view line) {
  captureAxisWords(job, line, scanLine(line));
}

void captureAxisValue(SplitJob& job, int axis, std::string_view tail) {
  // The first eight characters at once; a run of eight value characters
  // takes a ninth if there is one.
  const LineWord word = tail.empty() ? 0 : lineWordAt(tail.data(), tail.size(), 0);
  std::size_t length = firstFlaggedByte(~bytesBetween(word, '+', '9') & kByteFlags);
  if (length == 0) {
    // No value after the letter: the register reads 0, the text stays (a
    // text taken earlier and not yet settled too).
    job.axisValue[axis] = 0;
    job.axisValueDue[axis] = false;
    return;
  }
  char* const run = job.axisRun[axis];
  storeLineWord(run, word);  // the bytes after the run are never looked at
  if (length == 8 && tail.size() > 8 && isValueCharacter(tail[8])) {
    run[8] = tail[8];
    length = kMaxValueLength;
  }
  job.axisRunLength[axis] = static_cast<unsigned char>(length);
  job.axisTextDue[axis] = true;
  job.axisValueDue[axis] = true;
}

void settleAxisValues(SplitJob& job) {
  for (int axis = 0; axis < kAxisCount; ++axis) {
    if (job.axisTextDue[axis]) {
      job.axisText[axis].assign(job.axisRun[axis], job.axisRunLength[axis]);
      job.axisTextDue[axis] = false;
    }
    if (job.axisValueDue[axis]) {
      job.axisValue[axis] = storeNumber(parseNumber(job.axisText[axis]));
      job.axisValueDue[axis] = false;
    }
  }
}
