#include "splitter/tools/written_parts.h"

#include <deque>
#include <string_view>
#include <vector>

#include "splitter/job/cut_list.h"
#include "splitter/job/line_scan.h"
#include "splitter/job/part_files.h"
#include "splitter/job/split_job.h"
#include "splitter/job/stale_parts.h"
#include "textio/files/line_files.h"
#include "textio/run_error.h"
#include "textio/system/system_files.h"

namespace {

// The part files whose closing blocks vote on the limit.
constexpr int kVoters = 3;
// The line number is taken off as the renumbering takes it: seven digits.
constexpr int kLongestReadNumber = 7;

std::string_view textAfterNumber(std::string_view line) { return line.substr(leadingDigits(line)); }

// The block number of the closing block a part file ends with: -1 when it
// ends otherwise, or its lines are not lines a split writes.
long closingBlockNumber(const std::string& path) {
  // The closing block's words, whatever the numbers and the program.
  SplitJob shape;
  shape.programNumberText = "\x01";
  const std::vector<std::string> closing = closingBlockLines(shape);
  const std::string_view endWords = textAfterNumber(closing[2]);
  const std::string_view programBefore = endWords.substr(0, endWords.find('\x01'));
  const std::string_view programAfter = endWords.substr(endWords.find('\x01') + 1);
  std::deque<std::string> last;
  try {
    openForInput(kPartFile, path);
    while (!atEnd(kPartFile)) {
      last.emplace_back(readLineView(kPartFile));
      if (last.size() > 3) last.pop_front();
    }
  } catch (const RunError&) {
    // Not read here: the comparison names what is wrong with the file.
    if (isOpen(kPartFile)) {
      setUse(kPartFile, FileUse::kFree);
      closeInputQuietly(kPartFile);
    }
    return -1;
  }
  closeFile(kPartFile);
  if (last.size() < 3) return -1;
  const std::string_view endProgram = textAfterNumber(last[2]);
  if (textAfterNumber(last[0]) != textAfterNumber(closing[0]) ||
      textAfterNumber(last[1]) != textAfterNumber(closing[1]) ||
      endProgram.size() < programBefore.size() + programAfter.size() ||
      endProgram.substr(0, programBefore.size()) != programBefore ||
      endProgram.substr(endProgram.size() - programAfter.size()) != programAfter) {
    return -1;
  }
  const std::size_t digits = leadingDigits(last[0]);
  if (digits == 0 || digits > kLongestReadNumber) return -1;
  return std::stol(last[0].substr(0, digits));
}

}  // namespace

std::map<int, std::string> listPartFiles(const std::string& directory) {
  std::map<int, std::string> parts;
  sys::listDirectory(directory.empty() ? "." : directory, [&parts](const std::string& name) {
    const int number = partNumberOfName(name);
    if (number == 0) return;
    const auto placed = parts.emplace(number, name);
    if (placed.second) return;
    std::string& kept = placed.first->second;
    const std::string capitals = partFileName(partSuffixFor(static_cast<StoredNumber>(number)));
    if (kept != capitals && (name == capitals || name < kept)) kept = name;
  });
  return parts;
}

long answerOfPartFiles(const std::string& directory, const std::map<int, std::string>& parts, int& part) {
  struct Vote {
    long answer;
    int part;
    int votes;
  };
  std::vector<Vote> votes;
  int voters = 0;
  for (const auto& [number, name] : parts) {
    if (voters == kVoters) break;
    const long closing = closingBlockNumber(directory + name);
    // A continuation part ends at 7 whatever limit of 6 or less made it.
    if (closing < 1 || (number > 1 && closing <= kFirstContinuationLine + 1)) continue;
    ++voters;
    const long answer = closing - 1 + kAnswerOverLimit;
    bool counted = false;
    for (Vote& vote : votes) {
      if (vote.answer == answer) {
        ++vote.votes;
        counted = true;
      }
    }
    if (!counted) votes.push_back(Vote{answer, number, 1});
  }
  if (votes.empty()) return 0;
  const Vote* best = &votes.front();
  for (const Vote& vote : votes) {
    if (vote.votes > best->votes) best = &vote;
  }
  part = best->part;
  return best->answer;
}
