#include "splitter/job/part_files.h"

#include "splitter/job/axis_words.h"
#include "splitter/job/renumber.h"
#include "textio/files/line_files.h"

namespace {

constexpr std::size_t kSuffixLength = 3;

// One line of a block: the number as bare text, then the rest of the text.
std::string numberedLine(WorkingValue number, std::string_view text) {
  std::string line;
  appendLineNumberText(line, number);
  line.append(text.data(), text.size());
  return line;
}

std::string endProgramLine(WorkingValue number, const SplitJob& job) {
  std::string line;
  appendLineNumberText(line, number);
  line += " END PGM ";
  line += job.programNumberText;
  line += " MM";
  return line;
}

void writeBlock(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) writeLine(kPartFile, line);
}

}  // namespace

std::string partSuffixFor(StoredNumber partNumber) {
  std::string suffix = bareNumberText(partNumber);
  suffix += "---";
  suffix.resize(kSuffixLength);
  return suffix;
}

std::string partFileName(std::string_view suffix) {
  std::string name(kPartFileStem);
  name.append(suffix.data(), suffix.size());
  return name;
}

std::string partFilePath(const SplitJob& job) {
  return job.partDirectory + partFileName(job.partSuffix);
}

std::vector<std::string> closingBlockLines(const SplitJob& job) {
  const WorkingValue n = job.lineNumber;
  return {numberedLine(n, std::string(" L Z").append(kRetractText).append(" R F3000 M")),
          numberedLine(n + 1, " STOP M30"), endProgramLine(n + 2, job)};
}

std::vector<std::string> finalBlockLines(const SplitJob& job) {
  const WorkingValue n = job.lineNumber;
  return {numberedLine(n + 1, " STOP M30"), endProgramLine(n + 2, job)};
}

std::string approachText(const SplitJob& job) {
  // The height comes from the Z text, kept as a working value right into
  // its text; its sign from the Z register, which reads 0 after a line
  // whose Z had no value.
  std::string text(1, kApproachHeight + static_cast<WorkingValue>(job.axisValue[kAxisZ]) >= 0 ? '+' : '-');
  appendBareNumberText(text, kApproachHeight + parseNumber(job.axisText[kAxisZ]));
  return text;
}

std::vector<std::string> openingBlockLines(const SplitJob& job) {
  std::vector<std::string> lines(6);
  lines[0] = "0 BEGIN PGM " + job.programNumberText + " MM";
  lines[1] = job.setupLines[0];
  lines[2] = job.setupLines[1];
  lines[3] = "3 L X" + job.axisText[kAxisX] + " Y" + job.axisText[kAxisY] + " R F1000";
  lines[4] = "4 L Z" + approachText(job) + " R F3000 M3";
  lines[5] = "5 L Z" + job.axisText[kAxisZ] + " R F100 M";
  return lines;
}

void writeClosingBlock(SplitJob& job) { writeBlock(closingBlockLines(job)); }

void writeFinalBlock(SplitJob& job) { writeBlock(finalBlockLines(job)); }

void writeOpeningBlock(SplitJob& job) {
  job.programNumber =
      storeNumber(static_cast<WorkingValue>(job.programNumber) + 1);
  job.programNumberText = bareNumberText(job.programNumber);
  writeBlock(openingBlockLines(job));
}

long partLineCount(const SplitJob& job) {
  return static_cast<long>(job.lineNumber) + 3;
}
