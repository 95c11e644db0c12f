#include "textio/files/line_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "textio/files/file_error.h"
#include "textio/files/file_names.h"
#include "textio/files/file_table.h"
#include "textio/run_error.h"

namespace {

constexpr std::size_t kLongestLine = 255;

constexpr char kCR = '\x0d';
constexpr char kLF = '\x0a';
constexpr char kCtrlZ = '\x1a';

constexpr int kErrorLineTooLong = 15;
constexpr int kErrorPastEnd = 62;

// An open input file. The buffer holds the bytes from `next` up to `valid`
// that have not been delivered yet; once the end of data has been met
// (the physical end of the file or its first 1Ah byte), nothing more is
// read from the handle.
struct LineReader {
  sys::File file;
  // The block, then the room a line that does not lie whole in the block is
  // put together in: readLineView hands out views into either.
  std::unique_ptr<char[]> buffer;
  std::size_t next = 0;
  std::size_t valid = 0;
  bool dataEnded = false;
  // The byte that ends a line: CR, or LF in a source whose data holds no
  // CR at all (a file written on Unix). Decided when the file is opened.
  char lineEnd = '\x0d';
  std::uint64_t firstBlockBytes = 0;  // what the first read took
  std::string assembled;  // a line put together outside the block
  // What ended the last line delivered: its line-end byte (false: the end
  // of data), and the LFs that went with a line-ending CR.
  bool lastEnded = false;
  std::size_t lastLineFeeds = 0;
  sys::FileIdentity identity;  // which file this is, for the guard in openForOutput
};

// The input files by file number; the file table says which are open.
LineReader readers[kHighestFileNumber + 1];

LineReader& readerOf(int fileNumber, int place) {
  expectUse(fileNumber, FileUse::kInput, place);
  return readers[fileNumber];
}

// Reads the next block when the buffer has been used up. False when there
// is no more data: the file has ended or its first 1Ah has been reached.
bool refill(LineReader& reader, int place) {
  if (reader.dataEnded) return false;
  std::size_t got = 0;
  int error;
  while ((error = sys::readFile(reader.file, reader.buffer.get(), kReadBlockBytes, got)) == sys::kFileInterrupted) {
    interrupted();
  }
  if (error != sys::kFileOk) throw fileError(error, place);
  reader.next = 0;
  reader.valid = got;
  if (got == 0) {
    reader.dataEnded = true;
    return false;
  }
  if (const void* ctrlZ = std::memchr(reader.buffer.get(), kCtrlZ, reader.valid)) {
    reader.valid = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - reader.buffer.get());
    reader.dataEnded = true;
  }
  // Data taken for LF lines holds no CR; under the CR rules its first line
  // would have run past 255 bytes (lineEndOf).
  if (reader.lineEnd == kLF && std::memchr(reader.buffer.get(), kCR, reader.valid) != nullptr) {
    throw RunError{kErrorLineTooLong, kPlaceReadLine};
  }
  return reader.valid > 0;
}

inline bool moreData(LineReader& reader, int place) {
  return reader.next < reader.valid || refill(reader, place);
}

// After a line-ending CR: every LF that follows is dropped. An LF that
// ends a line is the line end alone.
void dropLineFeeds(LineReader& reader) {
  if (reader.lineEnd != kCR) return;
  while (moreData(reader, kPlaceReadLine) && reader.buffer[reader.next] == kLF) {
    ++reader.next;
    ++reader.lastLineFeeds;
  }
}

// The line holds 255 bytes. Only its own line end or the end of data may
// follow; any further data byte would be cut off into a line of its own, so
// the source is refused instead. A CR right after an LF would be a data byte
// of the line, so it is no line end here either.
void endFullLine(LineReader& reader, const std::string& line) {
  if (!moreData(reader, kPlaceReadLine)) return;
  const char next = reader.buffer[reader.next];
  if (next == reader.lineEnd && (next == kLF || line.back() != kLF)) {
    ++reader.next;
    reader.lastEnded = true;
    dropLineFeeds(reader);
    return;
  }
  throw RunError{kErrorLineTooLong, kPlaceReadLine};
}

// The first `byte` among the `span` bytes from `start`, or nullptr.
inline const char* findByte(const char* start, std::size_t span, char byte) {
  return static_cast<const char*>(std::memchr(start, byte, span));
}

// Where the room for a line put together outside the block starts.
constexpr std::size_t kAssembledLineAt = kReadBlockBytes;
constexpr std::size_t kReaderBufferBytes = kAssembledLineAt + kLongestLine;

// The line that does not lie whole in the block (it runs over the block's
// edge, or holds an LF CR), put together byte by byte.
void assembleLine(LineReader& reader, std::string& line) {
  const char lineEnd = reader.lineEnd;
  line.clear();
  reader.lastEnded = false;
  reader.lastLineFeeds = 0;
  while (moreData(reader, kPlaceReadLine)) {
    const char* start = reader.buffer.get() + reader.next;
    const std::size_t span = std::min(reader.valid - reader.next, kLongestLine - line.size());
    const char* end = findByte(start, span, lineEnd);
    if (end == nullptr) {
      line.append(start, span);
      reader.next += span;
      if (line.size() == kLongestLine) return endFullLine(reader, line);
      continue;
    }
    line.append(start, static_cast<std::size_t>(end - start));
    reader.next += static_cast<std::size_t>(end - start) + 1;
    if (lineEnd == kLF || line.empty() || line.back() != kLF) {
      reader.lastEnded = true;
      dropLineFeeds(reader);
      return;
    }
    // LF CR inside a line: the CR is data.
    line.push_back(kCR);
    if (line.size() == kLongestLine) return endFullLine(reader, line);
  }
  // The end of data ends the last line, which needs no line end.
}

// The usual line: whole in the block, its line end no data byte; a view of
// it where it lies. Any other line is put together in the room after the
// block.
std::string_view readLineFrom(LineReader& reader) {
  if (!moreData(reader, kPlaceReadLine)) throw RunError{kErrorPastEnd, kPlaceReadLine};
  const char lineEnd = reader.lineEnd;
  const char* const data = reader.buffer.get();
  const char* start = data + reader.next;
  const char* end = findByte(start, std::min(reader.valid - reader.next, kLongestLine), lineEnd);
  if (end != nullptr && (lineEnd == kLF || end == start || end[-1] != kLF)) {
    const std::size_t after = static_cast<std::size_t>(end - data) + 1;
    std::size_t next = after;
    if (lineEnd == kCR) {
      while (next < reader.valid && data[next] == kLF) ++next;
    }
    reader.next = next;
    reader.lastEnded = true;
    reader.lastLineFeeds = next - after;
    // More LFs may follow in the next block, and reading it overwrites
    // this one: the line is moved to the room first.
    if (next == reader.valid && !reader.dataEnded && lineEnd == kCR) {
      const std::size_t length = static_cast<std::size_t>(end - start);
      char* const room = reader.buffer.get() + kAssembledLineAt;
      std::memcpy(room, start, length);
      dropLineFeeds(reader);
      return std::string_view(room, length);
    }
    return std::string_view(start, static_cast<std::size_t>(end - start));
  }
  std::string& line = reader.assembled;
  assembleLine(reader, line);
  char* const room = reader.buffer.get() + kAssembledLineAt;
  std::memcpy(room, line.data(), line.size());
  return std::string_view(room, line.size());
}

// The count passes over a source 128 bytes at a time where nothing there
// needs a closer look: every line end byte in them ends a line, and each
// 128 bytes hold one, so that no line is longer than 255 bytes. In a
// source with CRs a CR right after a data LF would be data: the 128 bytes
// are taken at once only when each LF in them, and the byte after them,
// comes right after a CR (it goes with that CR's line end), and the first
// of them, where a line starts, is no LF. A plain loop of fixed length,
// which the compiler makes into vector instructions where there are some.
constexpr std::size_t kCountedChunk = 128;

// The line ends in the chunk at `bytes` (its byte after it may be read),
// or 0 when it needs a closer look.
inline unsigned lineEndsInChunk(const char* bytes, char lineEnd, bool startsALine) {
  unsigned char ends = 0, lineFeeds = 0, lineFeedsAfterCR = 0;
  for (std::size_t k = 0; k < kCountedChunk; ++k) {
    ends += bytes[k] == lineEnd;
    lineFeeds += bytes[k + 1] == kLF;
    lineFeedsAfterCR += (bytes[k] == kCR) & (bytes[k + 1] == kLF);
  }
  if (lineEnd == kCR && (lineFeeds != lineFeedsAfterCR || (startsALine && bytes[0] == kLF))) return 0;
  return ends;
}

// Passes over up to `most` lines exactly as readLineFrom would deliver
// them: whole chunks while they need no closer look, else line by line.
std::size_t skipLinesFrom(LineReader& reader, std::size_t most) {
  const char lineEnd = reader.lineEnd;
  const char* const data = reader.buffer.get();
  std::size_t lines = 0;
  while (lines < most && moreData(reader, kPlaceReadLine)) {
    std::size_t at = reader.next;
    std::size_t counted = 0;
    while (at + kCountedChunk < reader.valid && most - lines - counted >= kCountedChunk) {
      const unsigned ends = lineEndsInChunk(data + at, lineEnd, at == reader.next);
      if (ends == 0) break;
      counted += ends;
      at += kCountedChunk;
    }
    if (counted == 0) {
      readLineFrom(reader);
      ++lines;
      continue;
    }
    // The next line starts after the last line end counted, and the LFs
    // that go with it.
    while (data[at - 1] != lineEnd) --at;
    reader.next = at;
    dropLineFeeds(reader);
    lines += counted;
  }
  return lines;
}

// A source whose data (everything before its first 1Ah) holds no CR at all
// has its lines ended by LF. The first block decides, once it holds more
// than a line's 255 bytes: without a CR there, the first line under the CR
// rules would be too long, so that a CR further on can only refuse the
// file, which refill does when it meets one (error 15, as the first line
// would have been). The rest of the file is never searched first. Only
// when the first read took less is the data looked at ahead, by positioned
// reads, so that the reading itself still starts at the first block. Only
// a regular file is looked at ahead; anything else (a pipe, a device that
// never ends) keeps the CR rules.
char lineEndOf(const LineReader& reader, bool regularFile, int place) {
  if (std::memchr(reader.buffer.get(), kCR, reader.valid) != nullptr) return kCR;
  if (reader.dataEnded) return kLF;
  if (!regularFile) return kCR;
  std::uint64_t offset = reader.firstBlockBytes;
  const std::unique_ptr<char[]> block = std::make_unique<char[]>(kReadBlockBytes);
  while (offset <= kLongestLine) {
    std::size_t got = 0;
    if (const int error = sys::readFileAt(reader.file, offset, block.get(), kReadBlockBytes, got)) {
      throw fileError(error, place);
    }
    if (got == 0) return kLF;
    std::size_t data = got;
    const void* ctrlZ = std::memchr(block.get(), kCtrlZ, data);
    if (ctrlZ != nullptr) data = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - block.get());
    if (std::memchr(block.get(), kCR, data) != nullptr) return kCR;
    if (ctrlZ != nullptr) return kLF;
    offset += got;
  }
  return kLF;
}

}  // namespace

void openForInput(int fileNumber, std::string_view name) {
  constexpr int place = kPlaceOpenForInput;
  expectFreeNumber(fileNumber, place);
  // The source's name is the one the operator typed: a longer one than the
  // name rule takes is refused, never cut to another file's name.
  if (name.size() > kLongestTypedName) throw fileError(sys::kFileErrorNameTooLong, place);
  const std::string path = resolvedName(name, place);
  sys::FileGuard guard;
  if (const int error = sys::openForReading(path, guard.file)) throw fileError(error, place);
  sys::FileFacts facts;
  if (const int error = sys::fileFacts(guard.file, facts)) throw fileError(error, place);
  // Only a regular file (or a link to one) is a source: the job reads it
  // twice, and a directory, FIFO, device or socket does not give the same
  // lines again (a FIFO or a console could also hold the run for ever).
  // Looked at before the first read.
  if (!facts.regular) throw fileError(sys::kFileErrorNotRegular, place);

  LineReader reader;
  reader.file = guard.file;
  reader.buffer = std::make_unique<char[]>(kReaderBufferBytes);
  reader.identity = facts.identity;
  refill(reader, place);
  reader.firstBlockBytes = reader.valid;  // all of it, unless the data ended there
  reader.lineEnd = lineEndOf(reader, facts.regular, place);
  guard.release();
  readers[fileNumber] = std::move(reader);
  setUse(fileNumber, FileUse::kInput);
}

void readLine(int fileNumber, std::string& line) {
  line.assign(readLineView(fileNumber));
}

std::string_view readLineView(int fileNumber) {
  return readLineFrom(readerOf(fileNumber, kPlaceReadLine));
}

std::size_t skipLines(int fileNumber, std::size_t most) {
  return skipLinesFrom(readerOf(fileNumber, kPlaceReadLine), most);
}

std::string readLine(int fileNumber) {
  std::string line;
  readLine(fileNumber, line);
  return line;
}

LineEnding lastLineEnding(int fileNumber) {
  const LineReader& reader = readerOf(fileNumber, kPlaceReadLine);
  LineEnding ending;
  ending.ended = reader.lastEnded;
  ending.byLineFeed = reader.lineEnd == kLF;
  ending.lineFeeds = reader.lastLineFeeds;
  return ending;
}

bool atEnd(int fileNumber) {
  LineReader& reader = readerOf(fileNumber, kPlaceAtEnd);
  return !moreData(reader, kPlaceAtEnd);
}


bool isBeingRead(const sys::FileIdentity& identity) {
  for (int fileNumber = 1; fileNumber <= kHighestFileNumber; ++fileNumber) {
    if (readers[fileNumber].file.isOpen() && readers[fileNumber].identity == identity) return true;
  }
  return false;
}

void closeInput(int fileNumber, int place) {
  LineReader& reader = readers[fileNumber];
  sys::File file = reader.file;
  reader = LineReader{};
  if (const int error = sys::closeFile(file)) throw fileError(error, place);
}

void closeInputQuietly(int fileNumber) {
  LineReader& reader = readers[fileNumber];
  sys::File file = reader.file;
  reader = LineReader{};
  sys::closeFile(file);
}
