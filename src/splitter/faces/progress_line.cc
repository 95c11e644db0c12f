#include "splitter/faces/progress_line.h"

#include "splitter/job/words.h"

namespace {

constexpr char kEraseToEndOfLine[] = "\x1b[K";

std::string wholeNumberText(StoredNumber n) {
  return std::to_string(static_cast<long long>(n));
}

}  // namespace

bool ProgressGate::due(long long nowMs) {
  if (nowMs - startMs_ < kProgressDelayMs) return false;
  if (shown_ && nowMs - lastMs_ < kProgressIntervalMs) return false;
  shown_ = true;
  lastMs_ = nowMs;
  return true;
}

std::string progressText(const SplitJob& job, bool copying) {
  std::string text = kProgramName;
  text += ": ";
  if (!copying) {
    text += wholeNumberText(job.sourceLineCount);
    text += " lines counted";
    return text;
  }
  // The source's last two lines are never copied.
  const long long toCopy = static_cast<long long>(job.sourceLineCount) - 2;
  const long long copied = static_cast<long long>(job.copiedCount);
  text += std::to_string(copied);
  if (toCopy > 0) {
    text += " of ";
    text += std::to_string(toCopy);
  }
  text += toCopy > 0 || copied != 1 ? " lines copied, " : " line copied, ";
  const long long parts = static_cast<long long>(job.partNumber);
  text += std::to_string(parts);
  text += parts == 1 ? " part file" : " part files";
  if (toCopy > 0) {
    text += ", ";
    text += std::to_string(copied * 100 / toCopy);
    text += '%';
  }
  return text;
}

std::string progressUpdate(const std::string& text) {
  return "\r" + text + kEraseToEndOfLine;
}

std::string progressErase() { return std::string("\r") + kEraseToEndOfLine; }
