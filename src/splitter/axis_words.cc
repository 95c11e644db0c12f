#include "splitter/axis_words.h"

#include <cstring>

namespace {

// Where the letter text first occurs in the line, or npos. The axis letters
// are single characters, for which memchr is the fast road.
std::size_t findLetter(std::string_view line, const std::string& letter) {
  if (line.empty()) return std::string_view::npos;
  if (letter.size() == 1) {
    const void* found = std::memchr(line.data(), letter[0], line.size());
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(
                                  static_cast<const char*>(found) - line.data());
  }
  return line.find(letter);
}

bool isLetter(const std::string& text, char letter) {
  return text.size() == 1 && text[0] == letter;
}

}  // namespace

void captureAxisWords(SplitJob& job, std::string_view line) {
  const std::string* const letters = job.axisLetters;
  if (isLetter(letters[kAxisX], 'X') && isLetter(letters[kAxisY], 'Y') &&
      isLetter(letters[kAxisZ], 'Z')) {
    // The usual one-character letters: memchr looks for each.
    static constexpr char kLetters[kAxisCount] = {'X', 'Y', 'Z'};
    for (int axis = 0; axis < kAxisCount && !line.empty(); ++axis) {
      const void* at = std::memchr(line.data(), kLetters[axis], line.size());
      if (at == nullptr) continue;
      const std::size_t tail = static_cast<std::size_t>(static_cast<const char*>(at) - line.data()) + 1;
      captureAxisValue(job, axis, line.substr(tail));
    }
    return;
  }
  for (int axis = 0; axis < kAxisCount; ++axis) {
    const std::string& letter = letters[axis];
    const std::size_t at = findLetter(line, letter);
    if (at == std::string_view::npos) continue;
    captureAxisValue(job, axis, line.substr(at + letter.size()));
  }
}

void captureAxisValue(SplitJob& job, int axis, std::string_view tail) {
  std::size_t length = 0;
  while (length < kMaxValueLength && length < tail.size() &&
         isValueCharacter(tail[length])) {
    ++length;
  }
  if (length == 0) {
    // No value after the letter: the register reads 0, the text stays.
    job.axisValue[axis] = 0;
    job.axisValueDue[axis] = false;
    return;
  }
  job.axisText[axis].assign(tail.data(), length);
  job.axisValueDue[axis] = true;
}

void settleAxisValues(SplitJob& job) {
  for (int axis = 0; axis < kAxisCount; ++axis) {
    if (!job.axisValueDue[axis]) continue;
    job.axisValue[axis] = storeNumber(parseNumber(job.axisText[axis]));
    job.axisValueDue[axis] = false;
  }
}
