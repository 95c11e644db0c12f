#include "splitter/faces/progress_line.h"

#include "splitter/job/words.h"
#include "textio/messages.h"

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
    const StoredNumber counted = job.sourceLineCount;
    // English says "lines" here and below whatever the number; the
    // plurals are for the languages whose words change with it.
    text += fill(trn("%s lines counted", "%s lines counted", static_cast<unsigned long>(counted)),
                 {wholeNumberText(counted)});
    return text;
  }
  // The source's last two lines are never copied.
  const long long toCopy = static_cast<long long>(job.sourceLineCount) - 2;
  const long long copied = static_cast<long long>(job.copiedCount);
  const long long parts = static_cast<long long>(job.partNumber);
  const std::string partWords = fill(trn("%s part file", "%s part files", static_cast<unsigned long>(parts)),
                                     {std::to_string(parts)});
  if (toCopy > 0) {
    // TRANSLATORS: lines copied, of how many, the part files made ("3
    // part files", from the message above), the percentage done.
    text += fill(trn("%s of %s lines copied, %s, %s%%", "%s of %s lines copied, %s, %s%%",
                     static_cast<unsigned long>(toCopy)),
                 {std::to_string(copied), std::to_string(toCopy), partWords, std::to_string(copied * 100 / toCopy)});
  } else {
    text += fill(trn("%s line copied, %s", "%s lines copied, %s", static_cast<unsigned long>(copied)),
                 {std::to_string(copied), partWords});
  }
  return text;
}

std::string progressUpdate(const std::string& text) {
  return "\r" + text + kEraseToEndOfLine;
}

std::string progressErase() { return std::string("\r") + kEraseToEndOfLine; }
