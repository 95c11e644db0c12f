#include "textio/files/line_writer.h"

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "textio/files/file_error.h"
#include "textio/files/file_names.h"
#include "textio/files/file_table.h"
#include "textio/files/line_reader.h"
#include "textio/run_error.h"
#include "textio/system/system_files.h"

namespace {

constexpr char kCR = '\x0d';
constexpr char kLF = '\x0a';

// A line of the usual length is put together on the stack.
constexpr std::size_t kLongestLine = 255;

constexpr int kErrorAlreadyOpen = 55;
constexpr int kErrorDiskFull = 61;
constexpr int kErrorAccessDenied = 75;

// The whole lines an output file written in blocks holds, not yet written.
// A signal handler may write them out (writeHeldLinesNow): `held` grows
// only once a line is in `bytes` whole, and `busy` keeps the handler away
// while the block itself is being written.
struct HeldLines {
  sys::File file;
  bool regular = false;
  std::uint64_t fileEnd = 0;        // where the file ends: where bytes[0] goes
  std::uint64_t wholeLinesEnd = 0;  // where the file's last whole line ends
  volatile std::sig_atomic_t held = 0;
  volatile std::sig_atomic_t busy = 0;
  char bytes[kWriteBlockBytes];
};

// An open output file: the handle; a regular file also knows where its
// last whole line ends, so that a line the disk took only in part can be
// cut off again. Written in blocks, it holds its lines in `block` until
// the block is full or the file is closed.
struct LineWriter {
  sys::File file;
  bool regular = false;
  std::uint64_t wholeLinesEnd = 0;
  std::unique_ptr<HeldLines> block;
};

// The output files by file number; the file table says which are open.
LineWriter writers[kHighestFileNumber + 1];

// The blocks of the output files, by file number, for writeHeldLinesNow.
HeldLines* volatile heldLinesOf[kHighestFileNumber + 1];

LineWriting lineWriting = LineWriting::kEachLine;

// Text plus CR LF of the line being written, kept so that a long run of
// writeLine calls allocates nothing.
std::string lineOut;

LineWriter& writerOf(int fileNumber) {
  expectUse(fileNumber, FileUse::kOutput, kPlaceWriteLine);
  return writers[fileNumber];
}

// A line that did not go out whole: the file is cut back to the end of its
// last whole line, so that it never ends in part of a line, then the
// failure is raised. Should the cut itself fail, the first failure is still
// the one to report.
[[noreturn]] void failWrite(const LineWriter& writer, int errorNumber) {
  if (writer.regular) sys::truncateFile(writer.file, writer.wholeLinesEnd);
  throw fileError(errorNumber, kPlaceWriteLine);
}

// Where the last line end of bytes[0, length) is, plus one; 0 for none.
std::size_t wholeLinesIn(const char* bytes, std::size_t length) {
  while (length > 0 && bytes[length - 1] != kLF) --length;
  return length;
}

// Writes the file's block out. A signal that cuts the write short leaves
// what is still to go in the block, so that the check (when the run may
// end there) can end the run and the way out still writes the rest. A
// failure leaves the file at its last whole line; the lines of the block
// that did not go out are dropped with it.
void writeBlock(LineWriter& writer, bool mayEnd) {
  HeldLines& block = *writer.block;
  for (;;) {
    const std::size_t held = static_cast<std::size_t>(block.held);
    if (held == 0) return;
    block.busy = 1;
    std::size_t done = 0;
    int error = sys::kFileOk;
    while (done < held) {
      std::size_t n = 0;
      error = sys::writeFile(writer.file, block.bytes + done, held - done, n);
      if (error != sys::kFileOk || n == 0) break;
      const std::size_t whole = wholeLinesIn(block.bytes + done, n);
      if (whole > 0) writer.wholeLinesEnd = block.fileEnd + done + whole;
      done += n;
    }
    block.fileEnd += done;
    block.wholeLinesEnd = writer.wholeLinesEnd;
    if (done == held) {
      block.held = 0;
      block.busy = 0;
      return;
    }
    if (error == sys::kFileInterrupted) {
      std::memmove(block.bytes, block.bytes + done, held - done);
      block.held = static_cast<std::sig_atomic_t>(held - done);
      block.busy = 0;
      if (mayEnd) interrupted();
      continue;
    }
    // The disk took the block only in part (full, or the size limit), or
    // the write failed.
    block.held = 0;
    block.fileEnd = writer.wholeLinesEnd;
    block.busy = 0;
    failWrite(writer, error != sys::kFileOk ? error : kErrorDiskFull);
  }
}

// What follows a write of a line that did not take it whole: a signal came
// before any of it went (the check, then the line again), a failure, or the
// disk took only part of it (it is full, or the file reached its size
// limit). Returns once the line is written whole.
void finishLineWrite(const LineWriter& writer, const char* bytes, std::size_t size, int error,
                     std::size_t written) {
  while (error == sys::kFileInterrupted) {
    interrupted();  // nothing of the line was written
    error = sys::writeFile(writer.file, bytes, size, written);
  }
  if (error != sys::kFileOk) failWrite(writer, error);
  if (written != size) failWrite(writer, kErrorDiskFull);
}

// Writes the bytes of one line at once, in one write. Inline: a run written
// line by line makes one such call for every line of the source.
inline void writeNow(LineWriter& writer, const char* bytes, std::size_t size) {
  std::size_t written = 0;
  const int error = sys::writeFile(writer.file, bytes, size, written);
  if (error != sys::kFileOk || written != size) finishLineWrite(writer, bytes, size, error, written);
  writer.wholeLinesEnd += size;
  if (writer.block) {
    // Only ever after the block is out: the file ends with whole lines.
    writer.block->fileEnd = writer.wholeLinesEnd;
    writer.block->wholeLinesEnd = writer.wholeLinesEnd;
  }
}

// Puts the line (text and CR LF) into the file's block, writing the block
// out first when the line would not fit; a line longer than a block goes
// out by itself.
void holdLine(LineWriter& writer, std::string_view text) {
  HeldLines& block = *writer.block;
  const std::size_t size = text.size() + 2;
  if (static_cast<std::size_t>(block.held) + size > kWriteBlockBytes) writeBlock(writer, true);
  if (size > kWriteBlockBytes) {
    lineOut.assign(text.data(), text.size());
    lineOut.append("\r\n", 2);
    return writeNow(writer, lineOut.data(), lineOut.size());
  }
  char* at = block.bytes + block.held;
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = kCR;
  at[text.size() + 1] = kLF;
  block.held = static_cast<std::sig_atomic_t>(block.held + static_cast<std::sig_atomic_t>(size));
}

// The way out of a run: the held lines written as far as the disk takes
// them, the file cut back to its last whole line if it takes them only in
// part; nothing raised, and no signal ends it half-way.
void writeHeldLinesQuietly(LineWriter& writer) {
  if (!writer.block) return;
  try {
    writeBlock(writer, false);
  } catch (const RunError&) {
    // already cut back to its last whole line
  }
}

// Takes the writer off its number; its block goes with it, out of the
// signal handler's reach first.
sys::File takeWriter(int fileNumber) {
  heldLinesOf[fileNumber] = nullptr;
  LineWriter& writer = writers[fileNumber];
  const sys::File file = writer.file;
  writer = LineWriter{};
  return file;
}

}  // namespace

void openForOutput(int fileNumber, std::string_view name) {
  constexpr int place = kPlaceOpenForOutput;
  expectFreeNumber(fileNumber, place);
  const std::string path = resolvedName(name, place);

  // Open without truncating: an existing file is looked at before a byte of
  // it changes. A run that is to end creates or empties no file: the check
  // comes right before the open, the create and the truncate.
  sys::readyForWriting();
  const DirectoryBefore directory = directoryBeforeCreating(path);
  sys::FileGuard guard;
  bool created = false;
  interrupted();
  if (const int error = sys::openForWriting(path, guard.file, created, interrupted)) {
    throw fileError(error, place);
  }
  if (created) noteCreatedFile(path, directory);

  sys::FileFacts facts;
  if (const int error = sys::fileFacts(guard.file, facts)) throw fileError(error, place);
  if (!created) {
    // Read-only by its mode bits or attribute, whoever runs the program
    // (root can write to it, but the operator marked it as not to be
    // changed).
    if (facts.readOnly) throw RunError{kErrorAccessDenied, place};
    // The file being read, under whatever name: emptying it would destroy
    // the source in the middle of the job.
    if (isBeingRead(facts.identity)) throw RunError{kErrorAlreadyOpen, place};
    if (facts.regular) {
      interrupted();
      if (const int error = sys::truncateFile(guard.file, 0)) throw fileError(error, place);
    }
  }
  LineWriter writer;
  writer.regular = facts.regular;
  if (lineWriting == LineWriting::kBlocks) {
    // Default-initialised: the block's bytes are written before they are
    // read, so that each part file does not clear 64 KiB it never reads.
    writer.block = std::unique_ptr<HeldLines>(new HeldLines);
    writer.block->file = guard.file;
    writer.block->regular = writer.regular;
  }
  writer.file = guard.release();
  writers[fileNumber] = std::move(writer);
  heldLinesOf[fileNumber] = writers[fileNumber].block.get();
  setUse(fileNumber, FileUse::kOutput);
}

void setLineWriting(LineWriting writing) { lineWriting = writing; }

void writeLine(int fileNumber, std::string_view text) {
  LineWriter& writer = writerOf(fileNumber);
  if (writer.block) return holdLine(writer, text);
  // A line of the usual length is put together on the stack, a longer one
  // in lineOut.
  char shortLine[kLongestLine + 1 + 2];
  const std::size_t size = text.size() + 2;
  char* bytes = shortLine;
  if (size > sizeof shortLine) {
    lineOut.resize(size);
    bytes = lineOut.data();
  }
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = kCR;
  bytes[text.size() + 1] = kLF;
  writeNow(writer, bytes, size);
}

void writeHeldLinesNow() {
  for (HeldLines* block : heldLinesOf) {
    if (block == nullptr || block->busy || block->held == 0) continue;
    const std::size_t held = static_cast<std::size_t>(block->held);
    std::size_t done = 0;
    while (done < held) {
      std::size_t n = 0;
      const int error = sys::writeFile(block->file, block->bytes + done, held - done, n);
      if (error == sys::kFileInterrupted) continue;
      if (error != sys::kFileOk || n == 0) break;
      done += n;
    }
    if (done < held && block->regular) {
      // Only whole lines stay: back to the last line end that went out.
      std::size_t whole = done;
      while (whole > 0 && block->bytes[whole - 1] != kLF) --whole;
      sys::truncateFile(block->file, whole > 0 ? block->fileEnd + whole : block->wholeLinesEnd);
    }
    block->held = 0;
  }
}

void closeOutput(int fileNumber, int place) {
  LineWriter& writer = writers[fileNumber];
  if (writer.block) {
    try {
      writeBlock(writer, false);
    } catch (const RunError&) {
      sys::File file = takeWriter(fileNumber);
      sys::closeFile(file);
      throw;
    }
  }
  sys::File file = takeWriter(fileNumber);
  if (const int error = sys::closeFile(file)) throw fileError(error, place);
}

void closeOutputQuietly(int fileNumber) {
  writeHeldLinesQuietly(writers[fileNumber]);
  sys::File file = takeWriter(fileNumber);
  sys::closeFile(file);
}
