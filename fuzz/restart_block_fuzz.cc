// The BLOCK of --restart-at on arbitrary text. Its reading takes "PART:N"
// (PART from 1) and "N", in digits, and nothing else; what it takes it
// takes at its decimal value, and what it refuses it names, leaving the
// block as it was. A block it takes is then restarted from in a split of
// a fixed program by the command line, in a scratch directory: the run
// ends with status 0 or with a usage error (a block no restart can begin
// at), and a run of status 0 writes no part file before the one that
// holds the block, and that one goes on with the block's line of the
// whole split and the lines after it in its part, in order.
//
// Input: the text of BLOCK as it is.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "splitter/tools/restart.h"

namespace {

// A number of up to nine digits (more are never a part or a block there
// can be, and may be refused); -1 for anything else.
long digitsValue(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stol(text);
}

bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A line of a part file without its block number: what is left of it
// after the renumbering took the leading digits and the blank.
std::string withoutNumber(const std::string& line) {
  const std::size_t blank = line.find(' ');
  return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

constexpr char kLines[] = "30";

// A program of 200 blocks: a tool, a contour of moves, its end.
std::string program() {
  std::string text = "0 BEGIN PGM 4711 MM\r\n1 BLK FORM 0.1 Z X+0 Y+0 Z-20\r\n2 BLK FORM 0.2 X+300 Y+300 Z+0\r\n"
                     "3 TOOL CALL 1 Z S2000\r\n4 L Z+100 R0 F MAX M3\r\n";
  for (int n = 5; n < 198; ++n) {
    text += std::to_string(n) + " L X+" + std::to_string(n) + " Y+" + std::to_string(n % 17) + " R F1000\r\n";
  }
  text += "198 L Z+100 R0 F MAX M2\r\n199 END PGM 4711 MM\r\n";
  return text;
}

std::vector<std::vector<std::string>> gWholeSplit;  // the lines of each part file

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory("tncsplit-fuzz-restart");
  fuzz::writeFile("S.H", program());
  if (fuzz::runTool({"-l", kLines, "S.H"}).status != 0) fuzz::fault("the whole split failed");
  for (const std::string& name : fuzz::partNames()) {
    gWholeSplit.push_back(fuzz::crlfLines(fuzz::readFile(name), name));
  }
  fuzz::emptyDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The reading against the two forms.
  RestartBlock block;
  block.part = -7;
  block.block = -7;
  const std::string problem = parseRestartBlock(text, block);
  const std::size_t colon = text.find(':');
  const std::string before = colon == std::string::npos ? text : text.substr(0, colon);
  const std::string after = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  const bool partForm = colon != std::string::npos;
  const bool wellFormed = allDigits(before) && (!partForm || allDigits(after));
  if (problem.empty()) {
    if (!wellFormed) fuzz::fault("taken: " + text);
    const long part = partForm ? digitsValue(before) : 0;
    const long number = digitsValue(partForm ? after : before);
    if (number < 0 || part < 0 || (partForm && part < 1)) fuzz::fault("taken out of range: " + text);
    if (block.part != part || block.block != number) fuzz::fault("taken at another value: " + text);
  } else {
    if (block.part != -7 || block.block != -7) fuzz::fault("a refused block changed the reading");
    const bool inRange = digitsValue(before) >= (partForm ? 1 : 0) && (!partForm || digitsValue(after) >= 0);
    if (wellFormed && inRange) fuzz::fault("refused: " + text);
    return 0;
  }

  // The restart itself, from a fresh directory that holds only the source.
  fuzz::emptyDirectory();
  fuzz::writeFile("S.H", program());
  const fuzz::ToolRun run = fuzz::runTool({"-l", kLines, "--restart-at", text, "S.H"});
  if (run.status == 2) return 0;
  if (run.status != 0) {
    fuzz::fault("restart at " + text + " ended with " + std::to_string(run.status) + ":\n" + run.err);
  }
  if (block.part == 0) return 0;  // a source block number: its part is the plan's
  const std::size_t part = static_cast<std::size_t>(block.part);
  if (part > gWholeSplit.size()) fuzz::fault("a restart past the last part file: " + text);
  for (std::size_t k = 1; k < part; ++k) {
    if (std::filesystem::exists(fuzz::partName(k))) {
      fuzz::fault("a part file before the restart's was written: " + text);
    }
  }
  const std::string name = fuzz::partName(part);
  const std::vector<std::string> restarted = fuzz::crlfLines(fuzz::readFile(name), name);
  const std::vector<std::string>& whole = gWholeSplit[part - 1];
  const std::size_t at = static_cast<std::size_t>(block.block);
  if (at >= whole.size()) fuzz::fault("a restart past the end of its part: " + text);
  // The copied lines of the whole split's part, from the block to its
  // closing block, stand in the restarted part one after the other, as far
  // as it holds lines before its own closing block (3 lines, or 2 for the
  // final one: one copied line may go unlooked at).
  const std::size_t copiedEnd = part == gWholeSplit.size() ? whole.size() - 2 : whole.size() - 3;
  const auto goesOnFrom = [&](std::size_t j) {
    for (std::size_t i = at; i < copiedEnd && j + 3 < restarted.size(); ++i, ++j) {
      if (withoutNumber(restarted[j]) != withoutNumber(whole[i])) return false;
    }
    return true;
  };
  bool found = false;
  for (std::size_t j = 0; j < restarted.size() && !found; ++j) {
    found = withoutNumber(restarted[j]) == withoutNumber(whole[at]) && goesOnFrom(j);
  }
  if (!found) fuzz::fault(name + " of the restart at " + text + " does not go on with the block's lines");
  return 0;
}
