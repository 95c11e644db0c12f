#include "splitter/tools/split_plan.h"

#include <algorithm>

#include "splitter/job/line_scan.h"
#include "splitter/job/part_files.h"
#include "splitter/job/words.h"
#include "textio/files/directory_lock.h"

namespace {

PartPlan beginPart(const SplitJob& job) {
  PartPlan part;
  part.partNumber = job.partNumber;
  part.firstLine = static_cast<long>(job.copiedCount) + 1;
  part.programNumber = job.programNumberText;
  part.programValue = job.programNumber;
  return part;
}

void endPart(PartPlan& part, const SplitJob& job, bool last) {
  part.lineCount = partLineCount(job);
  part.lastLine = static_cast<long>(job.copiedCount);
  part.endProgramNumber = job.programNumberText;
  part.last = last;
}

// A job that describes the part as its blocks read it.
SplitJob partJob(const PartPlan& part) {
  SplitJob job;
  job.programNumberText = part.programNumber;
  for (int axis = 0; axis < kAxisCount; ++axis) job.axisText[axis] = part.axisText[axis];
  job.axisValue[kAxisZ] = part.zValue;
  // Both end blocks end on line number lineNumber + 2.
  job.lineNumber = static_cast<StoredNumber>(part.lineCount - 3);
  return job;
}

}  // namespace

std::string partPlanName(const PartPlan& part, const SplitJob& job) {
  return job.partDirectory + partFileName(partSuffixFor(part.partNumber));
}

std::vector<std::string> openingBlockOf(const PartPlan& part, const SplitJob& job) {
  if (!part.continuation) return {};
  SplitJob opening = partJob(part);
  opening.setupLines[0] = job.setupLines[0];
  opening.setupLines[1] = job.setupLines[1];
  return openingBlockLines(opening);
}

std::vector<std::string> endBlockOf(const PartPlan& part) {
  SplitJob end = partJob(part);
  end.programNumberText = part.endProgramNumber;
  return part.last ? finalBlockLines(end) : closingBlockLines(end);
}

void PlanFace::eachLine(const SplitJob& job, std::size_t lines) { next_.eachLine(job, lines); }

void PlanFace::lineCopied(const SplitJob& job, std::string_view line) {
  // The first part is named by its first line's program number, which the
  // line has just been captured for.
  if (job.copiedCount == 1.0f && partKept(job, options_)) {
    plan_.push_back(beginPart(job));
    plan_.back().firstLine = 1;
    recording_ = true;
  }
  next_.lineCopied(job, line);
}

void PlanFace::partFinished(const SplitJob& job) {
  if (recording_) endPart(plan_.back(), job, false);
  recording_ = false;
  next_.partFinished(job);
}

void PlanFace::partStarted(const SplitJob& job) {
  if (partKept(job, options_)) {
    plan_.push_back(beginPart(job));
    PartPlan& part = plan_.back();
    for (int axis = 0; axis < kAxisCount; ++axis) part.axisText[axis] = job.axisText[axis];
    part.zValue = job.axisValue[kAxisZ];
    part.continuation = true;
    recording_ = true;
  }
  next_.partStarted(job);
}

void PlanFace::runFinished(const SplitJob& job) {
  if (recording_) endPart(plan_.back(), job, true);
  recording_ = false;
}

SplitPlan planRun(SplitJob& job, JobFace& face, const CopyOptions& options) {
  CopyOptions dry = options;
  dry.dryRun = true;
  // The plan names the parts the run itself would write.
  CopyOptions kept = options;
  kept.dryRun = false;
  PlanFace recorder(face, kept);
  DirectoryLock notTaken;  // a dry run locks nothing
  copySource(job, recorder, notTaken, dry);
  recorder.runFinished(job);
  return recorder.plan();
}

std::string planText(const SplitPlan& plan, const SplitJob& job, const CutWatch& watch) {
  std::string text = "file\tlines\tfirst\tlast\tprogram\tx\ty\tz\ttool\twarning\n";
  for (const PartPlan& part : plan) {
    text += shownName(partPlanName(part, job));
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
    // The cut the part begins at, among those the watch saw made.
    const auto cut = std::find(watch.cuts.begin(), watch.cuts.end(), static_cast<std::uint32_t>(part.firstLine));
    text += '\t';
    if (part.continuation && cut != watch.cuts.end()) {
      const auto m = static_cast<std::size_t>(cut - watch.cuts.begin());
      text += watch.toolAtCuts[m];
      text += '\t';
      text += cutHazardWords(watch, m);
    } else {
      text += '\t';
    }
    text += '\n';
  }
  return text;
}
