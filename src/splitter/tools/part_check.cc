#include "splitter/tools/part_check.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "splitter/job/part_files.h"
#include "splitter/job/renumber.h"
#include "splitter/job/stale_parts.h"
#include "splitter/job/words.h"
#include "splitter/tools/split_plan.h"
#include "textio/files/directory_lock.h"
#include "textio/files/line_files.h"
#include "textio/run_error.h"
#include "textio/system/system_files.h"

namespace {

// After a difference, how far ahead in both the comparison looks for the
// place where the part file and the split agree again, and how many lines
// in a row must agree there (fewer where a file ends).
constexpr std::size_t kLookAhead = 40;
constexpr std::size_t kAgreeing = 4;
// Bytes of a found line kept at most: more than any line a split writes.
constexpr std::size_t kLongestKept = 1024;
// Characters of a line shown in a report at most.
constexpr std::size_t kLongestShown = 100;
constexpr std::size_t kReadBytes = 64 * 1024;

// What each generated line is, for the reports.
const char* const kOpeningRoles[] = {"the program number (BEGIN PGM)", "the first set-up line",
                                     "the second set-up line", "the X/Y position",
                                     "the Z approach height", "the Z height"};
const char* const kClosingRoles[] = {"the retract block", "the stop block", "the program number (END PGM)"};
const char* const kFinalRoles[] = {"the stop block", "the program number (END PGM)"};

// ---- Lines ------------------------------------------------------------

std::size_t leadingDigits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return n;
}

// A line without its block number, and the number: lines are matched by
// the first and numbered by the second.
std::string_view textAfterNumber(std::string_view line) { return line.substr(leadingDigits(line)); }
std::string_view numberOf(std::string_view line) { return line.substr(0, leadingDigits(line)); }

std::string quoted(std::string_view text) {
  std::string out = "'";
  std::size_t shown = 0;
  for (const char c : text) {
    if (shown++ == kLongestShown) {
      out += "...";
      break;
    }
    const unsigned char code = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (code < 0x20 || code == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string linesWord(long count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

// One line a problem on standard error: "tncsplit: FILE: line N: WHAT".
class Reports {
 public:
  explicit Reports(int fd) : fd_(fd) {}
  void add(const std::string& file, long line, const std::string& what) {
    std::string text = kProgramName;
    text += ": ";
    text += shownName(file);
    text += ": ";
    if (line > 0) text += "line " + std::to_string(line) + ": ";
    text += what;
    text += '\n';
    writeText(fd_, text);
    ++count_;
  }
  int count() const { return count_; }

 private:
  int fd_;
  int count_ = 0;
};

// ---- A part file as it is on disk -----------------------------------------

enum class LineEnd { kCrLf, kLf, kCr, kNone };

struct FoundLine {
  std::string text;
  LineEnd end = LineEnd::kCrLf;
  long number = 0;  // 1-based line of its file
};

// The lines of a part file with the bytes that end each. As in a source,
// a CR ends a line (CR LF as the split writes it, a lone CR not) and a lone
// LF is data, unless the file's first block holds no CR at all: then LF
// ends the lines (a file converted on its way).
class PartFileLines {
 public:
  explicit PartFileLines(const std::string& path) {
    if (const int error = sys::openForReading(path, file_)) throw RunError{error, kPlaceReadPart};
    sys::FileFacts facts;
    if (const int error = sys::fileFacts(file_, facts)) throw RunError{error, kPlaceReadPart};
    if (!facts.regular) throw RunError{sys::kFileErrorAccessDenied, kPlaceReadPart, "not a regular file"};
  }
  ~PartFileLines() { sys::closeFile(file_); }
  PartFileLines(const PartFileLines&) = delete;
  PartFileLines& operator=(const PartFileLines&) = delete;

  // The next line; false at the end of the file. The last line is kNone
  // when the file ends in the middle of it.
  bool next(FoundLine& line) {
    line.text.clear();
    if (at_ == size_ && !more()) return false;
    line.number = ++lines_;
    const char delimiter = crEnds_ ? '\r' : '\n';
    for (;;) {
      if (at_ == size_ && !more()) {
        line.end = LineEnd::kNone;
        return true;
      }
      const char* start = bytes_.data() + at_;
      const void* found = std::memchr(start, delimiter, size_ - at_);
      const std::size_t length =
          found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - start) : size_ - at_;
      line.text.append(start, std::min(length, kLongestKept - std::min(kLongestKept, line.text.size())));
      at_ += length;
      if (found == nullptr) continue;
      ++at_;
      if (delimiter == '\n') {
        line.end = LineEnd::kLf;
      } else if (at_ == size_ && !more()) {
        line.end = LineEnd::kNone;  // the file ends between the CR and its LF
        line.text += '\r';
        return true;
      } else if (bytes_[at_] == '\n') {
        ++at_;
        line.end = LineEnd::kCrLf;
      } else {
        line.end = LineEnd::kCr;
      }
      if (line.end != LineEnd::kCrLf && badEnds++ == 0) {
        firstBadEnd = line.number;
        firstBadKind = line.end;
      }
      return true;
    }
  }

  long lines() const { return lines_; }

  // Lines ended by a lone LF or CR instead of CR LF.
  long badEnds = 0;
  long firstBadEnd = 0;
  LineEnd firstBadKind = LineEnd::kCrLf;

 private:
  bool more() {
    for (;;) {
      std::size_t got = 0;
      const int error = sys::readFile(file_, bytes_.data(), bytes_.size(), got);
      if (error == sys::kFileInterrupted) continue;  // the face looks at the signal next
      if (error != 0) throw RunError{error, kPlaceReadPart};
      if (got == 0) return false;
      at_ = 0;
      size_ = got;
      if (!rule_) {
        crEnds_ = std::memchr(bytes_.data(), '\r', got) != nullptr;
        rule_ = true;
      }
      return true;
    }
  }

  sys::File file_;
  std::vector<char> bytes_ = std::vector<char>(kReadBytes);
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool rule_ = false;  // crEnds_ decided
  bool crEnds_ = true;
  long lines_ = 0;
};

// ---- What the split writes into a part ------------------------------------

struct ExpectedLine {
  std::string text;
  const char* role = nullptr;  // a generated line: what it is
  long sourceLine = 0;         // a copied line: its source line
};

// A part file's lines as the split writes them: the opening block and the
// end block from the plan, the source's lines in between read in turn and
// renumbered by the job's own rule.
class ExpectedLines {
 public:
  ExpectedLines(const PartPlan& part, SplitJob& progress)
      : part_(part), progress_(progress), nextSource_(part.firstLine),
        number_(part.openingBlock.empty() ? 0 : kFirstContinuationLine) {}

  bool next(ExpectedLine& line) {
    line.role = nullptr;
    line.sourceLine = 0;
    if (opening_ < part_.openingBlock.size()) {
      line.text = part_.openingBlock[opening_];
      line.role = kOpeningRoles[opening_++];
      return true;
    }
    if (nextSource_ <= part_.lastLine) {
      renumberLine(readSourceLine(), number_, line.text);
      number_ = number_ + 1.0f;
      line.sourceLine = nextSource_++;
      return true;
    }
    if (end_ < part_.endBlock.size()) {
      line.text = part_.endBlock[end_];
      line.role = (part_.endBlock.size() == 3 ? kClosingRoles : kFinalRoles)[end_++];
      return true;
    }
    return false;
  }

  // The lines not given yet.
  long left() const {
    return static_cast<long>(part_.openingBlock.size() - opening_) + (part_.lastLine + 1 - nextSource_) +
           static_cast<long>(part_.endBlock.size() - end_);
  }

  // Passes over the rest of the part's source lines.
  void skipRest() {
    for (; nextSource_ <= part_.lastLine; ++nextSource_) readSourceLine();
    opening_ = part_.openingBlock.size();
    end_ = part_.endBlock.size();
  }

 private:
  std::string_view readSourceLine() {
    progress_.copiedCount = progress_.copiedCount + 1.0f;
    return readLineView(kSourceFile);
  }

  const PartPlan& part_;
  SplitJob& progress_;  // copiedCount: the source lines compared, for the face
  std::size_t opening_ = 0;
  long nextSource_;
  StoredNumber number_;
  std::size_t end_ = 0;
};

// ---- The comparison of one part file ----------------------------------------

// Walks the part file and what the split writes into it side by side. Where
// they differ, it looks for the nearest place where they agree again, and
// names what lies between once: lines missing, doubled or not written by
// the split, lines changed; block numbers that differ where the lines
// agree are named once a run; where the file ends early, in the middle of
// a line or after the end of the program, that is named, and so are line
// ends that are not CR LF.
class PartComparison {
 public:
  PartComparison(const std::string& name, ExpectedLines& expected, PartFileLines& found, Reports& reports,
                 JobFace& face, const SplitJob& progress)
      : name_(name), expected_(expected), found_(found), reports_(reports), face_(face), progress_(progress) {}

  void run() {
    for (;;) {
      face_.eachLine(progress_, 1);
      fill(1, 1);
      if (e_.empty()) {
        if (!f_.empty()) reportAfterEnd();
        break;
      }
      if (f_.empty()) {
        reportEndsShort();
        break;
      }
      if (f_.front().end == LineEnd::kNone) {
        reportCut();
        break;
      }
      if (textAfterNumber(e_.front().text) == textAfterNumber(f_.front().text)) {
        agreed();
        continue;
      }
      endNumberRun();
      std::size_t i = 0;
      std::size_t j = 0;
      if (!findAgreement(i, j)) {
        report(f_.front().number, "differs from the split from here on: " + pair(e_.front(), f_.front()));
        break;
      }
      reportBetween(i, j);
      e_.erase(e_.begin(), e_.begin() + static_cast<std::ptrdiff_t>(i));
      f_.erase(f_.begin(), f_.begin() + static_cast<std::ptrdiff_t>(j));
    }
    endNumberRun();
    expected_.skipRest();
    FoundLine rest;
    while (found_.next(rest)) {
    }
    reportLineEnds();
  }

 private:
  void report(long line, const std::string& what) { reports_.add(name_, line, what); }

  static std::string pair(const ExpectedLine& e, const FoundLine& f) {
    return "expected " + quoted(e.text) + ", found " + quoted(f.text);
  }

  static std::string describe(const ExpectedLine& line) {
    return line.role != nullptr ? line.role : "source line " + std::to_string(line.sourceLine);
  }

  // At least n lines in each window, unless its file or part ends first.
  void fill(std::size_t expected, std::size_t found) {
    ExpectedLine e;
    while (!eEnded_ && e_.size() < expected) {
      if (expected_.next(e)) {
        e_.push_back(std::move(e));
      } else {
        eEnded_ = true;
      }
    }
    FoundLine f;
    while (!fEnded_ && f_.size() < found) {
      if (found_.next(f)) {
        f_.push_back(std::move(f));
      } else {
        fEnded_ = true;
      }
    }
  }

  // Whether the split's lines from i on and the file's from j on agree:
  // kAgreeing lines in a row, or fewer up to where both end (a line cut in
  // the middle counts as the file's end). Both may end right there after a
  // few lines only: more, and the part is not this one from here on.
  bool agreeFrom(std::size_t i, std::size_t j) {
    fill(i + kAgreeing, j + kAgreeing);
    for (std::size_t m = 0;; ++m) {
      const bool expectedHas = i + m < e_.size();
      const bool foundHas = j + m < f_.size() && f_[j + m].end != LineEnd::kNone;
      if (!expectedHas || !foundHas) {
        return m > 0 || (!expectedHas && !foundHas && std::max(i, j) <= kAgreeing);
      }
      if (textAfterNumber(e_[i + m].text) != textAfterNumber(f_[j + m].text)) return false;
      if (m + 1 == kAgreeing) return true;
    }
  }

  // The nearest place where they agree again: the fewest lines passed over
  // in both, then as many in one as in the other, a missing line before
  // one too many. Where nothing agrees and one of them ends after its
  // first line, that line stands for the other's.
  bool findAgreement(std::size_t& i, std::size_t& j) {
    for (std::size_t sum = 1; sum <= 2 * kLookAhead; ++sum) {
      for (std::size_t apart = sum % 2; apart <= sum; apart += 2) {
        const std::size_t low = (sum - apart) / 2;
        const std::size_t high = low + apart;
        if (high > kLookAhead) break;
        if (agreeFrom(high, low)) {
          i = high;
          j = low;
          return true;
        }
        if (apart > 0 && agreeFrom(low, high)) {
          i = low;
          j = high;
          return true;
        }
      }
    }
    fill(2, 2);
    const bool foundEndsAfterOne = f_.size() == 1 || f_[1].end == LineEnd::kNone;
    const bool expectedEndsAfterOne = e_.size() == 1;
    if (foundEndsAfterOne || expectedEndsAfterOne) {
      i = j = 1;
      return true;
    }
    return false;
  }

  // The first lines of both agree but for their block numbers, maybe.
  void agreed() {
    const ExpectedLine& e = e_.front();
    const FoundLine& f = f_.front();
    if (numberOf(e.text) != numberOf(f.text)) {
      if (numbers_.count++ == 0) {
        numbers_.line = f.number;
        numbers_.what = "block number " + std::string(numberOf(f.text)) + ", not " +
                        std::string(numberOf(e.text)) + ": " + pair(e, f);
      }
    } else {
      endNumberRun();
    }
    recent_.emplace_back(std::string(textAfterNumber(f.text)), describe(e));
    if (recent_.size() > kLookAhead) recent_.pop_front();
    e_.pop_front();
    f_.pop_front();
  }

  void endNumberRun() {
    if (numbers_.count == 0) return;
    std::string what = numbers_.what;
    if (numbers_.count > 1) what += " (and the " + linesWord(numbers_.count - 1) + " after it)";
    report(numbers_.line, what);
    numbers_.count = 0;
  }

  // What lies between here and where they agree again: i of the split's
  // lines, j of the file's.
  void reportBetween(std::size_t i, std::size_t j) {
    const ExpectedLine& e = e_.front();
    const FoundLine& f = f_.front();
    bool lfInside = false;
    for (std::size_t t = 0; t < j; ++t) lfInside = lfInside || f_[t].text.find('\n') != std::string::npos;
    if (lfInside) {
      report(f.number, "a lone LF ends a line here, not CR LF: " + pair(e, f));
    } else if (j == 0) {
      reportMissing(i);
    } else if (i == 0) {
      reportExtra(j);
    } else if (i == j) {
      reportChanged(i);
    } else {
      report(f.number, describe(e) + (i > 1 ? " and the " + linesWord(static_cast<long>(i) - 1) + " after it" : "") +
                           (i > 1 ? " are" : " is") + " replaced by " + linesWord(static_cast<long>(j)) + ": " +
                           pair(e, f));
    }
  }

  bool copiedRun(std::size_t from, std::size_t count) const {
    for (std::size_t t = from; t < from + count; ++t) {
      if (e_[t].role != nullptr) return false;
    }
    return true;
  }

  void reportMissing(std::size_t i) {
    const ExpectedLine& e = e_.front();
    std::string what;
    if (copiedRun(0, i) && i > 1) {
      what = "source lines " + std::to_string(e.sourceLine) + " to " + std::to_string(e_[i - 1].sourceLine) +
             " are missing";
    } else if (i > 1) {
      what = describe(e) + " and the " + linesWord(static_cast<long>(i) - 1) + " after it are missing";
    } else {
      what = describe(e) + " is missing";
    }
    report(f_.front().number, what + ": " + pair(e, f_.front()));
  }

  void reportExtra(std::size_t j) {
    bool doubled = j <= recent_.size();
    for (std::size_t t = 0; doubled && t < j; ++t) {
      doubled = textAfterNumber(f_[t].text) == recent_[recent_.size() - j + t].first;
    }
    std::string what;
    if (doubled) {
      what = j == 1 ? recent_.back().second + " is doubled" : "the " + linesWord(static_cast<long>(j)) +
                                                                  " before it are doubled";
    } else {
      what = j == 1 ? "a line the split does not write" : linesWord(static_cast<long>(j)) + " the split does not write";
    }
    report(f_.front().number, what + ": " + pair(e_.front(), f_.front()) + (doubled ? " again" : ""));
  }

  bool sameText(std::size_t t) const { return textAfterNumber(e_[t].text) == textAfterNumber(f_[t].text); }

  // Copied lines changed in a row are one problem; each generated line is
  // one of its own; a line between them that agrees is none.
  void reportChanged(std::size_t count) {
    std::size_t t = 0;
    while (t < count) {
      const ExpectedLine& e = e_[t];
      if (sameText(t)) {
        ++t;
        continue;
      }
      if (e.role != nullptr) {
        report(f_[t].number, std::string(e.role) + " is wrong: " + pair(e, f_[t]));
        ++t;
        continue;
      }
      std::size_t run = 1;
      while (t + run < count && e_[t + run].role == nullptr && !sameText(t + run)) ++run;
      const std::string lines = run == 1 ? "source line " + std::to_string(e.sourceLine) + " is"
                                         : "source lines " + std::to_string(e.sourceLine) + " to " +
                                               std::to_string(e_[t + run - 1].sourceLine) + " are";
      report(f_[t].number, lines + " changed: " + pair(e, f_[t]));
      t += run;
    }
  }

  long linesLeft() const { return static_cast<long>(e_.size()) + expected_.left(); }

  void reportEndsShort() {
    const ExpectedLine& e = e_.front();
    if (found_.lines() == 0) {
      report(1, "the file is empty: expected " + quoted(e.text) + ", found nothing");
      return;
    }
    report(found_.lines() + 1, "the file ends " + linesWord(linesLeft()) + " short: expected " + quoted(e.text) +
                                   ", found the end of the file");
  }

  void reportCut() {
    const long left = linesLeft();
    report(f_.front().number, "the file is cut in the middle of this line: expected " + quoted(e_.front().text) +
                                  (left > 1 ? " and " + linesWord(left - 1) + " more" : "") + ", found " +
                                  quoted(f_.front().text) + " with no CR LF");
  }

  void reportAfterEnd() {
    const long line = f_.front().number;
    const std::string first = f_.front().text;
    long extra = static_cast<long>(f_.size());
    FoundLine more;
    while (found_.next(more)) ++extra;
    f_.clear();
    report(line, linesWord(extra) + " after the end of the program: expected the end of the file, found " +
                     quoted(first));
  }

  void reportLineEnds() {
    if (found_.badEnds == 0) return;
    std::string what = found_.firstBadKind == LineEnd::kLf ? "ends in LF, not CR LF" : "ends in CR, not CR LF";
    if (found_.badEnds == found_.lines() && found_.badEnds > 1) {
      what += " (so do all " + std::to_string(found_.lines()) + " lines)";
    } else if (found_.badEnds > 1) {
      what += " (and " + linesWord(found_.badEnds - 1) + " more)";
    }
    report(found_.firstBadEnd, what);
  }

  const std::string& name_;
  ExpectedLines& expected_;
  PartFileLines& found_;
  Reports& reports_;
  JobFace& face_;
  const SplitJob& progress_;
  std::deque<ExpectedLine> e_;
  std::deque<FoundLine> f_;
  bool eEnded_ = false;
  bool fEnded_ = false;
  // The lines that agreed last: the file's text after the number, and what
  // the split's line is; for a line doubled.
  std::deque<std::pair<std::string, std::string>> recent_;
  // A run of agreeing lines whose block numbers differ.
  struct {
    long line = 0;
    long count = 0;
    std::string what;
  } numbers_;
};

// ---- The part files of a directory ------------------------------------------

// The part files there by part number, each under the spelling that a
// split would write to: the one in capitals when there is one, else the
// first in byte order.
std::map<int, std::string> listPartFiles(const std::string& directory) {
  std::map<int, std::string> parts;
  sys::listDirectory(directory, [&parts](const std::string& name) {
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

// The part file job names in a report (and in a RunError's line).
void readingPart(SplitJob& job, int number) {
  job.partNumber = static_cast<StoredNumber>(number);
  job.partSuffix = partSuffixFor(job.partNumber);
}

// The block number of the closing block a part file ends with: -1 when it
// ends otherwise.
long closingBlockNumber(const std::string& path) {
  // The closing block's words, whatever the numbers and the program.
  SplitJob shape;
  shape.programNumberText = "\x01";
  const std::vector<std::string> closing = closingBlockLines(shape);
  const std::string_view endWords = textAfterNumber(closing[2]);
  const std::string_view programBefore = endWords.substr(0, endWords.find('\x01'));
  const std::string_view programAfter = endWords.substr(endWords.find('\x01') + 1);
  PartFileLines file(path);
  std::deque<FoundLine> last;
  FoundLine line;
  while (file.next(line)) {
    last.push_back(line);
    if (last.size() > 3) last.pop_front();
  }
  if (last.size() < 3) return -1;
  const std::string_view endProgram = textAfterNumber(last[2].text);
  if (textAfterNumber(last[0].text) != textAfterNumber(closing[0]) ||
      textAfterNumber(last[1].text) != textAfterNumber(closing[1]) ||
      endProgram.size() < programBefore.size() + programAfter.size() ||
      endProgram.substr(0, programBefore.size()) != programBefore ||
      endProgram.substr(endProgram.size() - programAfter.size()) != programAfter) {
    return -1;
  }
  const std::string_view digits = numberOf(last[0].text);
  if (digits.empty() || digits.size() > 8) return -1;
  return std::stol(std::string(digits));
}

// The answer (LINES) the part files were written with: the closing block
// of the first part file that has one ends its copied lines one past the
// line limit (the number survives a line lost or doubled on the way).
// Lacking one: a limit that holds the whole source in one part when there
// is one part file, else -l LINES if given.
WorkingValue answerOfParts(SplitJob& job, const std::map<int, std::string>& found, const std::string& lines) {
  for (const auto& part : found) {
    readingPart(job, part.first);
    const long closing = closingBlockNumber(job.partDirectory + part.second);
    // A continuation part ends at 7 whatever limit of 6 or less made it.
    if (closing < 1 || (part.first > 1 && closing <= kFirstContinuationLine + 1)) continue;
    return static_cast<WorkingValue>(closing - 1) + 5;
  }
  if (found.size() > 1 && !lines.empty()) return parseNumber(lines);
  return static_cast<WorkingValue>(job.sourceLineCount) + 5;
}

std::string partRange(const std::string& directory, int first, int last) {
  std::string text = directory + partFileName(partSuffixFor(static_cast<StoredNumber>(first)));
  if (last != first) text += " to " + partFileName(partSuffixFor(static_cast<StoredNumber>(last)));
  return text;
}

// The part files above the last one the split writes, a run of numbers
// in one line.
void reportStaleParts(const std::map<int, std::string>& found, int lastPart, const SplitJob& job,
                      Reports& reports) {
  int from = 0;
  int to = 0;
  auto report = [&]() {
    if (from == 0) return;
    reports.add(partRange(job.partDirectory, from, to), 0,
                "left by an earlier, longer run: the split of " + shownName(job.sourceName) + " ends with " +
                    partFileName(partSuffixFor(static_cast<StoredNumber>(lastPart))));
    from = 0;
  };
  for (const auto& part : found) {
    if (part.first <= lastPart) continue;
    if (from != 0 && part.first != to + 1) report();
    if (from == 0) from = part.first;
    to = part.first;
  }
  report();
}

}  // namespace

int checkPartFiles(SplitJob& job, JobFace& face, const std::string& lines, int errFd, std::string& summary) {
  const std::string& directory = job.partDirectory;
  lookAtDirectory(directory.empty() ? "." : directory, kPlaceReadPart);
  const std::map<int, std::string> found = listPartFiles(directory);
  Reports reports(errFd);
  if (found.empty()) {
    reports.add(directory.empty() ? "." : directory, 0, "no part files (TNC_____.1-- and on)");
    return kProblemFoundStatus;
  }

  // What the split writes, with the limit the files tell; with -l LINES,
  // the longest part that split writes.
  const SplitJob scanned = job;
  storeLineLimit(job, answerOfParts(job, found, lines));
  WithoutPartsTold splitSeen(face);
  SplitJob planned = job;
  const SplitPlan expected = planRun(planned, splitSeen);
  closeAllFiles();
  long allowed = 0;
  if (!lines.empty()) {
    SplitJob limited = scanned;
    storeLineLimit(limited, parseNumber(lines));
    ProgressOnly progressOnly(face);
    const SplitPlan longest = limited.lineLimit == job.lineLimit ? expected : planRun(limited, progressOnly);
    closeAllFiles();
    for (const PartPlan& part : longest) allowed = std::max(allowed, part.lineCount);
  }

  openForInput(kSourceFile, job.sourceName);
  SplitJob progress = job;
  progress.copiedCount = 0;
  long partsRead = 0;
  long linesRead = 0;
  long longest = 0;
  std::string longestName;
  int missingFrom = 0;  // the first of a run of missing part files
  long missingLine = 0;
  auto reportMissing = [&](const PartPlan* before) {
    if (missingFrom == 0) return;
    const int last = static_cast<int>(before->partNumber);
    reports.add(partRange(directory, missingFrom, last), 0,
                std::string("missing: the split writes ") + (last == missingFrom ? "it" : "them") +
                    " with source lines " + std::to_string(missingLine) + " to " + std::to_string(before->lastLine));
    missingFrom = 0;
  };
  const PartPlan* previous = nullptr;
  for (const PartPlan& part : expected) {
    const int number = static_cast<int>(part.partNumber);
    ExpectedLines expectedLines(part, progress);
    const auto file = found.find(number);
    if (file == found.end()) {
      if (missingFrom == 0) {
        missingFrom = number;
        missingLine = part.firstLine;
      }
      expectedLines.skipRest();
      previous = &part;
      continue;
    }
    reportMissing(previous);
    previous = &part;
    readingPart(job, number);
    const std::string name = directory + file->second;
    PartFileLines foundLines(name);
    PartComparison(name, expectedLines, foundLines, reports, face, progress).run();
    ++partsRead;
    linesRead += foundLines.lines();
    if (foundLines.lines() > longest) {
      longest = foundLines.lines();
      longestName = name;
    }
    if (allowed > 0 && foundLines.lines() > allowed) {
      reports.add(name, 0, linesWord(foundLines.lines()) + ", more than the " + std::to_string(allowed) +
                               " a split by " + lines + " lines writes");
    }
  }
  reportMissing(previous);
  closeFile(kSourceFile);
  reportStaleParts(found, static_cast<int>(expected.back().partNumber), job, reports);

  summary = shownName(job.sourceName) + " in " + std::to_string(partsRead) +
                        (partsRead == 1 ? " part file" : " part files");
  if (expected.size() > 1) summary += " (-l " + bareNumberText(static_cast<WorkingValue>(job.lineLimit) + 5) + ")";
  summary += ": " + linesWord(linesRead);
  if (!longestName.empty()) summary += ", the longest " + shownName(longestName) + " with " + linesWord(longest);
  summary += reports.count() == 0 ? "; all right\n"
                                  : "; " + std::to_string(reports.count()) +
                                        (reports.count() == 1 ? " problem\n" : " problems\n");
  return reports.count() == 0 ? 0 : kProblemFoundStatus;
}
