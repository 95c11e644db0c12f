#include "splitter/faces/input_spool.h"

#include <csignal>
#include <vector>

#include "textio/run_error.h"
#include "textio/system/system_console.h"
#include "textio/system/system_files.h"

namespace {

// A name that no earlier file holds: a run killed outright leaves its copy
// behind, and a file of the same name is never touched.
constexpr int kMostNames = 1000;
constexpr std::size_t kBlockBytes = 64 * 1024;

// The file made by this run; the path is set before the flag and is not
// changed while the flag is set, so that a signal handler may read it. It
// stays for the words of an error once the file is gone.
std::string gPath;
volatile std::sig_atomic_t gMade = 0;

// name outlives the report of the error: gPath or a constant.
[[noreturn]] void fail(const char* name, int number, int place) {
  throw RunError{number, place, nullptr, name};
}

void writeAll(sys::File& file, const char* bytes, std::size_t size, void (*check)()) {
  while (size > 0) {
    std::size_t written = 0;
    const int result = sys::writeFile(file, bytes, size, written);
    if (result == sys::kFileInterrupted) {
      check();
      continue;
    }
    if (result != sys::kFileOk) fail(gPath.c_str(), result, kPlaceWriteLine);
    if (written == 0) fail(gPath.c_str(), sys::kFileErrorDiskFull, kPlaceWriteLine);
    bytes += written;
    size -= written;
  }
}

}  // namespace

std::string spoolStandardInput(const std::string& directory, void (*check)()) {
  sys::readyForWriting();
  sys::File spool;
  for (int n = 1; n <= kMostNames && !spool.isOpen(); ++n) {
    gPath = directory + "tncsplit-input-" + std::to_string(n) + ".tmp";
    if (sys::entryExists(gPath)) continue;
    bool created = false;
    const int opened = sys::openForWriting(gPath, spool, created);
    if (opened != sys::kFileOk) fail(gPath.c_str(), opened, kPlaceOpenForOutput);
    if (!created) {  // made by someone else just now
      sys::closeFile(spool);
      continue;
    }
    gMade = 1;
  }
  if (!spool.isOpen()) fail(gPath.c_str(), sys::kFileErrorAccessDenied, kPlaceOpenForOutput);

  // Closed on every way out, so that the file can be removed after.
  struct Closing {
    sys::File& file;
    ~Closing() { sys::closeFile(file); }
  } closing{spool};

  sys::File input;
  input.handle = sys::standardInput().handle;
  std::vector<char> block(kBlockBytes);
  for (;;) {
    check();
    std::size_t got = 0;
    const int result = sys::readFile(input, block.data(), block.size(), got);
    if (result == sys::kFileInterrupted) continue;  // looked at by check() above
    if (result != sys::kFileOk) fail(kStandardInputName, result, kPlaceReadLine);
    if (got == 0) break;
    writeAll(spool, block.data(), got, check);
  }
  check();  // a Ctrl-C that ended a console's read ends the run, not the input
  if (const int closed = sys::closeFile(spool)) fail(gPath.c_str(), closed, kPlaceCloseFile);
  return gPath;
}

void removeInputSpool() {
  if (!gMade) return;
  gMade = 0;
  sys::removeFile(gPath);
}

void removeInputSpoolNow() {
  if (gMade) sys::removeFile(gPath);
}
