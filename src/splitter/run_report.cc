#include "splitter/run_report.h"

#include <errno.h>
#include <unistd.h>

#include "splitter/error_words.h"
#include "splitter/stale_parts.h"

int highestPartMade(const SplitJob& job, const RunOutcome& outcome) {
  return outcome.copyBegun ? static_cast<int>(job.partNumber) : 0;
}

std::string afterRunText(const SplitJob& job, const RunOutcome& outcome) {
  std::string text;
  if (outcome.failed) text += errorLine(outcome.error, job);
  if (outcome.copyBegun && !outcome.signalled) {
    text += staleWarning(findStaleParts(job.partDirectory, highestPartMade(job, outcome)),
                         job.partDirectory);
  }
  return text;
}

void reportAfterRun(const SplitJob& job, const RunOutcome& outcome, int fd) {
  if (fd < 0) return;
  writeText(fd, afterRunText(job, outcome));
}

void writeText(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}
