#include "splitter/faces/run_report.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "test_support.h"
#include "textio/run_error.h"

namespace {

// A job in the middle of its copy: part 3 open, a line just read.
SplitJob copyingJob() {
  SplitJob job;
  job.sourceName = "prog.h";
  job.partNumber = 3;
  job.partSuffix = "3--";
  job.currentLine = "57 L X+1E39 R F1000";
  return job;
}

struct WordsCase {
  RunError error;
  bool copying;  // else the job has just begun: nothing read, part 1
  const char* line;
};

TEST(ErrorWords, EveryErrorNumberIsToldWithItsFile) {
  const WordsCase cases[] = {
      {{53, kPlaceOpenForInput}, false, "tncsplit: prog.h: no such file (error 53)\n"},
      {{76, kPlaceOpenForInput}, false, "tncsplit: prog.h: no such directory (error 76)\n"},
      {{75, kPlaceOpenForInput}, false, "tncsplit: prog.h: access denied (error 75)\n"},
      {{64, kPlaceOpenForInput}, false, "tncsplit: empty file name (error 64)\n"},
      {{67, kPlaceOpenForInput}, false, "tncsplit: prog.h: too many open files (error 67)\n"},
      {{15, kPlaceReadLine}, false,
       "tncsplit: prog.h: line longer than 255 characters (error 15)\n"},
      {{72, kPlaceReadLine}, true, "tncsplit: prog.h: media or device fault (error 72)\n"},
      {{62, kPlaceReadLine}, true,
       "tncsplit: prog.h: ends before its last two lines; a program has three lines or "
       "more (error 62)\n"},
      {{51, kPlaceAtEnd}, false, "tncsplit: prog.h: file system failure (error 51)\n"},
      {{6, kPlacePreScan}, false, "tncsplit: prog.h: more than 16777216 lines (error 6)\n"},
      {{6, kPlaceStoreNumber}, false, "tncsplit: line limit too large (error 6)\n"},
      {{6, kPlaceStoreNumber}, true, "tncsplit: prog.h: number too large (error 6)\n"},
      {{58, kPlacePartCount}, false,
       "tncsplit: more than 999 part files needed; give a larger line limit (error 58)\n"},
      {{75, kPlaceOpenForOutput}, true, "tncsplit: TNC_____.3--: access denied (error 75)\n"},
      {{55, kPlaceOpenForOutput}, false,
       "tncsplit: TNC_____.1--: is the source itself; it is not overwritten (error 55)\n"},
      {{70, kPlaceOpenForOutput}, true, "tncsplit: TNC_____.3--: write-protected (error 70)\n"},
      {{61, kPlaceWriteLine}, true, "tncsplit: TNC_____.3--: disk full (error 61)\n"},
      {{54, kPlaceWriteLine}, true,
       "tncsplit: TNC_____.3--: file used in the wrong direction (error 54)\n"},
      {{51, kPlaceCloseFile}, true, "tncsplit: TNC_____.3--: file system failure (error 51)\n"},
      {{5, kPlaceMoveCursor}, false, "tncsplit: screen position outside 25x80 (error 5)\n"},
      {{7, kPlaceOutOfMemory}, true, "tncsplit: out of memory (error 7)\n"},
      {{99, kPlaceReadLine}, true, "tncsplit: prog.h: run-time error (error 99)\n"},
      {{75, kPlaceOpenForInput, "not a regular file"}, false,
       "tncsplit: prog.h: not a regular file (error 75)\n"},
  };
  for (const WordsCase& c : cases) {
    SplitJob job = c.copying ? copyingJob() : SplitJob{};
    job.sourceName = c.error.number == 64 ? "" : "prog.h";
    EXPECT_EQ(errorLine(c.error, job), c.line)
        << "error " << c.error.number << " at " << c.error.place;
  }
}

// No control byte of a name reaches the terminal raw: such a name is
// quoted as a shell reads it back; every other name stays as it is.
TEST(ErrorWords, NamesWithControlBytesAreShownQuoted) {
  struct Case {
    std::string text;
    std::string shown;
    std::string quoted;
  };
  const Case cases[] = {
      {"PROG.H", "PROG.H", "'PROG.H'"},
      {"a b's.h", "a b's.h", "'a b's.h'"},
      {"\x8f\xe0\xae\xa3.H", "\x8f\xe0\xae\xa3.H", "'\x8f\xe0\xae\xa3.H'"},
      {"evil\x1b[2J\nname.h", "'evil'$'\\033''[2J'$'\\n''name.h'", "'evil'$'\\033''[2J'$'\\n''name.h'"},
      {"\x1b[2J30", "$'\\033''[2J30'", "$'\\033''[2J30'"},
      {"it's\t\r\x7f\x07", "'it'\\''s'$'\\t\\r\\177\\a'", "'it'\\''s'$'\\t\\r\\177\\a'"},
      {std::string("a\0b", 3), "'a'$'\\000''b'", "'a'$'\\000''b'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shownName(c.text), c.shown) << c.text;
    EXPECT_EQ(quotedText(c.text), c.quoted) << c.text;
  }
  SplitJob job;
  job.sourceName = "evil\x1b[2J\nname.h";
  EXPECT_EQ(errorLine(RunError{53, kPlaceOpenForInput}, job),
            "tncsplit: 'evil'$'\\033''[2J'$'\\n''name.h': no such file (error 53)\n");
}

TEST(ErrorWords, PartFilesInAnotherDirectoryAreNamedWithIt) {
  SplitJob job = copyingJob();
  job.partDirectory = "out/";
  EXPECT_EQ(fileConcerned(RunError{61, kPlaceWriteLine}, job), "out/TNC_____.3--");
  EXPECT_EQ(fileConcerned(RunError{53, kPlaceOpenForInput}, job), "prog.h");
}

}  // namespace
