// The dialogue: the 25x80 screens the operator answers (banner, the two
// questions, the line count, the part notice, the completion screen) and
// runJob, its whole run from the first screen to the exit status.
#ifndef TNCSPLIT_SPLITTER_FACES_DRIVER_H_
#define TNCSPLIT_SPLITTER_FACES_DRIVER_H_

#include <string_view>

#include "splitter/dialect/cut_safety.h"
#include "splitter/job/job_steps.h"

class Console;

// Where the part notice stands on the screen.
constexpr int kNoticeRow = 14;
constexpr int kNoticeColumn = 23;

// The dialogue's face: the termination signals checked at every line, the
// part notice on row 14; a pending Ctrl-Break acts at the notice.
class DialogueFace : public JobFace {
 public:
  explicit DialogueFace(Console& console) : console_(console) {}
  void eachLine(const SplitJob& job, std::size_t lines) override;
  void partFinished(const SplitJob& job) override;
  // Every copied line and every cut, for the warnings after the run.
  CutWatch watch;
  void lineCopied(const SplitJob& job, std::string_view line) override {
    watchBlock(watch, readBlock(line, job.currentScan));
  }
  void lineLeftOut(const SplitJob&, std::string_view line) override { watchLeftOut(watch, line); }
  void partStarted(const SplitJob&) override { watchCut(watch); }

 private:
  Console& console_;
};

// The part notice "..Создан файл  TNC_____." + suffix on row 14 from
// column 23; every notice is 27 characters, so each covers the one before.
void showPartNotice(Console& console, std::string_view suffix);

// The dialogue's whole run; returns the exit status: 0 after a normal end
// or a break, the error number after a run-time error report, 128 + signal
// after SIGTERM or SIGHUP. Once the terminal is given back, a run-time
// error is told in words and part files left from an earlier run are named,
// each as one line on wordsFd (-1: nowhere).
int runJob(Console& console, int wordsFd = 2);

#endif  // TNCSPLIT_SPLITTER_FACES_DRIVER_H_
