// RunError: the one failure type of the whole utility. Every operation that
// fails raises it with an error number and the place of the failing
// operation; nothing but the driver's top level catches it, and it is ended
// there by the run-time error report ("Error 53  at pgm-ctr: 120 ").
#ifndef TNCSPLIT_TEXTIO_RUN_ERROR_H_
#define TNCSPLIT_TEXTIO_RUN_ERROR_H_

struct RunError {
  int number;  // the error number, e.g. 53 for a missing file
  int place;   // which operation failed, one of the places below
  // Plain words for the words line on standard error where the number alone
  // would mislead (a pipe given as the source is "access denied" by number);
  // null where the number's own words say it.
  const char* words = nullptr;
  // The file concerned where it is none of the job's own (the picture of
  // --plot); null: the place tells which.
  const char* file = nullptr;
};

// Stable place numbers of the operations that can fail. The report shows
// the number; the operator's guide in the README lists them.
enum RunErrorPlace : int {
  kPlaceOpenForInput = 110,
  kPlaceOpenForOutput = 120,
  kPlaceReadLine = 130,
  kPlaceAtEnd = 140,
  kPlaceWriteLine = 150,
  kPlaceCloseFile = 160,
  kPlaceReadPart = 170,  // reading a part file back (the check of part files)
  kPlaceMoveCursor = 210,
  kPlaceStoreNumber = 310,
  kPlaceWholeNumber = 320,
  kPlacePreScan = 410,
  kPlacePartCount = 420,
  kPlaceOutOfMemory = 510,
  kPlaceSerialPort = 610,  // opening, reading or writing the serial port (--serve)
};

#endif  // TNCSPLIT_TEXTIO_RUN_ERROR_H_
