// The copy of standard input (input_spool) on arbitrary bytes, given as
// standard input through a pipe or a file, in a scratch directory of its
// own: the copy holds exactly the bytes, under a name that no entry had,
// beside an earlier copy that it leaves alone; once removed, nothing of
// it is left. The fuzzer's timer (SIGALRM) cuts the reads of the pipe
// short now and then: that is no signal to end the run.
//
// Input: byte 0 how standard input is given (bit 0: a pipe, else a file)
// and whether an earlier copy lies there (bit 1); the rest are the bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "splitter/faces/input_spool.h"
#include "textio/run_error.h"
#include "textio/system/system_console.h"

namespace {

// The run's look at its end: a signal that asked for it would be a fault
// here, where nothing asks.
void noEndAsked() {
  if (sys::endRequested != 0 || sys::breakRequested != 0) fuzz::fault("a signal was taken for the end of the run");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterScratchDirectory("tncsplit-fuzz-spool");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 60000) return 0;
  fuzz::emptyDirectory();
  const bool throughPipe = data[0] & 1;
  const bool earlier = data[0] & 2;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::filesystem::create_directory("parts");
  if (earlier) fuzz::writeFile("parts/tncsplit-input-1.tmp", "left\r\n");

  // Standard input for the copy, put back after.
  const int kept = dup(STDIN_FILENO);
  int given = -1;
  if (throughPipe) {
    int ends[2];
    if (pipe(ends) != 0) fuzz::fault("no pipe");
    // A pipe holds 64 KiB: the bytes go in whole before the copy reads.
    if (write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fuzz::fault("pipe write");
    close(ends[1]);
    given = ends[0];
  } else {
    fuzz::writeFile("input", bytes);
    given = open("input", O_RDONLY);
  }
  if (kept < 0 || given < 0 || dup2(given, STDIN_FILENO) < 0) fuzz::fault("no standard input to give");
  close(given);

  std::string path;
  try {
    path = spoolStandardInput("parts/", noEndAsked);
  } catch (const RunError& error) {
    fuzz::fault("the copy failed with error " + std::to_string(error.number));
  }
  dup2(kept, STDIN_FILENO);
  close(kept);

  const std::string expected = earlier ? "parts/tncsplit-input-2.tmp" : "parts/tncsplit-input-1.tmp";
  if (path != expected) fuzz::fault("the copy is " + path + ", not " + expected);
  if (fuzz::readFile(path) != bytes) fuzz::fault("the copy differs from the input");
  if (earlier && fuzz::readFile("parts/tncsplit-input-1.tmp") != "left\r\n") fuzz::fault("an earlier copy changed");
  removeInputSpool();
  if (std::filesystem::exists(path)) fuzz::fault("the copy is left after its removal");
  if (earlier != std::filesystem::exists("parts/tncsplit-input-1.tmp")) fuzz::fault("the earlier copy went");
  return 0;
}
