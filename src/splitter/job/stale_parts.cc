#include "splitter/job/stale_parts.h"

#include "splitter/job/part_files.h"
#include "splitter/job/words.h"
#include "textio/messages.h"
#include "textio/system/system_files.h"

int partNumberOfName(const std::string& name) {
  constexpr std::size_t kNameLength = kPartFileStem.size() + 3;
  if (name.size() != kNameLength) return 0;
  for (std::size_t i = 0; i < kPartFileStem.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kPartFileStem[i]) return 0;
  }
  const std::string suffix = name.substr(kPartFileStem.size());
  int number = 0;
  for (char c : suffix) {
    if (c == '-') break;
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  // Only the spelling the run itself gives the number counts: "1--", not
  // "01-" or "1-1".
  if (number < 1 || partSuffixFor(static_cast<StoredNumber>(number)) != suffix) {
    return 0;
  }
  return number;
}

StaleParts findStaleParts(const std::string& directory, int highestMade) {
  StaleParts stale;
  sys::listDirectory(directory, [&stale, highestMade](const std::string& name) {
    const int number = partNumberOfName(name);
    if (number <= highestMade) return;
    if (stale.count == 0 || number < stale.first) stale.first = number;
    if (stale.count == 0 || number > stale.last) stale.last = number;
    ++stale.count;
  });
  return stale;
}

std::string staleWarning(const StaleParts& stale, const std::string& directory) {
  if (stale.count == 0) return std::string();
  auto name = [&](int number) {
    return shownName(directory + partFileName(partSuffixFor(static_cast<StoredNumber>(number))));
  };
  std::string line = kProgramName;
  line += ": ";
  if (stale.count == 1) {
    line += fill(tr("warning: a file from an earlier run: %s"), {name(stale.first)});
  } else {
    // TRANSLATORS: how many part files, the first and the last of them
    // (never fewer than two; the singular is there for the languages
    // whose numbers such as 21 take it).
    line += fill(trn("warning: %s file from an earlier run: %s to %s",
                     "warning: %s files from an earlier run: %s to %s", static_cast<unsigned long>(stale.count)),
                 {std::to_string(stale.count), name(stale.first), name(stale.last)});
  }
  line += '\n';
  return line;
}
