#include "splitter/tools/restart.h"

#include "splitter/job/line_scan.h"
#include "splitter/job/part_files.h"
#include "splitter/job/stale_parts.h"
#include "splitter/job/words.h"
#include "textio/files/line_files.h"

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

// The first copied source line that starts with a given block number, in
// the whole split that the command line's face sees only the progress of.
class BlockNumberSearch : public ProgressOnly {
 public:
  BlockNumberSearch(JobFace& next, long wanted) : ProgressOnly(next), wanted_(wanted) {}
  void lineCopied(const SplitJob& job, std::string_view line) override {
    if (found == 0 && wanted_ >= 0) {
      // The leading number as the renumbering takes it off: up to seven digits.
      const std::size_t digits = scanLine(line).digits;
      long number = 0;
      for (std::size_t i = 0; i < digits; ++i) number = number * 10 + (line[i] - '0');
      if (digits > 0 && number == wanted_) found = static_cast<std::uint32_t>(job.copiedCount);
    }
  }
  std::uint32_t found = 0;

 private:
  long wanted_;
};

std::string blockWords(const std::string& what, const PartPlan& part, long block) {
  return "block " + std::to_string(block) + " of " + partFileName(partSuffixFor(part.partNumber)) + " " + what;
}

}  // namespace

std::string parseRestartBlock(const std::string& text, RestartBlock& block) {
  const std::string problem = "invalid block: " + quotedText(text) + " (PART:N, or a source block number)";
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

std::string findRestartPoint(const SplitPlan& plan, const RestartBlock& block,
                             std::uint32_t sourceLine, RestartPoint& point) {
  long line = 0;
  if (block.part == 0) {
    if (sourceLine == 0) {
      return "no copied source line has the block number " + std::to_string(block.block) +
             " (the source's last two lines are not copied)";
    }
    line = static_cast<long>(sourceLine);
  } else {
    if (block.part > static_cast<long>(plan.size())) {
      return "part file " + std::to_string(block.part) + " is past the end: the split ends with " +
             partFileName(partSuffixFor(plan.back().partNumber));
    }
    const PartPlan& part = plan[static_cast<std::size_t>(block.part - 1)];
    // The copied lines of a continuation part follow its opening block.
    const long firstCopied = block.part == 1 ? 0 : static_cast<long>(kFirstContinuationLine);
    const long lastCopied = firstCopied + (part.lastLine - part.firstLine);
    if (block.block >= part.lineCount) {
      return blockWords("is past its end (blocks 0 to " + std::to_string(part.lineCount - 1) + ")", part,
                        block.block);
    }
    if (block.block < firstCopied) return blockWords("is in its opening block (blocks 0 to 5)", part, block.block);
    if (block.block > lastCopied) {
      const bool last = &part == &plan.back();
      return blockWords(std::string("is in its ") + (last ? "final" : "closing") + " block (blocks " +
                            std::to_string(lastCopied + 1) + " to " + std::to_string(part.lineCount - 1) + ")",
                        part, block.block);
    }
    line = part.firstLine + (block.block - firstCopied);
  }
  for (const PartPlan& part : plan) {
    if (line < part.firstLine || line > part.lastLine) continue;
    if (line == 1) {
      return blockWords("begins the program: split it without --restart-at", part, 0);
    }
    point.line = static_cast<std::uint32_t>(line);
    point.partNumber = part.partNumber;
    point.programNumber = part.programValue;
    return std::string();
  }
  return "source line " + std::to_string(line) + " is in no part file";
}

std::vector<std::uint32_t> countedCutsFrom(const SplitJob& job, std::uint32_t first) {
  // Only what the count looks at: the limit, the line number, the lines.
  SplitJob part;
  part.lineLimit = job.lineLimit;
  part.lineNumber = kFirstContinuationLine;
  const std::uint32_t last = static_cast<std::uint32_t>(job.sourceLineCount) - 2;
  std::vector<std::uint32_t> cuts;
  for (std::uint32_t line = first; line < last; ++line) {
    part.copiedCount = static_cast<StoredNumber>(line);
    part.lineNumber = part.lineNumber + 1.0f;
    if (partIsFull(part)) {
      cuts.push_back(line + 1);
      part.lineNumber = kFirstContinuationLine;
    }
  }
  return cuts;
}

void setUpRestart(SplitJob& job, const RestartPoint& point) {
  job.restartLine = point.line;
  job.restartProgramNumber = point.programNumber;
  // The part before the restart's line is not kept; the one that begins
  // there takes the number of the part it stands in for.
  job.partNumber = storeNumber(static_cast<WorkingValue>(point.partNumber) - 1);
  job.partSuffix = partSuffixFor(job.partNumber);
  job.cutBefore.assign(1, point.line);
  const std::vector<std::uint32_t> after = countedCutsFrom(job, point.line);
  job.cutBefore.insert(job.cutBefore.end(), after.begin(), after.end());
  job.nextCut = 0;
}

std::string prepareRestart(SplitJob& job, JobFace& face, const RestartBlock& block) {
  const SplitJob start = job;
  BlockNumberSearch search(face, block.part == 0 ? block.block : -1);
  const SplitPlan whole = planRun(job, search);
  closeAllFiles();
  RestartPoint point;
  const std::string problem = findRestartPoint(whole, block, search.found, point);
  if (!problem.empty()) return problem;
  job = start;
  setUpRestart(job, point);
  return std::string();
}
