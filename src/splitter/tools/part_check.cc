#include "splitter/tools/part_check.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "splitter/dialect/cut_safety.h"
#include "splitter/job/cut_list.h"
#include "splitter/job/line_scan.h"
#include "splitter/job/part_files.h"
#include "splitter/job/renumber.h"
#include "splitter/job/stale_parts.h"
#include "splitter/job/words.h"
#include "splitter/tools/restart.h"
#include "splitter/tools/split_plan.h"
#include "splitter/tools/written_parts.h"
#include "textio/files/directory_lock.h"
#include "textio/files/line_files.h"
#include "textio/messages.h"
#include "textio/run_error.h"

namespace {

std::string sourceWords(const SplitJob& job, const CheckOptions& options) {
  return options.sourceWords.empty() ? shownName(job.sourceName) : options.sourceWords;
}

// After a difference, how far ahead in both the comparison looks for the
// place where the part file and the split agree again, and how many lines
// in a row must agree there (fewer where a file ends).
constexpr std::size_t kLookAhead = 40;
constexpr std::size_t kAgreeing = 4;
// Characters of a line shown in a report at most.
constexpr std::size_t kLongestShown = 100;

// What each generated line is, for the reports.
const char* const kOpeningRoles[] = {N_("the program number (BEGIN PGM)"), N_("the first set-up line"),
                                     N_("the second set-up line"), N_("the X/Y position"),
                                     N_("the Z approach height"), N_("the Z height")};
const char* const kClosingRoles[] = {N_("the retract block"), N_("the stop block"), N_("the program number (END PGM)")};
const char* const kFinalRoles[] = {N_("the stop block"), N_("the program number (END PGM)")};

// ---- Lines ------------------------------------------------------------

// A line without its block number, as the renumbering takes it off, and
// the number: lines are matched by the first and numbered by the second.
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

std::string linesWord(long count) {
  return fill(trn("%s line", "%s lines", static_cast<unsigned long>(count)), {std::to_string(count)});
}

// One line a problem on standard error: "tncsplit: FILE: line N: WHAT".
class Reports {
 public:
  explicit Reports(int fd) : fd_(fd) {}
  void add(const std::string& file, long line, const std::string& what) {
    std::string text = kProgramName;
    text += ": ";
    text += shownName(file);
    text += ": ";
    text += line > 0 ? fill(tr("line %s: %s"), {std::to_string(line), what}) : what;
    text += '\n';
    writeText(fd_, text);
    ++count_;
  }
  // A problem in words of its own, a whole line.
  void addLine(const std::string& line) {
    writeText(fd_, line);
    ++count_;
  }
  int count() const { return count_; }

 private:
  int fd_;
  int count_ = 0;
};

// ---- A part file as it is on disk -----------------------------------------

// kNone: the file ends in the middle of the line; kTooLong: the line runs
// past 255 bytes, which no split writes, and the file is read no further.
enum class LineEnd { kCrLf, kLf, kCr, kNone, kTooLong };

struct FoundLine {
  std::string text;
  LineEnd end = LineEnd::kCrLf;
  long number = 0;  // 1-based line of its file
};

// The lines of a part file, read by the line reader as a source is read,
// with the bytes that ended each: CR LF as the split writes them, a lone
// CR, CR and more than one LF, LF in a file of LF lines (a file converted
// on its way), or none where the file ends in the middle of a line.
class PartFileLines {
 public:
  explicit PartFileLines(const std::string& path) { openForInput(kPartFile, path); }
  ~PartFileLines() {
    if (!isOpen(kPartFile)) return;
    setUse(kPartFile, FileUse::kFree);
    closeInputQuietly(kPartFile);
  }
  PartFileLines(const PartFileLines&) = delete;
  PartFileLines& operator=(const PartFileLines&) = delete;

  // The next line; false at the end of the file. The last line is kNone
  // when the file ends in the middle of it.
  bool next(FoundLine& line) {
    if (ended_ || atEnd(kPartFile)) return false;
    line.number = ++lines_;
    try {
      line.text = readLineView(kPartFile);
    } catch (const RunError& error) {
      if (error.number != kLineTooLong) throw;
      // No line a split writes is that long: the rest is not compared.
      line.text.clear();
      line.end = LineEnd::kTooLong;
      ended_ = true;
      return true;
    }
    const LineEnding ending = lastLineEnding(kPartFile);
    if (!ending.ended) {
      line.end = LineEnd::kNone;
    } else if (ending.byLineFeed) {
      line.end = LineEnd::kLf;
    } else if (ending.lineFeeds == 1) {
      line.end = LineEnd::kCrLf;
    } else if (ending.lineFeeds == 0 && atEnd(kPartFile)) {
      line.end = LineEnd::kNone;  // the file ends between the CR and its LF
      line.text += '\r';
    } else {
      line.end = LineEnd::kCr;
    }
    if ((line.end == LineEnd::kLf || line.end == LineEnd::kCr) && badEnds++ == 0) {
      firstBadEnd = line.number;
      firstBadKind = line.end;
    }
    return true;
  }

  long lines() const { return lines_; }

  // Lines ended by a lone LF or CR instead of CR LF.
  long badEnds = 0;
  long firstBadEnd = 0;
  LineEnd firstBadKind = LineEnd::kCrLf;

 private:
  static constexpr int kLineTooLong = 15;
  long lines_ = 0;
  bool ended_ = false;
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
      : part_(part), progress_(progress), opening_(openingBlockOf(part, progress)), end_(endBlockOf(part)),
        nextSource_(part.firstLine), number_(part.continuation ? kFirstContinuationLine : 0) {}

  bool next(ExpectedLine& line) {
    line.role = nullptr;
    line.sourceLine = 0;
    if (openingAt_ < opening_.size()) {
      line.text = opening_[openingAt_];
      line.role = kOpeningRoles[openingAt_++];
      return true;
    }
    if (nextSource_ <= part_.lastLine) {
      renumberLine(readSourceLine(), number_, line.text);
      number_ = number_ + 1.0f;
      line.sourceLine = nextSource_++;
      return true;
    }
    if (endAt_ < end_.size()) {
      line.text = end_[endAt_];
      line.role = (part_.last ? kFinalRoles : kClosingRoles)[endAt_++];
      return true;
    }
    return false;
  }

  // The lines not given yet.
  long left() const {
    return static_cast<long>(opening_.size() - openingAt_) + (part_.lastLine + 1 - nextSource_) +
           static_cast<long>(end_.size() - endAt_);
  }

  // Passes over the rest of the part's source lines.
  void skipRest() {
    for (; nextSource_ <= part_.lastLine; ++nextSource_) readSourceLine();
    openingAt_ = opening_.size();
    endAt_ = end_.size();
  }

 private:
  std::string_view readSourceLine() {
    progress_.copiedCount = progress_.copiedCount + 1.0f;
    return readLineView(kSourceFile);
  }

  const PartPlan& part_;
  SplitJob& progress_;  // copiedCount: the source lines compared, for the face
  // The part's generated lines, made when the part's turn comes.
  const std::vector<std::string> opening_;
  const std::vector<std::string> end_;
  std::size_t openingAt_ = 0;
  long nextSource_;
  StoredNumber number_;
  std::size_t endAt_ = 0;
};

// ---- The comparison of one part file: the walk ------------------------------

// A line the comparison takes for the file's end.
bool endsFile(const FoundLine& line) { return line.end == LineEnd::kNone || line.end == LineEnd::kTooLong; }

bool sameText(const ExpectedLine& e, const FoundLine& f) { return textAfterNumber(e.text) == textAfterNumber(f.text); }

// The lines not passed yet, the split's and the file's, from the first
// that differ.
struct Windows {
  const std::deque<ExpectedLine>& e;
  const std::deque<FoundLine>& f;
};

// What the walk over a part file meets, in the order met.
class ComparisonEvents {
 public:
  virtual ~ComparisonEvents() = default;
  // The first lines agree, but maybe for their block numbers.
  virtual void agreed(const ExpectedLine& e, const FoundLine& f) = 0;
  // They differ, and agree again after i of the split's lines and j of the
  // file's.
  virtual void between(const Windows& w, std::size_t i, std::size_t j) = 0;
  // They differ and do not agree again.
  virtual void diverged(const ExpectedLine& e, const FoundLine& f) = 0;
  // The file ends with `left` lines of the split to come, e the first.
  virtual void endsShort(const ExpectedLine& e, long linesRead, long left) = 0;
  // The file ends in the middle of line f, or f is longer than any line.
  virtual void cut(const ExpectedLine& e, const FoundLine& f, long left) = 0;
  virtual void tooLong(const ExpectedLine& e, const FoundLine& f) = 0;
  // `extra` lines after the end of the program, f the first.
  virtual void afterEnd(const FoundLine& f, long extra) = 0;
  // The file is read to its end.
  virtual void finished(const PartFileLines& found) = 0;
};

// Walks the part file and what the split writes into it side by side.
// Where they differ, it looks for the nearest place where they agree again;
// what it meets it tells `events`, which put it in words.
class PartComparison {
 public:
  PartComparison(ExpectedLines& expected, PartFileLines& found, JobFace& face, const SplitJob& progress)
      : expected_(expected), found_(found), face_(face), progress_(progress) {}

  void run(ComparisonEvents& events) {
    for (;;) {
      face_.eachLine(progress_, 1);
      fill(1, 1);
      if (e_.empty()) {
        if (!f_.empty()) {
          long extra = static_cast<long>(f_.size());
          FoundLine more;
          while (found_.next(more)) ++extra;
          events.afterEnd(f_.front(), extra);
          f_.clear();
        }
        break;
      }
      if (f_.empty()) {
        events.endsShort(e_.front(), found_.lines(), linesLeft());
        break;
      }
      if (f_.front().end == LineEnd::kTooLong) {
        events.tooLong(e_.front(), f_.front());
        break;
      }
      if (f_.front().end == LineEnd::kNone) {
        events.cut(e_.front(), f_.front(), linesLeft());
        break;
      }
      if (sameText(e_.front(), f_.front())) {
        events.agreed(e_.front(), f_.front());
        e_.pop_front();
        f_.pop_front();
        continue;
      }
      std::size_t i = 0;
      std::size_t j = 0;
      if (!findAgreement(i, j)) {
        events.diverged(e_.front(), f_.front());
        break;
      }
      events.between(Windows{e_, f_}, i, j);
      e_.erase(e_.begin(), e_.begin() + static_cast<std::ptrdiff_t>(i));
      f_.erase(f_.begin(), f_.begin() + static_cast<std::ptrdiff_t>(j));
    }
    expected_.skipRest();
    FoundLine rest;
    while (found_.next(rest)) {
    }
    events.finished(found_);
  }

 private:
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
      const bool foundHas = j + m < f_.size() && !endsFile(f_[j + m]);
      if (!expectedHas || !foundHas) {
        return m > 0 || (!expectedHas && !foundHas && std::max(i, j) <= kAgreeing);
      }
      if (!sameText(e_[i + m], f_[j + m])) return false;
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
    const bool foundEndsAfterOne = f_.size() == 1 || endsFile(f_[1]);
    const bool expectedEndsAfterOne = e_.size() == 1;
    if (foundEndsAfterOne || expectedEndsAfterOne) {
      i = j = 1;
      return true;
    }
    return false;
  }

  long linesLeft() const { return static_cast<long>(e_.size()) + expected_.left(); }

  ExpectedLines& expected_;
  PartFileLines& found_;
  JobFace& face_;
  const SplitJob& progress_;
  std::deque<ExpectedLine> e_;
  std::deque<FoundLine> f_;
  bool eEnded_ = false;
  bool fEnded_ = false;
};

// ---- The comparison of one part file: its words -----------------------------

// Names what the walk met once, each on a line of its own: lines missing,
// doubled or not written by the split, lines changed; block numbers that
// differ where the lines agree, once a run; where the file ends early, in
// the middle of a line or after the end of the program; line ends that are
// not CR LF.
class ProblemWords : public ComparisonEvents {
 public:
  ProblemWords(const std::string& name, Reports& reports) : name_(name), reports_(reports) {}

  void agreed(const ExpectedLine& e, const FoundLine& f) override {
    if (numberOf(e.text) != numberOf(f.text)) {
      if (numbers_.count++ == 0) {
        numbers_.line = f.number;
        numbers_.what = fill(tr("block number %s, not %s: %s"), {numberOf(f.text), numberOf(e.text), pair(e, f)});
      }
    } else {
      endNumberRun();
    }
    recent_.emplace_back(std::string(textAfterNumber(f.text)), describe(e));
    if (recent_.size() > kLookAhead) recent_.pop_front();
  }

  // What lies between here and where they agree again: i of the split's
  // lines, j of the file's.
  void between(const Windows& w, std::size_t i, std::size_t j) override {
    endNumberRun();
    const ExpectedLine& e = w.e.front();
    const FoundLine& f = w.f.front();
    bool lfInside = false;
    for (std::size_t t = 0; t < j; ++t) lfInside = lfInside || w.f[t].text.find('\n') != std::string::npos;
    if (lfInside) {
      report(f.number, fill(tr("a lone LF ends a line here, not CR LF: %s"), {pair(e, f)}));
    } else if (j == 0) {
      reportMissing(w, i);
    } else if (i == 0) {
      reportExtra(w, j);
    } else if (i == j) {
      reportChanged(w, i);
    } else {
      const auto after = static_cast<unsigned long>(i - 1);
      report(f.number, i > 1 ? fill(trn("%s and the %s line after it are replaced by %s: %s",
                                        "%s and the %s lines after it are replaced by %s: %s", after),
                                    {describe(e), std::to_string(after), linesWord(static_cast<long>(j)), pair(e, f)})
                             : fill(tr("%s is replaced by %s: %s"),
                                    {describe(e), linesWord(static_cast<long>(j)), pair(e, f)}));
    }
  }

  void diverged(const ExpectedLine& e, const FoundLine& f) override {
    endNumberRun();
    report(f.number, fill(tr("differs from the split from here on: %s"), {pair(e, f)}));
  }

  void endsShort(const ExpectedLine& e, long linesRead, long left) override {
    if (linesRead == 0) {
      report(1, fill(tr("the file is empty: expected %s, found nothing"), {quoted(e.text)}));
      return;
    }
    report(linesRead + 1, fill(trn("the file ends %s line short: expected %s, found the end of the file",
                                   "the file ends %s lines short: expected %s, found the end of the file",
                                   static_cast<unsigned long>(left)),
                               {std::to_string(left), quoted(e.text)}));
  }

  void cut(const ExpectedLine& e, const FoundLine& f, long left) override {
    const auto more = static_cast<unsigned long>(left - 1);
    report(f.number,
           left > 1 ? fill(trn("the file is cut in the middle of this line: expected %s and %s line more, found %s "
                               "with no CR LF",
                               "the file is cut in the middle of this line: expected %s and %s lines more, found %s "
                               "with no CR LF",
                               more),
                           {quoted(e.text), std::to_string(more), quoted(f.text)})
                    : fill(tr("the file is cut in the middle of this line: expected %s, found %s with no CR LF"),
                           {quoted(e.text), quoted(f.text)}));
  }

  void tooLong(const ExpectedLine& e, const FoundLine& f) override {
    report(f.number, fill(tr("a line of more than 255 bytes, which no split writes: expected %s; the file is "
                             "compared no further"),
                          {quoted(e.text)}));
  }

  void afterEnd(const FoundLine& f, long extra) override {
    report(f.number, fill(trn("%s line after the end of the program: expected the end of the file, found %s",
                              "%s lines after the end of the program: expected the end of the file, found %s",
                              static_cast<unsigned long>(extra)),
                          {std::to_string(extra), quoted(f.text)}));
  }

  void finished(const PartFileLines& found) override {
    endNumberRun();
    if (found.badEnds == 0) return;
    const bool lf = found.firstBadKind == LineEnd::kLf;
    const auto all = static_cast<unsigned long>(found.lines());
    const auto more = static_cast<unsigned long>(found.badEnds - 1);
    std::string what;
    if (found.badEnds == found.lines() && found.badEnds > 1) {
      // TRANSLATORS: English says "lines" whatever the number (two or more).
      what = fill(lf ? trn("ends in LF, not CR LF (so do all %s lines)", "ends in LF, not CR LF (so do all %s lines)", all)
                     : trn("ends in CR, not CR LF (so do all %s lines)", "ends in CR, not CR LF (so do all %s lines)", all),
                  {std::to_string(all)});
    } else if (found.badEnds > 1) {
      what = fill(lf ? trn("ends in LF, not CR LF (and %s line more)", "ends in LF, not CR LF (and %s lines more)", more)
                     : trn("ends in CR, not CR LF (and %s line more)", "ends in CR, not CR LF (and %s lines more)", more),
                  {std::to_string(more)});
    } else {
      what = lf ? tr("ends in LF, not CR LF") : tr("ends in CR, not CR LF");
    }
    report(found.firstBadEnd, what);
  }

 private:
  void report(long line, const std::string& what) { reports_.add(name_, line, what); }

  static std::string pair(const ExpectedLine& e, const FoundLine& f) {
    return fill(tr("expected %s, found %s"), {quoted(e.text), quoted(f.text)});
  }

  static std::string describe(const ExpectedLine& line) {
    return line.role != nullptr ? std::string(tr(line.role))
                                : fill(tr("source line %s"), {std::to_string(line.sourceLine)});
  }

  void endNumberRun() {
    if (numbers_.count == 0) return;
    std::string what = numbers_.what;
    if (numbers_.count > 1) {
      const auto after = static_cast<unsigned long>(numbers_.count - 1);
      what = fill(trn("%s (and the %s line after it)", "%s (and the %s lines after it)", after),
                  {what, std::to_string(after)});
    }
    report(numbers_.line, what);
    numbers_.count = 0;
  }

  static bool copiedRun(const Windows& w, std::size_t count) {
    for (std::size_t t = 0; t < count; ++t) {
      if (w.e[t].role != nullptr) return false;
    }
    return true;
  }

  void reportMissing(const Windows& w, std::size_t i) {
    const ExpectedLine& e = w.e.front();
    std::string what;
    if (copiedRun(w, i) && i > 1) {
      what = fill(tr("source lines %s to %s are missing: %s"),
                  {std::to_string(e.sourceLine), std::to_string(w.e[i - 1].sourceLine), pair(e, w.f.front())});
    } else if (i > 1) {
      const auto after = static_cast<unsigned long>(i - 1);
      what = fill(trn("%s and the %s line after it are missing: %s", "%s and the %s lines after it are missing: %s",
                      after),
                  {describe(e), std::to_string(after), pair(e, w.f.front())});
    } else {
      what = fill(tr("%s is missing: %s"), {describe(e), pair(e, w.f.front())});
    }
    report(w.f.front().number, what);
  }

  void reportExtra(const Windows& w, std::size_t j) {
    bool doubled = j <= recent_.size();
    for (std::size_t t = 0; doubled && t < j; ++t) {
      doubled = textAfterNumber(w.f[t].text) == recent_[recent_.size() - j + t].first;
    }
    const std::string found = pair(w.e.front(), w.f.front());
    const auto count = static_cast<unsigned long>(j);
    std::string what;
    // TRANSLATORS: English says "lines" whatever the number below (two or
    // more).
    if (doubled) {
      what = j == 1 ? fill(tr("%s is doubled: %s again"), {recent_.back().second, found})
                    : fill(trn("the %s lines before it are doubled: %s again",
                               "the %s lines before it are doubled: %s again", count),
                           {std::to_string(count), found});
    } else {
      what = j == 1 ? fill(tr("a line the split does not write: %s"), {found})
                    : fill(trn("%s lines the split does not write: %s", "%s lines the split does not write: %s", count),
                           {std::to_string(count), found});
    }
    report(w.f.front().number, what);
  }

  // Copied lines changed in a row are one problem; each generated line is
  // one of its own; a line between them that agrees is none.
  void reportChanged(const Windows& w, std::size_t count) {
    std::size_t t = 0;
    while (t < count) {
      const ExpectedLine& e = w.e[t];
      if (sameText(e, w.f[t])) {
        ++t;
        continue;
      }
      if (e.role != nullptr) {
        report(w.f[t].number, fill(tr("%s is wrong: %s"), {tr(e.role), pair(e, w.f[t])}));
        ++t;
        continue;
      }
      std::size_t run = 1;
      while (t + run < count && w.e[t + run].role == nullptr && !sameText(w.e[t + run], w.f[t + run])) ++run;
      report(w.f[t].number,
             run == 1 ? fill(tr("source line %s is changed: %s"), {std::to_string(e.sourceLine), pair(e, w.f[t])})
                      : fill(tr("source lines %s to %s are changed: %s"),
                             {std::to_string(e.sourceLine), std::to_string(w.e[t + run - 1].sourceLine),
                              pair(e, w.f[t])}));
      t += run;
    }
  }

  const std::string& name_;
  Reports& reports_;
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

std::string partName(const std::string& directory, int number) {
  return directory + partFileName(partSuffixFor(static_cast<StoredNumber>(number)));
}

std::string partRange(const std::string& directory, int first, int last) {
  std::string text = partName(directory, first);
  if (last == first) return text;
  return fill(tr("%s to %s"), {text, partFileName(partSuffixFor(static_cast<StoredNumber>(last)))});
}

// The answer (LINES) the part files were cut with: that of --safe-cuts'
// -l, else what their closing blocks tell; lacking one, a limit that holds
// the whole source in one part when there is one part file, else -l LINES
// if given. toldBy is left with the part file whose closing block told it
// (0: none).
WorkingValue answerOfParts(const SplitJob& job, const std::map<int, std::string>& found,
                           const CheckOptions& options, int& toldBy) {
  toldBy = 0;
  if (options.safeCuts && !options.lines.empty()) return parseNumber(options.lines);
  const long told = answerOfPartFiles(job.partDirectory, found, toldBy);
  if (told > 0) return static_cast<WorkingValue>(told);
  if (found.size() > 1 && !options.lines.empty()) return parseNumber(options.lines);
  return answerOfLimit(static_cast<WorkingValue>(job.sourceLineCount));
}

// The most lines a part file of the split by -l LINES holds.
long longestPart(const SplitJob& job, const std::string& lines) {
  CutRule rule;
  rule.lineLimit = limitOfAnswer(parseNumber(lines));
  rule.sourceLineCount = job.sourceLineCount;
  const CutList list = listCuts(rule);
  if (!list.found) return 0;
  long longest = 0;
  long first = 1;
  for (std::size_t k = 0; k <= list.cuts.size(); ++k) {
    const bool last = k == list.cuts.size();
    const long next = last ? static_cast<long>(job.sourceLineCount) - 1 : static_cast<long>(list.cuts[k]);
    const long opening = k == 0 ? 0 : static_cast<long>(kFirstContinuationLine);
    longest = std::max(longest, opening + (next - first) + (last ? 2 : 3));
    first = next;
  }
  return longest;
}

}  // namespace

int checkPartFiles(SplitJob& job, JobFace& face, const CheckOptions& options, int errFd, CheckOutcome& outcome) {
  const std::string& directory = job.partDirectory;
  lookAtDirectory(directory.empty() ? "." : directory, kPlaceReadPart);
  // No split writes there while the files are read: a part file still
  // being written is no problem of the card's.
  DirectoryLock reading;
  try {
    reading.takeAsReader(directory.empty() ? "." : directory, kPlaceReadPart);
  } catch (RunError& error) {
    outcome.failedFile = directory.empty() ? "." : directory;
    error.file = outcome.failedFile.c_str();
    throw;
  }
  const std::map<int, std::string> found = listPartFiles(directory);
  Reports reports(errFd);
  if (found.empty()) {
    reports.add(directory.empty() ? "." : directory, 0, tr("no part files (TNC_____.1-- and on)"));
    return kProblemFoundStatus;
  }

  // What the split writes, with the limit the files tell, cut as the split
  // was told to cut.
  int toldBy = 0;
  const WorkingValue answer = answerOfParts(job, found, options, toldBy);
  job.lineLimit = limitOfAnswer(answer);
  CutRule count;
  count.lineLimit = job.lineLimit;
  count.sourceLineCount = job.sourceLineCount;
  const CutList counted = listCuts(count);
  if (!counted.found && !options.safeCuts) {
    // Not a split this program writes: named as the problem it is.
    const std::string source = sourceWords(job, options);
    const std::string limit = bareNumberText(answer);
    const std::string most = std::to_string(kMostPartFiles);
    if (toldBy > 0) {
      reports.add(partName(directory, toldBy), 0,
                  fill(tr("its closing block tells a split of %s by -l %s that would make more than %s part files"),
                       {source, limit, most}));
    } else {
      reports.add(directory.empty() ? "." : directory, 0,
                  fill(tr("a split of %s by -l %s that would make more than %s part files"), {source, limit, most}));
    }
    outcome.summary = fill(tr("%s: not compared with a split; 1 problem"), {source}) + "\n";
    return kProblemFoundStatus;
  }
  CopyOptions copy;
  if (options.safeCuts) copy.plannedCuts = planSafeCuts(job, face, outcome.planWords);
  if (options.restart) {
    outcome.usageProblem = prepareRestart(job, face, options.restartBlock, copy);
    if (!outcome.usageProblem.empty()) return kProblemFoundStatus;
  }
  // The job is left as the split it is compared with ends, for the words
  // of its cuts after the check.
  WithoutPartsTold splitSeen(face);
  const SplitPlan expected = planRun(job, splitSeen, copy);
  closeAllFiles();
  // With -l LINES, the longest part that split writes.
  const long allowed = options.lines.empty() || options.safeCuts ? 0 : longestPart(job, options.lines);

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
                fill(last == missingFrom ? tr("missing: the split writes it with source lines %s to %s")
                                         : tr("missing: the split writes them with source lines %s to %s"),
                     {std::to_string(missingLine), std::to_string(before->lastLine)}));
    missingFrom = 0;
  };
  const PartPlan* previous = nullptr;
  for (const PartPlan& part : expected) {
    const int number = static_cast<int>(part.partNumber);
    // Source lines a restart does not keep are passed over.
    while (static_cast<long>(progress.copiedCount) + 1 < part.firstLine) {
      readLineView(kSourceFile);
      progress.copiedCount = progress.copiedCount + 1.0f;
    }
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
    const std::string name = directory + file->second;
    // A part file that cannot be read ends the check, the file named.
    outcome.failedFile = name;
    long lines = 0;
    try {
      PartFileLines foundLines(name);
      ProblemWords words(name, reports);
      PartComparison(expectedLines, foundLines, face, progress).run(words);
      lines = foundLines.lines();
    } catch (RunError& error) {
      // Every failure of a part file's reading is the part file's.
      error.place = kPlaceReadPart;
      error.file = outcome.failedFile.c_str();
      throw;
    }
    ++partsRead;
    linesRead += lines;
    if (lines > longest) {
      longest = lines;
      longestName = name;
    }
    if (allowed > 0 && lines > allowed) {
      reports.add(name, 0, fill(tr("%s, more than the %s a split by %s lines writes"),
                                {linesWord(lines), std::to_string(allowed), options.lines}));
    }
  }
  reportMissing(previous);
  closeFile(kSourceFile);
  // Part files above the split's last are an earlier run's.
  const StaleParts stale = findStaleParts(directory, static_cast<int>(expected.back().partNumber));
  if (stale.count > 0) reports.addLine(staleWarning(stale, directory));

  std::string& summary = outcome.summary;
  // TRANSLATORS: the summary of --check: "PROG.H in 3 part files (-l
  // 2000): 5000 lines, the longest TNC_____.1-- with 1999 lines; all
  // right", from the messages below.
  summary = fill(trn("%s in %s part file", "%s in %s part files", static_cast<unsigned long>(partsRead)),
                 {sourceWords(job, options), std::to_string(partsRead)});
  if (expected.size() > 1 || options.restart) summary += " (-l " + bareNumberText(answerOfLimit(job.lineLimit)) + ")";
  summary += ": " + linesWord(linesRead);
  if (!longestName.empty()) {
    summary += fill(tr(", the longest %s with %s"), {shownName(longestName), linesWord(longest)});
  }
  const auto problems = static_cast<unsigned long>(reports.count());
  summary += "; ";
  summary += problems == 0 ? std::string(tr("all right"))
                           : fill(trn("%s problem", "%s problems", problems), {std::to_string(problems)});
  summary += '\n';
  return reports.count() == 0 ? 0 : kProblemFoundStatus;
}
