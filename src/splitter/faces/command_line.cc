#include "splitter/faces/command_line.h"

#include <errno.h>
#include <getopt.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "splitter/dialect/cut_safety.h"
#include "splitter/faces/input_spool.h"
#include "splitter/job/job_steps.h"
#include "splitter/tools/part_check.h"
#include "splitter/tools/restart.h"
#include "splitter/tools/split_plan.h"
#include "splitter/faces/run_report.h"
#include "splitter/job/part_files.h"
#include "splitter/tools/plot_recorder.h"
#include "splitter/job/prescan.h"
#include "splitter/faces/progress_line.h"
#include "textio/screen/console.h"
#include "textio/files/directory_lock.h"
#include "textio/files/line_files.h"
#include "textio/numbers/number_text.h"
#include "textio/run_error.h"
#include "textio/system/system_console.h"
#include "textio/system/system_files.h"

#ifndef TNCSPLIT_VERSION
#error "TNCSPLIT_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace {

constexpr char kUsage[] =
    "Usage: tncsplit [OPTION]... -l LINES SOURCE\n"
    "  or:  tncsplit --check SOURCE [-C DIR] [-l LINES]\n"
    "  or:  tncsplit\n"
    "Cut the numbered NC program SOURCE into part files TNC_____.1--,\n"
    "TNC_____.2--, ... of at most LINES lines each, every one a whole program\n"
    "for the control. Without arguments, ask for SOURCE and LINES on the\n"
    "25x80 dialogue instead. With no SOURCE, or when SOURCE is -, read\n"
    "standard input (kept in a file beside the part files while the run lasts).\n"
    "\n"
    "  -l, --lines=LINES      the most lines one part file may hold (10 or more)\n"
    "  -C, --directory=DIR    write the part files in DIR, not the current directory\n"
    "  -v, --verbose          print a line for every part file made\n"
    "  -n, --dry-run          print the plan, a line for every part file, and\n"
    "                           write nothing\n"
    "      --restart-at=BLOCK write the part files that go on from BLOCK: PART:N\n"
    "                           (block N of part file PART) or a source block number\n"
    "      --check=SOURCE     check the part files in DIR against SOURCE\n"
    "      --plot=FILE.svg    also draw the tool path, the parts and their cuts as\n"
    "                           an SVG picture in FILE.svg\n"
    "      --safe-cuts        cut only where the program stays whole, never past LINES\n"
    "      --help             display this help and exit\n"
    "      --version          output version information and exit\n"
    "\n"
    "Exit status: 0 when done, 2 for a usage error, 130 after Ctrl-C,\n"
    "128+N after signal N, 1 when standard output failed, else the run-time\n"
    "error number (see tncsplit(1)); --check: 0 when all is right, 1 when it\n"
    "found a problem.\n"
    "\n"
    "Examples:\n"
    "  tncsplit -n -l 2000 PROG.H                 the plan: where each cut falls\n"
    "  tncsplit -l 2000 --restart-at 3:17 PROG.H  go on from block 17 of TNC_____.3--\n"
    "  tncsplit --check PROG.H -C /media/card     are the part files there whole?\n";

constexpr char kVersionText[] =
    "tncsplit " TNCSPLIT_VERSION "\n"
    "Copyright (C) 2026 tncsplit developers\n"
    "License MIT: <https://spdx.org/licenses/MIT.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The exit status when standard output could not take what was written.
constexpr int kOutputFailedStatus = 1;

constexpr std::size_t kMostLinesDigits = 18;

// The fewest lines a part file can hold: a continuation part has its
// 6-line opening block, one copied line and its 3-line closing block.
// With fewer, a part would hold more lines than LINES.
constexpr int kFewestLines = 10;

enum LongOnly : int {
  kHelpOption = 256,
  kVersionOption,
  kPlotOption,
  kCheckOption,
  kRestartOption,
  kSafeCutsOption,
};

const option kLongOptions[] = {
    {"lines", required_argument, nullptr, 'l'},
    {"directory", required_argument, nullptr, 'C'},
    {"verbose", no_argument, nullptr, 'v'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"check", required_argument, nullptr, kCheckOption},
    {"restart-at", required_argument, nullptr, kRestartOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {"plot", required_argument, nullptr, kPlotOption},
    {"safe-cuts", no_argument, nullptr, kSafeCutsOption},
    {nullptr, 0, nullptr, 0},
};

long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// What a signal that ends the process leaves: whole lines in the part
// files, and no copy of standard input.
void lastWords() {
  writeHeldLinesNow();
  removeInputSpoolNow();
}

// Thrown by the face to end the run at a whole line.
struct Stopped {
  int status;
};

// Signal handlers (console control handlers on Windows) for the length of
// the run: Ctrl-C sets sys::breakRequested, SIGTERM and SIGHUP (a shutdown,
// a closed window) set sys::endRequested; the old ones come back after.
class SignalsHeld {
 public:
  SignalsHeld() {
    sys::breakRequested = 0;
    sys::endRequested = 0;
    sys::installConsoleHandlers();
    // A signal that ends the process still leaves whole lines behind.
    sys::setLastWordsHook(lastWords);
  }
  ~SignalsHeld() {
    setInterruptionCheck(nullptr);
    sys::setLastWordsHook(nullptr);
    sys::uninstallConsoleHandlers();
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// Standard output as GNU tools keep it: the first write that fails is
// remembered (nothing more is written after it), and the output is closed
// at the end and checked, so that a full disk or a closed output is told
// as a write error and never passes for success.
class StandardOutput {
 public:
  explicit StandardOutput(int fd) : fd_(fd) {}

  void write(const std::string& text) {
    if (error_ != 0 || text.empty()) return;
    written_ = true;
    error_ = writeText(fd_, text);
  }

  // "tncsplit: write error: ...", or empty when every byte went out. An
  // output that was never open and took nothing is no error.
  std::string close() {
    if (::close(fd_) != 0 && error_ == 0 && (written_ || errno != EBADF)) error_ = errno;
    if (error_ == 0) return std::string();
    return std::string(kProgramName) + ": write error: " + std::strerror(error_) + "\n";
  }

 private:
  int fd_;
  int error_ = 0;
  bool written_ = false;
};

// The command line's face: stops at a whole line on a signal, prints the
// verbose lines and keeps the progress line.
class CommandLineFace : public JobFace {
 public:
  CommandLineFace(bool verbose, StandardOutput& out, int errFd)
      : verbose_(verbose), out_(out), errFd_(errFd),
        progressOn_(sys::takesProgressLine(errFd)), gate_(monotonicMs()) {}

  bool copying = false;  // the copy loop has begun

  // Ends the run when Ctrl-C, SIGTERM or SIGHUP has arrived.
  static void stopIfSignalled() {
    if (const int end = sys::endRequested) throw Stopped{128 + end};
    if (sys::breakRequested != 0) throw Stopped{kInterruptedStatus};
  }

  void eachLine(const SplitJob& job, std::size_t lines) override {
    stopIfSignalled();
    if (!progressOn_) return;
    // While copying, the clock is looked at once every so many lines, a
    // small part of the tenth of a second between two updates; the count
    // calls here once a block of lines already.
    if (copying && (linesSinceClock_ += lines) < kLinesBetweenClockReads) return;
    linesSinceClock_ = 0;
    if (gate_.due(monotonicMs())) {
      writeText(errFd_, progressUpdate(progressText(job, copying)));
      progressShown_ = true;
    }
  }

  void partFinished(const SplitJob& job) override {
    if (plot != nullptr) recordPartFinished(*plot, job);
    tellPart(job);
  }

  // The picture's records, when --plot asks for one; every copied line
  // and every cut, for the warnings after the run.
  PlotRecording* plot = nullptr;
  CutWatch watch;
  void lineCopied(const SplitJob& job, std::string_view line) override {
    // Each block read once, for the cut reading and the picture alike.
    const BlockReading reading = readScannedBlock(line, job.currentScan);
    if (plot != nullptr) recordLine(*plot, job, line, reading);
    watchBlock(watch, reading);
  }
  void partStarted(const SplitJob& job) override {
    if (plot != nullptr) recordPartStarted(*plot, job);
    watchCut(watch);
  }

  // The verbose line of the part job describes, once it is whole.
  void tellPart(const SplitJob& job) {
    const long copied = static_cast<long>(job.copiedCount);
    // A dry run's part files and those before a restart are not written.
    if (verbose_ && !job.partDiscarded) {
      eraseProgress();
      std::string line = shownName(partFilePath(job));
      line += ": ";
      line += std::to_string(partLineCount(job));
      line += " lines, source lines ";
      line += std::to_string(copiedBefore_ + 1);
      line += " to ";
      line += std::to_string(copied);
      line += '\n';
      out_.write(line);
    }
    copiedBefore_ = copied;
  }

  void eraseProgress() {
    if (progressShown_) writeText(errFd_, progressErase());
    progressShown_ = false;
  }

 private:
  bool verbose_;
  StandardOutput& out_;
  int errFd_;
  bool progressOn_;
  bool progressShown_ = false;
  ProgressGate gate_;
  static constexpr unsigned kLinesBetweenClockReads = 1024;
  std::size_t linesSinceClock_ = 0;
  long copiedBefore_ = 0;
};

std::string usageLine(const std::string& problem) {
  std::string text = kProgramName;
  text += ": ";
  text += problem;
  text += "\nTry 'tncsplit --help' for more information.\n";
  return text;
}

// What a signal left behind, named on standard error: the part file being
// written, or, when the run stopped between two parts, the last whole one.
// Called before the files are closed.
std::string stoppedLine(int status, const SplitJob& job) {
  std::string line = kProgramName;
  line += status == kInterruptedStatus ? ": interrupted" : ": terminated";
  if (job.partDiscarded) {
    line += " before any part file was written\n";
  } else if (isOpen(kPartFile)) {
    line += "; ";
    line += shownName(partFilePath(job));
    line += " is cut short after its last whole line\n";
  } else if (job.partNumber > 1) {
    line += "; ";
    line += shownName(job.partDirectory + partFileName(partSuffixFor(job.partNumber - 1)));
    line += " is whole, the next part file was not begun\n";
  } else {
    line += " before any part file was written\n";
  }
  return line;
}

// The words getopt_long has for a long option that abbreviates two or more
// of ours; empty when it does not (its opterr is off: it would tell only
// "unrecognized").
std::string ambiguousOption(const std::string& word) {
  if (word.rfind("--", 0) != 0) return std::string();
  const std::string name = word.substr(2, word.find('=') - 2);
  std::string possibilities;
  int matches = 0;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (name == o->name) return std::string();  // an exact name is never ambiguous
    if (!name.empty() && std::strncmp(o->name, name.c_str(), name.size()) == 0) {
      possibilities += std::string(" '--") + o->name + "'";
      ++matches;
    }
  }
  if (matches < 2) return std::string();
  return "option " + quotedText(word) + " is ambiguous; possibilities:" + possibilities;
}

}  // namespace

std::string checkLines(const std::string& text) {
  const std::string quoted = quotedText(text);
  const std::string fewest = std::to_string(kFewestLines);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return "invalid number of lines: " + quoted + " (a whole number, " + fewest + " or more)";
  }
  // The number text reads no more than 18 digits (a longer answer counts
  // as 0 in the dialogue); up to that, every value is exact and stores.
  if (text.size() > kMostLinesDigits) {
    return "invalid number of lines: " + quoted + " (too many digits)";
  }
  if (std::stoll(text) < kFewestLines) {
    return "invalid number of lines: " + quoted + " (" + fewest +
           " or more: a part's opening and closing blocks take " +
           std::to_string(kFewestLines - 1) + " lines)";
  }
  return std::string();
}

ParsedCommandLine parseCommandLine(int argc, char* const argv[]) {
  ParsedCommandLine parsed;
  CommandLine& options = parsed.options;
  // The help switch of Windows programs, alone on the line.
  if (argc == 2 && std::strcmp(argv[1], "/?") == 0) {
    options.help = true;
    return parsed;
  }
  bool linesGiven = false;
  optind = 0;  // a fresh scan, also when called more than once
  opterr = 0;  // the problems are told here, in one line
  for (;;) {
    const int c = getopt_long(argc, argv, ":l:C:vn", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'l':
        options.lines = optarg;
        linesGiven = true;
        break;
      case 'C':
        options.directory = optarg;
        if (options.directory.empty()) parsed.usageError = "empty directory name";
        break;
      case 'v':
        options.verbose = true;
        break;
      case 'n':
        options.dryRun = true;
        break;
      case kCheckOption:
        options.check = true;
        options.source = optarg;
        break;
      case kRestartOption: {
        options.restartAt = optarg;
        RestartBlock block;
        const std::string problem = parseRestartBlock(options.restartAt, block);
        if (!problem.empty()) parsed.usageError = problem;
        break;
      }
      case kHelpOption:
        options.help = true;
        break;
      case kVersionOption:
        options.version = true;
        break;
      case kPlotOption:
        options.plot = optarg;
        if (options.plot.empty()) parsed.usageError = "empty plot file name";
        break;
      case kSafeCutsOption:
        options.safeCuts = true;
        break;
      case ':':
        if (std::string(argv[optind - 1]).rfind("--", 0) != 0) {
          parsed.usageError = "option requires an argument -- " + quotedText(std::string(1, static_cast<char>(optopt)));
        } else {
          parsed.usageError = "option " + quotedText(argv[optind - 1]) + " requires an argument";
        }
        return parsed;
      default: {
        // getopt_long leaves optopt 0 for an unknown long option, the
        // option's own value for a long one given an argument it takes
        // none of, and the letter for an unknown short one.
        const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (optopt == 0 && !ambiguousOption(word).empty()) {
          parsed.usageError = ambiguousOption(word);
        } else if (optopt == 0) {
          parsed.usageError = "unrecognized option " + quotedText(word);
        } else if (optopt == 'v' || optopt == 'n' || optopt >= kHelpOption) {
          parsed.usageError =
              "option " + quotedText(word.substr(0, word.find('='))) + " doesn't allow an argument";
        } else {
          parsed.usageError =
              "invalid option -- " + quotedText(std::string(1, static_cast<char>(optopt)));
        }
        return parsed;
      }
    }
  }
  if (options.help || options.version) return parsed;
  if (!parsed.usageError.empty()) return parsed;
  if (options.check) {
    // The check needs no limit: the first part file tells it.
    if (options.dryRun || !options.restartAt.empty() || !options.plot.empty() || options.safeCuts) {
      parsed.usageError = std::string("--check does not go with ") +
                          (options.dryRun              ? "--dry-run"
                           : !options.restartAt.empty() ? "--restart-at"
                           : options.safeCuts           ? "--safe-cuts"
                                                        : "--plot");
    } else if (optind < argc) {
      parsed.usageError = "extra operand " + quotedText(argv[optind]);
    } else if (linesGiven) {
      parsed.usageError = checkLines(options.lines);
    }
  } else if (options.safeCuts && !options.restartAt.empty()) {
    // A restart goes on with the count's cuts from its block.
    parsed.usageError = "--safe-cuts does not go with --restart-at";
  } else if (!linesGiven) {
    parsed.usageError = "missing -l LINES";
  } else if (optind + 1 < argc) {
    parsed.usageError = "extra operand " + quotedText(argv[optind + 1]);
  } else {
    options.source = optind < argc ? argv[optind] : kFromStandardInput;
    parsed.usageError = checkLines(options.lines);
  }
  return parsed;
}

int runCommandLine(int argc, char* const argv[], int outFd, int errFd) {
  const ParsedCommandLine parsed = parseCommandLine(argc, argv);
  const CommandLine& options = parsed.options;
  StandardOutput out(outFd);
  // Standard output closed and checked on every way out of the run.
  const auto finish = [&out, errFd](int status) {
    const std::string failed = out.close();
    if (failed.empty()) return status;
    writeText(errFd, failed);
    return status == 0 ? kOutputFailedStatus : status;
  };
  if (options.help) {
    out.write(kUsage);
    return finish(0);
  }
  if (options.version) {
    out.write(kVersionText);
    return finish(0);
  }
  if (!parsed.usageError.empty()) {
    writeText(errFd, usageLine(parsed.usageError));
    return finish(kUsageStatus);
  }

  SignalsHeld signals;
  // The part files' lines go out in blocks: nothing reads them before the
  // run ends, and every way out writes out the whole lines held.
  setLineWriting(LineWriting::kBlocks);
  SplitJob job;
  job.sourceName = options.source;
  if (!options.directory.empty()) {
    job.partDirectory = options.directory;
    if (!sys::isDirectorySeparator(job.partDirectory.back())) job.partDirectory += sys::directorySeparator();
  }
  const bool fromInput = options.source == kFromStandardInput;
  CommandLineFace face(options.verbose, out, errFd);
  PlotRecording plot;
  if (!options.plot.empty()) face.plot = &plot;
  // A signal also ends the run at a read or write it cuts short, and no
  // part file is created or emptied once it has arrived.
  setInterruptionCheck(&CommandLineFace::stopIfSignalled);
  DirectoryLock partDirectory;  // given back once every file is closed
  RunOutcome outcome;
  std::string stopped;
  SplitPlan plan;            // of a dry run
  std::string restartError;  // a block no restart can begin at
  bool spooled = false;      // standard input is whole in its copy
  std::string planWords;     // why no safe cut could be planned, for the report
  try {
    if (fromInput) {
      // The copy of standard input goes where the part files go, once no
      // other run writes there (a dry run and a check lock nothing).
      if (!options.dryRun && !options.check) {
        partDirectory.take(job.partDirectory.empty() ? "." : job.partDirectory,
                           kPlaceOpenForOutput);
      }
      job.sourceName = spoolStandardInput(job.partDirectory, &CommandLineFace::stopIfSignalled);
      spooled = true;
    }
    preScanSource(job, face);
    face.copying = true;
    if (options.check) {
      std::string summary;
      outcome.status = checkPartFiles(job, face, options.lines, errFd, summary);
      out.write(summary);
      // The cuts of the split the files were checked against.
      outcome.cutWarnings = cutWarnings(face.watch, job);
    } else {
      storeLineLimit(job, parseNumber(options.lines));
      if (options.safeCuts) planSafeCuts(job, face, planWords);
      if (!options.restartAt.empty()) {
        RestartBlock block;
        parseRestartBlock(options.restartAt, block);
        restartError = prepareRestart(job, face, block);
      }
      if (restartError.empty()) {
        outcome.copyBegun = true;
        if (options.dryRun) {
          plan = planRun(job, face);
        } else {
          copySource(job, face, partDirectory);
        }
        if (face.plot != nullptr) {
          // Written while the source is still open: a FILE that is the source
          // is refused, not written over.
          recordRunEnd(*face.plot, job);
          recordCutWarnings(*face.plot, face.watch, job);
          writePlotFile(face.plot->picture, options.plot);
        }
        closeAllFiles();
        face.tellPart(job);  // the last part, ended by its final block
        // A dry run warns of the same cuts as the run it plans.
        outcome.cutWarnings = cutWarnings(face.watch, job);
      }
    }
  } catch (const RunError& error) {
    outcome.failed = true;
    outcome.error = error;
    outcome.lockedOut = partDirectory.heldByAnotherRun();
    outcome.status = error.number;
  } catch (const std::bad_alloc&) {
    outcome.failed = true;
    outcome.error = RunError{7, kPlaceOutOfMemory};
    outcome.status = 7;
  } catch (const Stopped& stop) {
    outcome.status = stop.status;
    outcome.signalled = stop.status != kInterruptedStatus;
    stopped = stoppedLine(stop.status, job);
  }
  closeAllFiles();
  removeInputSpool();
  // The copy stands for standard input in every word about the source.
  if (spooled) job.sourceName = kStandardInputName;
  setLineWriting(LineWriting::kEachLine);
  face.eraseProgress();
  if (!restartError.empty()) {
    writeText(errFd, usageLine("--restart-at " + shownName(options.restartAt) + ": " + restartError));
    return finish(kUsageStatus);
  }
  if (options.dryRun && !outcome.failed && stopped.empty()) out.write(planText(plan));
  writeText(errFd, stopped);
  reportAfterRun(job, outcome, errFd);
  return finish(outcome.status);
}
