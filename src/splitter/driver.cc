#include "splitter/driver.h"

#include <new>
#include <string>

#include "splitter/axis_words.h"
#include "splitter/part_count.h"
#include "splitter/part_files.h"
#include "splitter/prescan.h"
#include "splitter/program_number.h"
#include "splitter/renumber.h"
#include "textio/console.h"
#include "textio/cp866.h"
#include "textio/line_files.h"
#include "textio/number_text.h"
#include "textio/run_error.h"

namespace {

// The dialogue's texts, each shown from column 5 of its row. The maker's
// line is 52 characters with 15 leading blanks.
const char kBannerTitle[] =
    "            Строчный Делитель Файлов в коде ISO (TEXT)";
const char kBannerMaker[] =
    "               Ver.1.0   от 23.06.1997   Участок ЧПУ";
const char kBannerControl[] =
    "                 версия для Heidenhain TNC-151W";
const char kAskSourceName[] = "              Введи Имя файла (*.*) >  ";
const char kCountLabel[] = "              В файле ";
const char kCountUnit[] = " строк";
const char kAskLineLimit[] =
    "            Введи MAX кол-во строк в одном файле   ";
const char kCompletion[] = "  Гуляй...       !!!";

constexpr int kDialogueColumn = 5;

// The most part files a run may make: three suffix characters name 999.
constexpr long kMostPartFiles = 999;

void showBannerRow(Console& console, int row, const char* utf8) {
  moveCursor(console, row, kDialogueColumn);
  printText(console, cp866(utf8));
  endLine(console);
}

void askQuestions(SplitJob& job, Console& console) {
  showBannerRow(console, 6, kBannerTitle);
  showBannerRow(console, 7, kBannerMaker);
  showBannerRow(console, 8, kBannerControl);

  moveCursor(console, 10, kDialogueColumn);
  printText(console, cp866(kAskSourceName));
  job.sourceName = readAnswerText(console);

  preScanSource(job, console);

  moveCursor(console, 12, kDialogueColumn);
  printText(console, cp866(kCountLabel));
  printNumber(console, job.sourceLineCount + WorkingValue(1));
  printText(console, cp866(kCountUnit));
  endLine(console);

  moveCursor(console, 13, kDialogueColumn);
  printText(console, cp866(kAskLineLimit));
  job.lineLimit = storeNumber(readAnswerNumber(console));
  job.lineLimit = storeNumber(floorNumber(job.lineLimit) - 5);

  // Part 1000 would take the name of part 100 again and overwrite it: refuse
  // such a run before any part file is created or emptied.
  if (countPartFiles(job.sourceLineCount, job.lineLimit, kMostPartFiles + 1) >
      kMostPartFiles) {
    throw RunError{58, kPlacePartCount};
  }
}

void copySource(SplitJob& job, Console& console) {
  openForInput(kSourceFile, job.sourceName);
  openForOutput(kPartFile, partFileName(job.partSuffix));
  for (;;) {
    checkTermination(console);
    readLine(kSourceFile, job.currentLine);
    captureProgramNumber(job, job.currentLine);
    captureAxisWords(job, job.currentLine);
    renumberLine(job.currentLine, job.lineNumber, job.outputLine);
    writeLine(kPartFile, job.outputLine);
    job.copiedCount = storeNumber(job.copiedCount + WorkingValue(1));
    // The source's last two lines are never copied: the final block takes
    // their place, in the part that holds the last copied line.
    if (WorkingValue(job.sourceLineCount) - 2 == job.copiedCount) {
      writeFinalBlock(job);
      break;
    }
    job.lineNumber = storeNumber(job.lineNumber + WorkingValue(1));
    if (job.lineLimit < job.lineNumber) startNextPart(job, console);
  }
}

void showCompletion(Console& console) {
  clearScreen(console);
  moveCursor(console, 12, 30);
  printText(console, cp866(kCompletion));
  endLine(console);
  closeAllFiles();
}

}  // namespace

int runJob(Console& console) {
  SplitJob job;
  try {
    try {
      clearScreen(console);
      askQuestions(job, console);
      copySource(job, console);
      showCompletion(console);
      endRun(console, 0);
    } catch (const RunError& error) {
      reportRunError(console, error);
    } catch (const std::bad_alloc&) {
      reportRunError(console, RunError{7, kPlaceOutOfMemory});
    }
  } catch (const RunEnded& ended) {
    return ended.status;
  }
  return 0;
}
