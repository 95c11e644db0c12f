// The plan of a run: what each part file holds that the job writes, taken
// from the job's own steps in a dry run (the part files on the null
// device, nothing created, emptied or locked). --dry-run prints it, a
// restart finds its block in it, and the check of written part files
// compares them with it.
#ifndef TNCSPLIT_SPLITTER_TOOLS_SPLIT_PLAN_H_
#define TNCSPLIT_SPLITTER_TOOLS_SPLIT_PLAN_H_

#include <string>
#include <string_view>
#include <vector>

#include "splitter/dialect/cut_safety.h"
#include "splitter/job/job_steps.h"
#include "splitter/job/split_job.h"

// A part file of the plan: numbers and the short texts its opening block
// names, nothing that grows with the part.
struct PartPlan {
  StoredNumber partNumber = 0;
  long lineCount = 0;
  long firstLine = 0;  // the 1-based source lines it holds
  long lastLine = 0;
  std::string programNumber;      // the text its BEGIN PGM names
  StoredNumber programValue = 0;  // and the job's number for it
  std::string endProgramNumber;   // the text its END PGM names
  std::string axisText[3];        // the X, Y, Z its opening block goes back to
  StoredNumber zValue = 0;        // the Z register its approach is taken from
  bool continuation = false;      // it has an opening block
  bool last = false;              // it ends with the final block
};

using SplitPlan = std::vector<PartPlan>;

// The part file's name with the directory, as the -v line names it.
std::string partPlanName(const PartPlan& part, const SplitJob& job);

// The lines the split writes around the part's copied lines: its opening
// block (none for the first part) and its closing or final block; job
// gives the set-up lines.
std::vector<std::string> openingBlockOf(const PartPlan& part, const SplitJob& job);
std::vector<std::string> endBlockOf(const PartPlan& part);

// A face that records the plan from the job's hooks and passes every call
// on to the face the run talks through. A restart's parts before its line
// are left out.
class PlanFace : public JobFace {
 public:
  PlanFace(JobFace& next, const CopyOptions& options) : next_(next), options_(options) {}
  void eachLine(const SplitJob& job, std::size_t lines) override;
  void partFinished(const SplitJob& job) override;
  void lineCopied(const SplitJob& job, std::string_view line) override;
  void lineLeftOut(const SplitJob& job, std::string_view line) override { next_.lineLeftOut(job, line); }
  void partStarted(const SplitJob& job) override;
  // The last part, ended by its final block once copySource returns.
  void runFinished(const SplitJob& job);
  const SplitPlan& plan() const { return plan_; }

 private:
  JobFace& next_;
  const CopyOptions& options_;
  SplitPlan plan_;
  bool recording_ = false;  // the last part of plan_ is still being copied
};

// Passes on only eachLine (signals, the progress line) to the face the run
// talks through: for a run whose lines and parts that face is not to see
// (the whole split a restart is found in, the split a check compares with).
class ProgressOnly : public JobFace {
 public:
  explicit ProgressOnly(JobFace& next) : next_(next) {}
  void eachLine(const SplitJob& job, std::size_t lines) override { next_.eachLine(job, lines); }
  void partFinished(const SplitJob&) override {}

 private:
  JobFace& next_;
};

// Passes on all but partFinished: for a split whose lines and cuts the face
// the run talks through reads (the warnings of the cuts that break the
// program) but whose part files it does not tell of (the split a check
// compares the files with).
class WithoutPartsTold : public JobFace {
 public:
  explicit WithoutPartsTold(JobFace& next) : next_(next) {}
  void eachLine(const SplitJob& job, std::size_t lines) override { next_.eachLine(job, lines); }
  void partFinished(const SplitJob&) override {}
  void lineCopied(const SplitJob& job, std::string_view line) override { next_.lineCopied(job, line); }
  void lineLeftOut(const SplitJob& job, std::string_view line) override { next_.lineLeftOut(job, line); }
  void partStarted(const SplitJob& job) override { next_.partStarted(job); }

 private:
  JobFace& next_;
};

// Runs job (pre-scanned, its line limit stored) as a dry run of the copy
// that `options` ask for, through face, and returns its plan; job is left
// as the run ends, for the report after it, and the source still open
// (closeAllFiles closes it). Every error the run would meet before its
// first part file is raised the same way.
SplitPlan planRun(SplitJob& job, JobFace& face, const CopyOptions& options = CopyOptions());

// The plan for a script to read: a header line, then one line a part file,
// tab-separated: name, line count, first and last source line, program
// number, the X, Y and Z its opening block goes back to, the tool in the
// spindle there with its speed ("3 S2400") and why its cut breaks the
// program, as the watch of the run's lines and cuts tells it (the last
// three empty for the first part, the last for a cut that keeps the
// program whole).
std::string planText(const SplitPlan& plan, const SplitJob& job, const CutWatch& watch);

#endif  // TNCSPLIT_SPLITTER_TOOLS_SPLIT_PLAN_H_
