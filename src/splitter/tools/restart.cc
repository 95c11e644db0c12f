#include "splitter/tools/restart.h"

#include <map>

#include "splitter/job/line_scan.h"
#include "splitter/job/part_files.h"
#include "splitter/job/words.h"
#include "splitter/job/cut_list.h"
#include "splitter/tools/split_plan.h"
#include "splitter/tools/written_parts.h"
#include "textio/files/directory_lock.h"
#include "textio/files/line_files.h"
#include "textio/messages.h"

namespace {

// Digits enough for any part file and block number there can be.
constexpr std::size_t kMostBlockDigits = 9;

bool readNumber(const std::string& text, long& number) {
  if (text.empty() || text.size() > kMostBlockDigits ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  number = std::stol(text);
  return true;
}

// What the whole split tells a restart, gathered from the copy that the
// command line's face sees only the progress of.
class WholeSplitFace : public ProgressOnly {
 public:
  WholeSplitFace(JobFace& next, long wanted, WholeSplit& whole)
      : ProgressOnly(next), wanted_(wanted), whole_(whole) {}
  void lineCopied(const SplitJob& job, std::string_view line) override {
    const auto copied = static_cast<std::uint32_t>(job.copiedCount);
    if (copied == 1) whole_.programNumbers.push_back(job.programNumber);
    if (whole_.blockLine == 0 && wanted_ >= 0) {
      // The leading number as the renumbering takes it off: up to seven digits.
      const std::size_t digits = leadingDigits(line);
      long number = 0;
      for (std::size_t i = 0; i < digits; ++i) number = number * 10 + (line[i] - '0');
      if (digits > 0 && number == wanted_) whole_.blockLine = copied;
    }
    // A continuation's opening block goes back to the X and Y captured.
    if (whole_.placedAfter == 0 && axisKnown(job, kAxisX) && axisKnown(job, kAxisY)) {
      whole_.placedAfter = copied;
    }
  }
  void partStarted(const SplitJob& job) override { whole_.programNumbers.push_back(job.programNumber); }

 private:
  static bool axisKnown(const SplitJob& job, int axis) {
    return !job.axisText[axis].empty() || job.axisTextDue[axis];
  }
  long wanted_;
  WholeSplit& whole_;
};

std::string partName(long part) { return partFileName(partSuffixFor(static_cast<StoredNumber>(part))); }

// A block of a part file and what is wrong with it: format's first two
// values are the block and the part file, then the others given.
std::string blockWords(const char* format, long part, long block, std::string_view more = {},
                       std::string_view last = {}) {
  return fill(tr(format), {std::to_string(block), partName(part), more, last});
}

// The source lines part `part` (from 1) of a cut list holds.
void partLines(const WholeSplit& whole, long part, long& first, long& last) {
  const auto index = static_cast<std::size_t>(part - 1);
  first = part == 1 ? 1 : static_cast<long>(whole.cuts[index - 1]);
  last = index < whole.cuts.size() ? static_cast<long>(whole.cuts[index]) - 1
                                   : static_cast<long>(whole.sourceLineCount) - 2;
}

// Why the part files already in the directory do not go with a restart
// by job's limit: they were cut by another, and the restart's parts would
// not begin where theirs do (source lines left out, or machined twice).
std::string otherLimitWords(const SplitJob& job) {
  const std::map<int, std::string> parts = listPartFiles(job.partDirectory);
  int told = 0;
  const long answer = answerOfPartFiles(job.partDirectory, parts, told);
  if (answer == 0 || limitOfAnswer(static_cast<WorkingValue>(answer)) == job.lineLimit) return std::string();
  return fill(tr("the part files there were cut by -l %s (the closing block of %s), not by -l %s; a restart by "
                 "another limit would leave source lines out"),
              {std::to_string(answer), shownName(job.partDirectory + parts.at(told)),
               bareNumberText(answerOfLimit(static_cast<WorkingValue>(job.lineLimit)))});
}

}  // namespace

std::string parseRestartBlock(const std::string& text, RestartBlock& block) {
  const std::string problem = fill(tr("invalid block: %s (PART:N, or a source block number)"), {quotedText(text)});
  const std::size_t colon = text.find(':');
  RestartBlock parsed;
  if (colon == std::string::npos) {
    if (!readNumber(text, parsed.block)) return problem;
  } else if (!readNumber(text.substr(0, colon), parsed.part) || parsed.part < 1 ||
             !readNumber(text.substr(colon + 1), parsed.block)) {
    return problem;
  }
  block = parsed;
  return std::string();
}

std::string findRestartPoint(const WholeSplit& whole, const RestartBlock& block, RestartPoint& point) {
  const long parts = static_cast<long>(whole.cuts.size()) + 1;
  long line = 0;
  if (block.part == 0) {
    if (whole.blockLine == 0) {
      return fill(tr("no copied source line has the block number %s (the source's last two lines are not copied)"),
                  {std::to_string(block.block)});
    }
    line = static_cast<long>(whole.blockLine);
  } else {
    if (block.part > parts) {
      return fill(tr("part file %s is past the end: the split ends with %s"),
                  {std::to_string(block.part), partName(parts)});
    }
    long first = 0;
    long last = 0;
    partLines(whole, block.part, first, last);
    // The copied lines of a continuation part follow its opening block.
    const long firstCopied = block.part == 1 ? 0 : static_cast<long>(kFirstContinuationLine);
    const long lastCopied = firstCopied + (last - first);
    const long lineCount = lastCopied + 1 + (block.part == parts ? 2 : 3);
    if (block.block >= lineCount) {
      return blockWords(N_("block %s of %s is past its end (blocks 0 to %s)"), block.part, block.block,
                        std::to_string(lineCount - 1));
    }
    if (block.block < firstCopied) {
      return blockWords(N_("block %s of %s is in its opening block (blocks 0 to 5)"), block.part, block.block);
    }
    if (block.block > lastCopied) {
      return blockWords(block.part == parts ? N_("block %s of %s is in its final block (blocks %s to %s)")
                                            : N_("block %s of %s is in its closing block (blocks %s to %s)"),
                        block.part, block.block, std::to_string(lastCopied + 1), std::to_string(lineCount - 1));
    }
    line = first + (block.block - firstCopied);
  }
  // The part that holds the line: the cuts at or before it.
  long part = 1;
  while (part < parts && static_cast<long>(whole.cuts[static_cast<std::size_t>(part - 1)]) <= line) ++part;
  long first = 0;
  long last = 0;
  partLines(whole, part, first, last);
  const long block0 = part == 1 ? 0 : static_cast<long>(kFirstContinuationLine);
  if (line == 1) return blockWords(N_("block %s of %s begins the program: split it without --restart-at"), part, 0);
  // Before the first X and Y there is no place for the opening block to
  // bring the tool back to: a part that opens with "L X Y" would start
  // wherever the tool stands. Refused, rather than begun as the first part
  // begins, since that would run the source's set-up again in the middle
  // of the program.
  if (whole.placedAfter == 0 || static_cast<long>(whole.placedAfter) >= line) {
    const long block = block0 + (line - first);
    if (whole.placedAfter == 0) {
      return blockWords(N_("block %s of %s comes before the program's first X and Y position: a part that begins "
                           "there has no place to bring the tool back to"),
                        part, block);
    }
    const long from = static_cast<long>(whole.placedAfter) + 1;
    long fromPart = 1;
    while (fromPart < parts && static_cast<long>(whole.cuts[static_cast<std::size_t>(fromPart - 1)]) <= from) {
      ++fromPart;
    }
    long fromFirst = 0;
    long fromLast = 0;
    partLines(whole, fromPart, fromFirst, fromLast);
    const long fromBlock = (fromPart == 1 ? 0 : static_cast<long>(kFirstContinuationLine)) + (from - fromFirst);
    return blockWords(N_("block %s of %s comes before the program's first X and Y position: a part that begins "
                         "there has no place to bring the tool back to; restart at %s:%s or later"),
                      part, block, std::to_string(fromPart), std::to_string(fromBlock));
  }
  point.line = static_cast<std::uint32_t>(line);
  point.partNumber = static_cast<StoredNumber>(part);
  point.programNumber = whole.programNumbers[static_cast<std::size_t>(part - 1)];
  return std::string();
}

CopyOptions restartOptions(const RestartPoint& point) {
  CopyOptions options;
  options.keptFrom = point.line;
  options.keptPartNumber = point.partNumber;
  options.keptProgramNumber = point.programNumber;
  return options;
}

std::string prepareRestart(SplitJob& job, JobFace& face, const RestartBlock& block, CopyOptions& options) {
  const SplitJob start = job;
  WholeSplit whole;
  whole.sourceLineCount = job.sourceLineCount;
  WholeSplitFace wholeFace(face, block.part == 0 ? block.block : -1, whole);
  CopyOptions dry;
  dry.dryRun = true;
  DirectoryLock notTaken;  // a dry run locks nothing
  copySource(job, wholeFace, notTaken, dry);
  whole.cuts = job.cutBefore;
  closeAllFiles();
  RestartPoint point;
  std::string problem = findRestartPoint(whole, block, point);
  if (problem.empty()) problem = otherLimitWords(job);
  if (!problem.empty()) return problem;
  job = start;
  options = restartOptions(point);
  return std::string();
}
