#include "splitter/faces/driver.h"

#include <new>
#include <string>

#include "splitter/job/prescan.h"
#include "splitter/faces/run_report.h"
#include "textio/screen/console.h"
#include "textio/screen/cp866.h"
#include "textio/files/directory_lock.h"
#include "textio/files/line_files.h"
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

  DialogueFace face(console);
  preScanSource(job, face);

  moveCursor(console, 12, kDialogueColumn);
  printText(console, cp866(kCountLabel));
  printNumber(console, job.sourceLineCount + WorkingValue(1));
  printText(console, cp866(kCountUnit));
  endLine(console);

  moveCursor(console, 13, kDialogueColumn);
  printText(console, cp866(kAskLineLimit));
  storeLineLimit(job, readAnswerNumber(console));
}

}  // namespace

void DialogueFace::eachLine(const SplitJob&, std::size_t) { checkTermination(console_); }

void DialogueFace::partFinished(const SplitJob& job) {
  showPartNotice(console_, job.partSuffix);
}

void showPartNotice(Console& console, std::string_view suffix) {
  static const std::string noticeStem = cp866("..Создан файл  TNC_____.");
  moveCursor(console, kNoticeRow, kNoticeColumn);
  std::string notice = noticeStem;
  notice.append(suffix.data(), suffix.size());
  printText(console, notice);
  endLine(console);
}

namespace {

void showCompletion(Console& console) {
  clearScreen(console);
  moveCursor(console, 12, 30);
  printText(console, cp866(kCompletion));
  endLine(console);
  closeAllFiles();
}

}  // namespace

int runJob(Console& console, int wordsFd) {
  SplitJob job;
  DialogueFace face(console);
  RunOutcome outcome;
  DirectoryLock partDirectory;  // given back once every file is closed
  try {
    try {
      clearScreen(console);
      askQuestions(job, console);
      outcome.copyBegun = true;
      copySource(job, face, partDirectory);
      showCompletion(console);
      outcome.cutWarnings = cutWarnings(face.watch, job);
      endRun(console, 0);
    } catch (const RunError& error) {
      outcome.failed = true;
      outcome.error = error;
      outcome.lockedOut = partDirectory.heldByAnotherRun();
      reportRunError(console, error);
    } catch (const std::bad_alloc&) {
      outcome.failed = true;
      outcome.error = RunError{7, kPlaceOutOfMemory};
      reportRunError(console, outcome.error);
    }
  } catch (const RunEnded& ended) {
    outcome.status = ended.status;
    outcome.signalled = !outcome.failed && ended.status >= 128;
  }
  reportAfterRun(job, outcome, wordsFd);
  return outcome.status;
}
