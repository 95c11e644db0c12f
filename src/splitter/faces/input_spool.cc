#include "splitter/faces/input_spool.h"

#include <csignal>
#include <vector>

#include "textio/files/file_error.h"
#include "textio/files/file_names.h"
#include "textio/messages.h"
#include "textio/run_error.h"
#include "textio/system/system_console.h"
#include "textio/system/system_files.h"

namespace {

// A name that no earlier file holds: a run killed outright leaves its copy
// behind, and a file of the same name is never touched.
constexpr int kMostNames = 1000;
constexpr std::size_t kBlockBytes = 64 * 1024;

// The file made by this run; the path is set before the flag and is not
// changed while the flag is set, so that a signal handler may read it.
std::string gPath;
volatile std::sig_atomic_t gMade = 0;

// What an error about the copy names: standard input and the directory its
// copy went to, never the copy itself, which is gone by the time the words
// are read. It outlives the report of the error.
std::string gCopyShown;

[[noreturn]] void failCopy(const std::string& directory, int failure, int place) {
  gCopyShown = directory.empty() ? fill(tr("standard input: its copy in the current directory"), {})
                                 : fill(tr("standard input: its copy in %s"), {directory});
  RunError error = fileError(failure, place);
  error.file = gCopyShown.c_str();
  throw error;
}

[[noreturn]] void failInput(int failure) {
  RunError error = fileError(failure, kPlaceReadLine);
  error.file = tr(kStandardInputName);
  throw error;
}

// Creates a new copy file in the directory: 0 with the file open (gPath
// its path), or why it could not be made.
int createCopy(const std::string& directory, sys::File& spool) {
  for (int n = 1; n <= kMostNames; ++n) {
    gPath = directory + "tncsplit-input-" + std::to_string(n) + ".tmp";
    if (gPath.size() > kLongestTypedName) return sys::kFileErrorNameTooLong;
    if (sys::entryExists(gPath)) continue;
    bool created = false;
    const int opened = sys::openForWriting(gPath, spool, created);
    if (opened != sys::kFileOk) return opened;
    if (created) {
      gMade = 1;
      return sys::kFileOk;
    }
    sys::closeFile(spool);  // made by someone else just now
  }
  return sys::kFileErrorAccessDenied;
}

void writeAll(sys::File& file, const std::string& directory, const char* bytes, std::size_t size,
              void (*check)()) {
  while (size > 0) {
    std::size_t written = 0;
    const int result = sys::writeFile(file, bytes, size, written);
    if (result == sys::kFileInterrupted) {
      check();
      continue;
    }
    if (result != sys::kFileOk) failCopy(directory, result, kPlaceWriteLine);
    if (written == 0) failCopy(directory, sys::kFileErrorDiskFull, kPlaceWriteLine);
    bytes += written;
    size -= written;
  }
}

}  // namespace

std::string spoolStandardInput(const std::string& directory, void (*check)()) {
  // Closed, it would read whatever file took its place.
  if (!sys::standardInputOpen()) {
    RunError closed{sys::kFileErrorAccessDenied, kPlaceReadLine, N_("not open (closed when the program started)"),
                    tr(kStandardInputName)};
    throw closed;
  }
  sys::readyForWriting();
  sys::File spool;
  std::string copyDirectory = directory;
  int created = createCopy(copyDirectory, spool);
  // A part directory that takes no copy (one that may not be written to, a
  // write-protected card, a path too long for the copy's name, one that is
  // not there) may still be checked or planned, or its part files are
  // refused in words of their own: the copy goes elsewhere.
  if (created != sys::kFileOk) {
    const std::string temporary = sys::temporaryDirectory();
    if (!temporary.empty()) {
      copyDirectory = temporary;
      created = createCopy(copyDirectory, spool);
    }
  }
  if (created != sys::kFileOk) failCopy(copyDirectory, created, kPlaceOpenForOutput);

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
    if (result != sys::kFileOk) failInput(result);
    if (got == 0) break;
    writeAll(spool, copyDirectory, block.data(), got, check);
  }
  check();  // a Ctrl-C that ended a console's read ends the run, not the input
  if (const int closed = sys::closeFile(spool)) failCopy(copyDirectory, closed, kPlaceCloseFile);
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
