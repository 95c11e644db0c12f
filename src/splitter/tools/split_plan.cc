#include "splitter/tools/split_plan.h"

#include "splitter/job/line_scan.h"
#include "splitter/job/part_files.h"
#include "splitter/job/stale_parts.h"
#include "splitter/job/words.h"
#include "textio/files/directory_lock.h"

namespace {

// Whether the part that begins after job.copiedCount source lines is one a
// restart writes (every part, without a restart).
bool inPlan(const SplitJob& job) {
  return static_cast<double>(job.copiedCount) + 1.0 >= job.restartLine;
}

PartPlan beginPart(const SplitJob& job) {
  PartPlan part;
  part.name = partFilePath(job);
  part.partNumber = job.partNumber;
  part.firstLine = static_cast<long>(job.copiedCount) + 1;
  part.programNumber = job.programNumberText;
  part.programValue = job.programNumber;
  return part;
}

void endPart(PartPlan& part, const SplitJob& job, std::vector<std::string> endBlock) {
  part.lineCount = partLineCount(job);
  part.lastLine = static_cast<long>(job.copiedCount);
  part.endBlock = std::move(endBlock);
}

}  // namespace

void PlanFace::eachLine(const SplitJob& job, std::size_t lines) { next_.eachLine(job, lines); }

void PlanFace::lineCopied(const SplitJob& job, std::string_view line) {
  // The first part is named by its first line's program number, which the
  // line has just been captured for.
  if (job.copiedCount == 1.0f && job.restartLine <= 1) {
    plan_.push_back(beginPart(job));
    plan_.back().firstLine = 1;
    recording_ = true;
  }
  next_.lineCopied(job, line);
}

void PlanFace::partFinished(const SplitJob& job) {
  if (recording_) endPart(plan_.back(), job, closingBlockLines(job));
  recording_ = false;
  next_.partFinished(job);
}

void PlanFace::partStarted(const SplitJob& job) {
  if (inPlan(job)) {
    plan_.push_back(beginPart(job));
    PartPlan& part = plan_.back();
    for (int axis = 0; axis < kAxisCount; ++axis) part.axisText[axis] = job.axisText[axis];
    part.openingBlock = openingBlockLines(job);
    recording_ = true;
  }
  next_.partStarted(job);
}

void PlanFace::runFinished(const SplitJob& job) {
  if (recording_) endPart(plan_.back(), job, finalBlockLines(job));
  recording_ = false;
}

SplitPlan planRun(SplitJob& job, JobFace& face) {
  job.dryRun = true;
  PlanFace recorder(face);
  DirectoryLock notTaken;  // a dry run locks nothing
  copySource(job, recorder, notTaken);
  recorder.runFinished(job);
  return recorder.plan();
}

std::string planText(const SplitPlan& plan) {
  std::string text = "file\tlines\tfirst\tlast\tprogram\tx\ty\tz\n";
  for (const PartPlan& part : plan) {
    text += shownName(part.name);
    for (long number : {part.lineCount, part.firstLine, part.lastLine}) {
      text += '\t';
      text += std::to_string(number);
    }
    text += '\t';
    text += part.programNumber;
    for (const std::string& axis : part.axisText) {
      text += '\t';
      text += axis;
    }
    text += '\n';
  }
  return text;
}
