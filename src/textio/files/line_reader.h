// The line reader: an input file read in blocks and delivered line by
// line. CR ends a line (the LFs right after it go with it), a lone LF does
// not, 1Ah ends the data, and a line holds at most 255 bytes; in a source
// without any CR an LF ends a line. Bytes pass through unchanged: lines
// are code page 866. Every failure is raised as RunError with the error
// numbers of the operator's guide.
#ifndef TNCSPLIT_TEXTIO_FILES_LINE_READER_H_
#define TNCSPLIT_TEXTIO_FILES_LINE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "textio/system/system_files.h"

// An input file is read into its buffer in blocks of this many bytes. The
// block size never shows in the lines; it is here so that tests can put line
// ends and long lines across the edge of a block.
constexpr std::size_t kReadBlockBytes = 64 * 1024;

// Opens the existing regular file of that name for reading (file number
// must be free); a directory, FIFO, device or socket is refused (75). The
// name is one the operator typed: at most kLongestTypedName characters (a
// longer one is refused, 64), matched to the file system as the name rule
// says (textio/files/file_names.h).
void openForInput(int fileNumber, std::string_view name);

// The next line of an input file, without its line end; RunError 62 at the
// end of data.
std::string readLine(int fileNumber);
// The same into a caller's buffer, so a long copy loop allocates nothing.
void readLine(int fileNumber, std::string& line);
// The same as a view into the file's own buffer, valid until the next read
// from that file or its close; nothing is copied for the usual line.
std::string_view readLineView(int fileNumber);

// What ended the line readLineView, readLine or skipLines delivered last:
// the line-end byte (ended; false where the end of data ended the line),
// which is LF in a file of LF lines, else CR with the LFs that went with
// it. A copy of a part file that was changed on its way shows here.
struct LineEnding {
  bool ended = false;
  bool byLineFeed = false;
  std::size_t lineFeeds = 0;
};
LineEnding lastLineEnding(int fileNumber);

// Passes over up to `most` lines without building them and returns how
// many: what a loop of readLine until atEnd would deliver, with the same
// RunError 15 for a line over 255 bytes; fewer than `most` at the end of
// data. The count of a whole source goes block by block this way.
std::size_t skipLines(int fileNumber, std::size_t most);

// True when the next byte of the input file is the end of data.
bool atEnd(int fileNumber);

// For the writer and for closing: whether a file is open for reading
// under any number and any name, and the close of an input file (RunError
// at `place` for a failed close; quietly: nothing raised).
bool isBeingRead(const sys::FileIdentity& identity);
void closeInput(int fileNumber, int place);
void closeInputQuietly(int fileNumber);

#endif  // TNCSPLIT_TEXTIO_FILES_LINE_READER_H_
