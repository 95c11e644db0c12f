// The check of part files (--check) held against the split's own output,
// in a scratch directory of its own: the part files that a split has just
// written check all right with the same -l; with one byte of one of them
// changed, the check finds a problem (status 1) or ends with an error of
// its own, and never says all right.
//
// Input: byte 0 the line limit (10 to 69), byte 1 whether the source is
// shaped (bit 0: plain NC text, else the bytes as they are) and whether a
// byte is changed (bit 1), bytes 2 and 3 which part and byte, byte 4 what
// it is changed by; the rest is the source.
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory("tncsplit-fuzz-check");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5 || size > 4096) return 0;
  fuzz::emptyDirectory();
  const std::string lines = std::to_string(10 + data[0] % 60);
  const bool shaped = data[1] & 1;
  const bool change = data[1] & 2;
  const std::string source = fuzz::sourceFrom(data + 5, size - 5, shaped);
  fuzz::writeFile("S.H", source);

  const fuzz::ToolRun split = fuzz::runTool({"-l", lines, "S.H"});
  if (split.status != 0) return 0;  // its errors are the split's target's
  const std::vector<std::string> names = fuzz::partNames();
  if (names.empty()) fuzz::fault("a split of status 0 without part files");

  const fuzz::ToolRun check = fuzz::runTool({"-l", lines, "--check", "S.H"});
  if (check.status != 0) fuzz::fault("a fresh split fails its own check:\n" + check.err);
  if (fuzz::readFile("S.H") != source) fuzz::fault("the check changed the source");
  if (!change) return 0;

  const std::string& name = names[data[2] % names.size()];
  std::string part = fuzz::readFile(name);
  if (part.empty()) fuzz::fault(name + " is empty");
  const std::size_t at = (static_cast<std::size_t>(data[3]) * 257 + data[4]) % part.size();
  part[at] = static_cast<char>(part[at] ^ (data[4] | 1));
  fuzz::writeFile(name, part);
  const fuzz::ToolRun changed = fuzz::runTool({"-l", lines, "--check", "S.H"});
  if (changed.status == 0) {
    fuzz::fault("byte " + std::to_string(at) + " of " + name + " changed, and the check says all right:\n" +
                changed.out);
  }
  return 0;
}
