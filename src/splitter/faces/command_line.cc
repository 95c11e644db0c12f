#include "splitter/faces/command_line.h"

#include <errno.h>
#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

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
#include "textio/messages.h"
#include "textio/numbers/number_text.h"
#include "textio/run_error.h"
#include "textio/system/system_console.h"
#include "textio/system/system_files.h"

#ifndef TNCSPLIT_VERSION
#error "TNCSPLIT_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace {

constexpr char kVersionLine[] = "tncsplit " TNCSPLIT_VERSION "\n";
constexpr char kVersionNotice[] = N_(
    "Copyright (C) 2026 tncsplit developers\n"
    "License MIT: <https://spdx.org/licenses/MIT.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n");

// The exit status when standard output could not take what was written.
constexpr int kOutputFailedStatus = 1;

constexpr std::size_t kMostLinesDigits = 18;

// The fewest lines a part file can hold: a continuation part has its
// 6-line opening block, one copied line and its 3-line closing block.
// With fewer, a part would hold more lines than LINES.
constexpr int kFewestLines = 10;

// The options that change how a mode runs, each a bit, so that a mode's
// row says which of them it takes.
enum Option : unsigned {
  kLinesOption = 1u << 0,
  kDirectoryOption = 1u << 1,
  kVerboseOption = 1u << 2,
  kRestartOption = 1u << 3,
  kPlotOption = 1u << 4,
  kSafeCutsOption = 1u << 5,
  kHelpOption = 1u << 6,
  kVersionOption = 1u << 7,
  kBaudOption = 1u << 8,
  kFormatOption = 1u << 9,
  kRtsCtsOption = 1u << 10,
  kCrlfOption = 1u << 11,
  kNoSpaceOption = 1u << 12,
};

// Options that no mode takes together: the second named does not go with
// the first. A restart goes on with the count's cuts from its block.
constexpr unsigned kApart[][2] = {{kSafeCutsOption, kRestartOption}};

struct ModeRun;

// A mode of the command line: the split, and each tool that runs instead
// of it. Adding a mode is a row here, the row of the option that chooses
// it in kOptions, and the function that runs it.
struct Mode {
  const char* name;   // as the words name it: the option that chooses it
  const char* usage;  // its line of the usage, after "tncsplit ", or
                      // nullptr when the split's line shows it
  unsigned takes;     // the options it takes
  bool needsLines;    // -l LINES must be given
  bool manyOperands;  // takes any number of operands (FILE...), not one
                      // SOURCE that defaults to standard input
  int outputFailed;   // the exit status when standard output failed
  int (*run)(ModeRun& run);  // the exit status of a run that ended well
};

int runSplit(ModeRun& run);
int runDryRun(ModeRun& run);
int runCheck(ModeRun& run);
int runServe(ModeRun& run);

constexpr unsigned kSplitOptions =
    kLinesOption | kDirectoryOption | kVerboseOption | kRestartOption | kPlotOption | kSafeCutsOption;

// The split is the first row: the mode of a command line that chooses none.
constexpr Mode kModes[] = {
    {"", N_("[OPTION]... -l LINES SOURCE"), kSplitOptions, true, false, kOutputFailedStatus, runSplit},
    {"--dry-run", nullptr, kSplitOptions, true, false, kOutputFailedStatus, runDryRun},
    // The check needs no limit: the first part file tells it. It tells a
    // failed output apart from a problem found, as cmp does.
    // Told how the part files were cut, it takes the split's options for it.
    {"--check", N_("--check [OPTION]... SOURCE"),
     kLinesOption | kDirectoryOption | kVerboseOption | kRestartOption | kSafeCutsOption, false, false, kUsageStatus,
     runCheck},
    // The peripheral unit: the files in DIR, or the FILEs, until stopped.
    {"--serve", N_("--serve=PORT [-C DIR] [-v] [--baud=RATE] [FILE]..."),
     kDirectoryOption | kVerboseOption | kBaudOption | kFormatOption | kRtsCtsOption | kCrlfOption | kNoSpaceOption,
     false, true, kOutputFailedStatus, runServe},
};
constexpr int kSplitMode = 0;

// Every option, in the order of the help: its long name, its letter (0
// for none), the name of its value (nullptr for none), the mode it
// chooses or the option it is, and its help.
struct OptionRow {
  const char* name;
  char letter;
  const char* value;
  int mode;         // the index in kModes, or -1 (a mode's value goes
                    // to CommandLine::modeValue)
  unsigned option;  // the Option bit, when it chooses no mode
  const char* help;
};

constexpr OptionRow kOptions[] = {
    {"lines", 'l', N_("LINES"), -1, kLinesOption, N_("the most lines one part file may hold (10 or more)")},
    {"directory", 'C', N_("DIR"), -1, kDirectoryOption, N_("write the part files in DIR, not the current directory")},
    {"verbose", 'v', nullptr, -1, kVerboseOption, N_("print a line for every part file made")},
    {"dry-run", 'n', nullptr, 1, 0, N_("print the plan, a line for every part file, and\nwrite nothing")},
    {"restart-at", 0, N_("BLOCK"), -1, kRestartOption,
     N_("write the part files that go on from BLOCK: PART:N\n(block N of part file PART) or a source block number")},
    {"check", 0, nullptr, 2, 0, N_("check the part files in DIR against SOURCE, cut as\n-l, --safe-cuts and --restart-at tell (as the split)")},
    {"plot", 0, N_("FILE.svg"), -1, kPlotOption,
     N_("also draw the tool path, the parts and their cuts as\nan SVG picture in FILE.svg")},
    {"safe-cuts", 0, nullptr, -1, kSafeCutsOption, N_("cut only where the program stays whole, within LINES")},
    {"serve", 0, N_("PORT"), 3, 0,
     N_("serve the programs in DIR, or the FILEs, to the\ncontrol on the serial port PORT as its floppy unit,\nuntil stopped; -v tells every NAK and repeat")},
    {"baud", 0, N_("RATE"), -1, kBaudOption, N_("the serial line's speed (--serve): 9600 unless given")},
    {"format", 0, N_("FORMAT"), -1, kFormatOption,
     N_("data bits, parity and stop bits (--serve): 7E1 unless\ngiven; 7E2, 8N1, 7O1 ...")},
    {"rts-cts", 0, nullptr, -1, kRtsCtsOption, N_("hold the flow by RTS/CTS as well (--serve)")},
    {"crlf", 0, nullptr, -1, kCrlfOption, N_("end each block sent with CR LF before ETB (--serve)")},
    {"no-space", 0, nullptr, -1, kNoSpaceOption,
     N_("never send a space before ETB, not even where the\nblock check would be a control byte (--serve)")},
    {"help", 0, nullptr, -1, kHelpOption, N_("display this help and exit")},
    {"version", 0, nullptr, -1, kVersionOption, N_("output version information and exit")},
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);

// The value getopt_long gives for a row without a letter.
constexpr int kFirstLongOnly = 256;

int optionCode(int row) { return kOptions[row].letter != 0 ? kOptions[row].letter : kFirstLongOnly + row; }

int rowOfCode(int code) {
  for (int row = 0; row < kOptionCount; ++row) {
    if (optionCode(row) == code) return row;
  }
  return -1;
}

// The words of an option in a message: "--restart-at", or the mode's name.
std::string optionWords(unsigned option) {
  for (const OptionRow& row : kOptions) {
    if (row.option == option) return std::string("--") + row.name;
  }
  return std::string();
}

// getopt_long's tables, made from kOptions once.
struct GetoptTables {
  std::string letters = ":";
  option longOptions[kOptionCount + 1] = {};
  GetoptTables() {
    for (int row = 0; row < kOptionCount; ++row) {
      const OptionRow& o = kOptions[row];
      const int argument = o.value != nullptr ? required_argument : no_argument;
      longOptions[row] = option{o.name, argument, nullptr, optionCode(row)};
      if (o.letter != 0) {
        letters += o.letter;
        if (o.value != nullptr) letters += ':';
      }
    }
  }
};

const GetoptTables& getoptTables() {
  static const GetoptTables tables;
  return tables;
}

constexpr char kHelpOpening[] = N_(
    "Cut the numbered NC program SOURCE into part files TNC_____.1--,\n"
    "TNC_____.2--, ... of at most LINES lines each, every one a whole program\n"
    "for the control. Without arguments, ask for SOURCE and LINES on the\n"
    "25x80 dialogue instead. With no SOURCE, or when SOURCE is -, read\n"
    "standard input (kept in a file while the run lasts).\n");

#ifdef _WIN32
constexpr char kHelpClosing[] = N_(
    "A file dropped on tncsplit.exe asks for LINES; its part files go beside\n"
    "it. /? shows this help too.\n"
    "\n"
    "Exit status (%ERRORLEVEL%): 0 when done, 2 for a usage error, 130 after\n"
    "Ctrl-C or Ctrl-Break, 129 when the window was closed, 143 at log-off or\n"
    "shutdown, 1 when standard output failed, else the run-time error number\n"
    "(see README.txt); --check: 0 when all is right, 1 when it found a\n"
    "problem, 2 when standard output failed; --serve: 68 for a port that\n"
    "cannot be used, 57 for one that is gone.\n"
    "\n"
    "Examples:\n"
    "  tncsplit -n -l 2000 PROG.H                 the plan: where each cut falls\n"
    "  tncsplit -l 2000 --restart-at 3:17 PROG.H  from block 17 of TNC_____.3--\n"
    "  tncsplit --check PROG.H -C E:\\             are the part files on E: whole?\n"
    "  tncsplit --serve COM1 -C parts             the control reads them by number\n");
#else
constexpr char kHelpClosing[] = N_(
    "Exit status: 0 when done, 2 for a usage error, 130 after Ctrl-C,\n"
    "128+N after signal N, 1 when standard output failed, else the run-time\n"
    "error number (see tncsplit(1)); --check: 0 when all is right, 1 when it\n"
    "found a problem, 2 when standard output failed; --serve: 68 for a port\n"
    "that cannot be used, 57 for one that is gone.\n"
    "\n"
    "Examples:\n"
    "  tncsplit -n -l 2000 PROG.H                 the plan: where each cut falls\n"
    "  tncsplit -l 2000 --restart-at 3:17 PROG.H  from block 17 of TNC_____.3--\n"
    "  tncsplit --check PROG.H -C /media/card     are the part files there whole?\n"
    "  tncsplit --serve /dev/ttyUSB0 -C parts     the control reads them by number\n");
#endif

// What a SOURCE given alone asks (where the window closes with the run).
constexpr char kLinesPrompt[] = N_("The most lines one part file may hold (10 or more): ");

// The help, made from the tables: the usage of each mode, then every
// option with its help.
std::string helpText() {
  std::string text;
  for (const Mode& mode : kModes) {
    if (mode.usage == nullptr) continue;
    text += fill(text.empty() ? tr("Usage: tncsplit %s") : tr("  or:  tncsplit %s"), {tr(mode.usage)});
    text += '\n';
  }
  text += tr("  or:  tncsplit");
  text += '\n';
  text += tr(kHelpOpening);
  text += '\n';
  constexpr std::size_t kHelpColumn = 25;
  for (const OptionRow& o : kOptions) {
    std::string head = o.letter != 0 ? std::string("  -") + o.letter + ", --" : std::string("      --");
    head += o.name;
    if (o.value != nullptr) head += std::string("=") + tr(o.value);
    head.append(std::max<std::size_t>(kHelpColumn, textColumns(head) + 1) - textColumns(head), ' ');
    std::string help = tr(o.help);
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
      help.insert(at + 1, kHelpColumn + 2, ' ');
    }
    text += head + help + '\n';
  }
  text += '\n';
  text += tr(kHelpClosing);
  return text;
}

// What a signal that ends the process leaves: whole lines in the part
// files, and no copy of standard input.
void lastWords() {
  writeHeldLinesNow();
  removeInputSpoolNow();
  removePlotTemporaryNow();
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
    const int closed = sys::closeStandardText(fd_);
    if (closed != 0 && error_ == 0 && (written_ || closed != EBADF)) error_ = closed;
    if (error_ == 0) return std::string();
    return std::string(kProgramName) + ": " + fill(tr("write error: %s"), {std::strerror(error_)}) + "\n";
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
        progressOn_(sys::takesProgressLine(errFd)), gate_(sys::monotonicMs()) {}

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
    if (gate_.due(sys::monotonicMs())) {
      writeText(errFd_, progressUpdate(progressText(job, copying)));
      progressShown_ = true;
    }
  }

  void partFinished(const SplitJob& job) override {
    if (plot != nullptr) recordPartFinished(*plot, job);
    tellPart(job);
  }

  // How the parts are copied, for the words of each.
  CopyOptions copy;
  // The picture's records, when --plot asks for one; every copied line
  // and every cut, for the warnings after the run.
  PlotRecording* plot = nullptr;
  CutWatch watch;
  void lineCopied(const SplitJob& job, std::string_view line) override {
    // Each block read once, for the cut reading and the picture alike.
    const BlockReading reading = readBlock(line, job.currentScan);
    if (plot != nullptr) recordLine(*plot, job, line, job.currentScan, reading);
    watchBlock(watch, reading);
  }
  void lineLeftOut(const SplitJob&, std::string_view line) override { watchLeftOut(watch, line); }
  void partStarted(const SplitJob& job) override {
    if (plot != nullptr) recordPartStarted(*plot, job);
    watchCut(watch);
  }

  // The verbose line of the part job describes, once it is whole.
  void tellPart(const SplitJob& job) {
    const long copied = static_cast<long>(job.copiedCount);
    // A dry run's part files and those before a restart are not written.
    if (verbose_ && partKept(job, copy)) {
      eraseProgress();
      const auto lines = static_cast<unsigned long>(partLineCount(job));
      // TRANSLATORS: the part file, its lines, the first and last source
      // line it holds; English says "lines" whatever the number.
      std::string line = fill(trn("%s: %s lines, source lines %s to %s", "%s: %s lines, source lines %s to %s", lines),
                              {shownName(partFilePath(job)), std::to_string(lines), std::to_string(copiedBefore_ + 1),
                               std::to_string(copied)});
      line += '\n';
      out_.write(line);
    }
    copiedBefore_ = copied;
  }

  int errFd() const { return errFd_; }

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
  text += '\n';
  text += tr("Try 'tncsplit --help' for more information.");
  text += '\n';
  return text;
}

// What a signal left behind, named on standard error: the part file being
// written, or, when the run stopped between two parts, the last whole one.
// Called before the files are closed.
std::string stoppedLine(int status, const SplitJob& job, const CopyOptions& copy) {
  const bool interrupted = status == kInterruptedStatus;
  std::string line = kProgramName;
  line += ": ";
  if (partKept(job, copy) && isOpen(kPartFile)) {
    line += fill(interrupted ? tr("interrupted; %s is cut short after its last whole line")
                             : tr("terminated; %s is cut short after its last whole line"),
                 {shownName(partFilePath(job))});
  } else if (partKept(job, copy) && job.partNumber > 1) {
    line += fill(interrupted ? tr("interrupted; %s is whole, the next part file was not begun")
                             : tr("terminated; %s is whole, the next part file was not begun"),
                 {shownName(job.partDirectory + partFileName(partSuffixFor(job.partNumber - 1)))});
  } else {
    line += interrupted ? tr("interrupted before any part file was written")
                        : tr("terminated before any part file was written");
  }
  line += '\n';
  return line;
}

// The same for a signal while the picture is composed or written: every
// part file is whole (none was written in a dry run), the picture not.
std::string stoppedDrawingLine(int status, const CopyOptions& copy, const std::string& picture) {
  const bool interrupted = status == kInterruptedStatus;
  const char* words = copy.dryRun ? (interrupted ? tr("interrupted; the picture %s was not written")
                                                 : tr("terminated; the picture %s was not written"))
                                  : (interrupted ? tr("interrupted; the picture %s was not written, the part files "
                                                      "are whole")
                                                 : tr("terminated; the picture %s was not written, the part files "
                                                      "are whole"));
  return std::string(kProgramName) + ": " + fill(words, {shownName(picture)}) + '\n';
}

// The words getopt_long has for a long option that abbreviates two or more
// of ours; empty when it does not (its opterr is off: it would tell only
// "unrecognized").
std::string ambiguousOption(const std::string& word) {
  if (word.rfind("--", 0) != 0) return std::string();
  const std::string name = word.substr(2, word.find('=') - 2);
  std::string possibilities;
  int matches = 0;
  for (const option* o = getoptTables().longOptions; o->name != nullptr; ++o) {
    if (name == o->name) return std::string();  // an exact name is never ambiguous
    if (!name.empty() && std::strncmp(o->name, name.c_str(), name.size()) == 0) {
      possibilities += std::string(" '--") + o->name + "'";
      ++matches;
    }
  }
  if (matches < 2) return std::string();
  return fill(tr("option %s is ambiguous; possibilities:%s"), {quotedText(word), possibilities});
}

// Whether a word would be taken for one of the options: a long option's
// name or its beginning ("--safe", "--plot=x.svg"), or a letter of ours
// ("-l", "-v100"). "-" and "-5" are values.
bool looksLikeOption(const std::string& word) {
  if (word.rfind("--", 0) == 0) {
    const std::string name = word.substr(2, word.find('=') - 2);
    if (name.empty()) return false;
    for (const OptionRow& o : kOptions) {
      if (std::strncmp(o.name, name.c_str(), name.size()) == 0) return true;
    }
    return false;
  }
  if (word.size() < 2 || word[0] != '-') return false;
  for (const OptionRow& o : kOptions) {
    if (o.letter != 0 && o.letter == word[1]) return true;
  }
  return false;
}

}  // namespace

std::string checkLines(const std::string& text) {
  const std::string quoted = quotedText(text);
  const std::string fewest = std::to_string(kFewestLines);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return fill(tr("invalid number of lines: %s (a whole number, %s or more)"), {quoted, fewest});
  }
  // The number text reads no more than 18 digits (a longer answer counts
  // as 0 in the dialogue); up to that, every value is exact and stores.
  if (text.size() > kMostLinesDigits) {
    return fill(tr("invalid number of lines: %s (too many digits)"), {quoted});
  }
  if (std::stoll(text) < kFewestLines) {
    return fill(tr("invalid number of lines: %s (%s or more: a part's opening and closing blocks take %s lines)"),
                {quoted, fewest, std::to_string(kFewestLines - 1)});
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
  const GetoptTables& tables = getoptTables();
  unsigned given = 0;  // the options given
  std::vector<int> modes;  // the modes chosen, in the order of the words
  optind = 0;  // a fresh scan, also when called more than once
  opterr = 0;  // the problems are told here, in one line
  for (;;) {
    const int c = getopt_long(argc, argv, tables.letters.c_str(), tables.longOptions, nullptr);
    if (c == -1) break;
    if (c == ':') {
      if (std::string(argv[optind - 1]).rfind("--", 0) != 0) {
        parsed.usageError =
            fill(tr("option requires an argument -- %s"), {quotedText(std::string(1, static_cast<char>(optopt)))});
      } else {
        parsed.usageError = fill(tr("option %s requires an argument"), {quotedText(argv[optind - 1])});
      }
      return parsed;
    }
    const int row = rowOfCode(c);
    if (row < 0) {
      // getopt_long leaves optopt 0 for an unknown long option, the
      // option's own value for a long one given an argument it takes
      // none of, and the letter for an unknown short one.
      const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      const int named = rowOfCode(optopt);
      if (optopt == 0 && !ambiguousOption(word).empty()) {
        parsed.usageError = ambiguousOption(word);
      } else if (optopt == 0) {
        parsed.usageError = fill(tr("unrecognized option %s"), {quotedText(word)});
      } else if (named >= 0 && kOptions[named].value == nullptr) {
        parsed.usageError = fill(tr("option %s doesn't allow an argument"), {quotedText(word.substr(0, word.find('=')))});
      } else {
        parsed.usageError = fill(tr("invalid option -- %s"), {quotedText(std::string(1, static_cast<char>(optopt)))});
      }
      return parsed;
    }
    const OptionRow& o = kOptions[row];
    // A value given as the next word that is one of the options is that
    // option forgotten, not a value: "--restart-at --safe-cuts".
    if (o.value != nullptr && optarg == argv[optind - 1] && looksLikeOption(optarg)) {
      parsed.usageError =
          fill(tr("option %s requires an argument, not the option %s"),
               {quotedText(o.letter != 0 ? std::string("-") + o.letter : std::string("--") + o.name), quotedText(optarg)});
      return parsed;
    }
    if (o.mode >= 0) {
      modes.push_back(o.mode);
      if (o.value != nullptr) options.modeValue = optarg;
      continue;
    }
    given |= o.option;
    switch (o.option) {
      case kLinesOption:
        options.lines = optarg;
        break;
      case kDirectoryOption:
        options.directory = optarg;
        if (options.directory.empty()) parsed.usageError = tr("empty directory name");
        break;
      case kVerboseOption:
        options.verbose = true;
        break;
      case kRestartOption: {
        options.restartAt = optarg;
        const std::string problem = parseRestartBlock(options.restartAt, options.restartBlock);
        if (!problem.empty()) parsed.usageError = problem;
        break;
      }
      case kPlotOption:
        options.plot = optarg;
        if (options.plot.empty()) parsed.usageError = tr("empty plot file name");
        break;
      case kSafeCutsOption:
        options.safeCuts = true;
        break;
      case kHelpOption:
        options.help = true;
        break;
      case kVersionOption:
        options.version = true;
        break;
      case kBaudOption: {
        const std::string problem = readBaud(optarg, options.serve.line.baud);
        if (!problem.empty()) parsed.usageError = problem;
        break;
      }
      case kFormatOption: {
        const std::string problem = readFormat(optarg, options.serve.line);
        if (!problem.empty()) parsed.usageError = problem;
        break;
      }
      case kRtsCtsOption:
        options.serve.line.rtsCts = true;
        break;
      case kCrlfOption:
        options.serve.form.crlf = true;
        break;
      case kNoSpaceOption:
        options.serve.form.spaceForCheck = false;
        break;
    }
  }
  if (options.help || options.version) return parsed;
  if (!parsed.usageError.empty()) return parsed;
  // One mode: of two, the one later in the table does not go with the other.
  options.mode = kSplitMode;
  for (const int mode : modes) {
    if (options.mode != kSplitMode && mode != options.mode) {
      const int later = std::max(mode, options.mode);
      // TRANSLATORS: two options that cannot be given together.
      parsed.usageError = fill(tr("%s does not go with %s"), {kModes[later].name, kModes[std::min(mode, options.mode)].name});
      return parsed;
    }
    options.mode = mode;
  }
  const Mode& mode = kModes[options.mode];
  for (const OptionRow& o : kOptions) {
    if ((given & o.option & ~mode.takes) != 0) {
      if (options.mode == kSplitMode) {
        // An option of another mode only: the split has no name to give.
        const Mode* owner = std::find_if(std::begin(kModes), std::end(kModes),
                                         [&o](const Mode& m) { return (m.takes & o.option) != 0; });
        parsed.usageError = fill(tr("%s goes only with %s"), {std::string("--") + o.name, owner->name});
      } else {
        parsed.usageError = fill(tr("%s does not go with %s"), {mode.name, std::string("--") + o.name});
      }
      return parsed;
    }
  }
  if (mode.run == runServe) {
    options.serve.port = options.modeValue;
    if (options.serve.port.empty()) {
      parsed.usageError = tr("empty port name");
      return parsed;
    }
    options.serve.directory = options.directory;
    options.serve.files.assign(argv + optind, argv + argc);
    options.serve.verbose = options.verbose;
  }
  for (const auto& pair : kApart) {
    if ((given & pair[0]) != 0 && (given & pair[1]) != 0) {
      parsed.usageError = fill(tr("%s does not go with %s"), {optionWords(pair[0]), optionWords(pair[1])});
      return parsed;
    }
  }
  if ((mode.needsLines || (given & kSafeCutsOption) != 0) && (given & kLinesOption) == 0) {
    // The safe cuts are planned within the limit, which no part file tells.
    parsed.usageError = tr("missing -l LINES");
    parsed.linesMissing = given == 0 && optind + 1 == argc && std::string(argv[optind]) != kFromStandardInput;
    if (parsed.linesMissing) options.source = argv[optind];
  } else if (mode.manyOperands) {
    options.operands.assign(argv + optind, argv + argc);
  } else if (optind + 1 < argc) {
    parsed.usageError = fill(tr("extra operand %s"), {quotedText(argv[optind + 1])});
  } else {
    options.source = optind < argc ? argv[optind] : kFromStandardInput;
    if ((given & kLinesOption) != 0) parsed.usageError = checkLines(options.lines);
  }
  return parsed;
}

namespace {

// What a mode's function is given: the run's state, and its words.
struct ModeRun {
  const CommandLine& options;
  SplitJob& job;
  CommandLineFace& face;
  StandardOutput& out;
  DirectoryLock& partDirectory;
  RunOutcome& outcome;
  // What the mode prints on standard output once it has ended well.
  std::string report;
  // A problem only the run can find (a block no restart can begin at),
  // told as a usage error.
  std::string usageProblem;
  bool spooled = false;  // standard input is whole in its copy
  // Why no safe cut could be planned: the words of the run's error, kept
  // until it is reported.
  std::string planWords;
  bool drawing = false;  // the part files are whole, the picture is being written
  CheckOutcome check;  // the check's words, kept until they are reported
};

// The source read and counted, from standard input by way of its copy.
// The copy goes where the part files go once no other run writes there;
// a mode that writes no part file locks nothing.
void readSource(ModeRun& run, bool writesParts) {
  if (run.job.sourceName == kFromStandardInput) {
    if (writesParts) {
      run.partDirectory.take(run.job.partDirectory.empty() ? "." : run.job.partDirectory, kPlaceOpenForOutput);
    }
    run.job.sourceName = spoolStandardInput(run.job.partDirectory, &CommandLineFace::stopIfSignalled);
    run.spooled = true;
  }
  preScanSource(run.job, run.face);
  run.face.copying = true;
}

// The split, or with dryRun its plan: the same steps, the same cuts and
// warnings, and the same picture.
int splitOrPlan(ModeRun& run, bool dryRun) {
  const CommandLine& options = run.options;
  SplitJob& job = run.job;
  CommandLineFace& face = run.face;
  if (face.plot != nullptr) {
    checkPlotName(options.plot, job.sourceName == kFromStandardInput ? std::string() : job.sourceName,
                  job.partDirectory);
  }
  readSource(run, !dryRun);
  storeLineLimit(job, parseNumber(options.lines));
  CopyOptions& copy = face.copy;
  // Nothing is written before the copy: a stop in the passes before it
  // (the restart's whole split) names no part file.
  copy.dryRun = true;
  if (options.safeCuts) copy.plannedCuts = planSafeCuts(job, face, run.planWords);
  if (!options.restartAt.empty()) {
    // The whole split is planned first, on the null device: a stop
    // meanwhile names no part file.
    copy.dryRun = true;
    run.usageProblem = prepareRestart(job, face, options.restartBlock, copy);
    if (!run.usageProblem.empty()) {
      run.usageProblem = "--restart-at " + shownName(options.restartAt) + ": " + run.usageProblem;
      return kUsageStatus;
    }
  }
  // The picture lists the part files written.
  if (face.plot != nullptr) face.plot->firstKeptLine = copy.keptFrom;
  run.outcome.copyBegun = true;
  copy.dryRun = dryRun;
  SplitPlan plan;
  if (dryRun) {
    plan = planRun(job, face, copy);
  } else {
    copySource(job, face, run.partDirectory, copy);
  }
  if (face.plot != nullptr) {
    run.drawing = true;
    recordRunEnd(*face.plot, job);
    recordCutWarnings(*face.plot, face.watch, job, !options.restartAt.empty());
    writePlotFile(face.plot->picture, options.plot);
    run.drawing = false;
  }
  closeAllFiles();
  face.tellPart(job);  // the last part, ended by its final block
  // A dry run warns of the same cuts as the run it plans.
  run.outcome.cutWarnings = cutWarnings(face.watch, job, !options.restartAt.empty());
  if (dryRun) run.report = planText(plan, job, face.watch);
  return 0;
}

int runSplit(ModeRun& run) { return splitOrPlan(run, false); }

int runDryRun(ModeRun& run) { return splitOrPlan(run, true); }

int runCheck(ModeRun& run) {
  readSource(run, false);
  const CommandLine& options = run.options;
  CheckOptions check;
  check.lines = options.lines;
  check.safeCuts = options.safeCuts;
  check.restart = !options.restartAt.empty();
  check.restartBlock = options.restartBlock;
  if (run.spooled) check.sourceWords = tr(kStandardInputName);
  // The check writes no part file: a stop names none.
  run.face.copy.dryRun = true;
  const int status = checkPartFiles(run.job, run.face, check, run.face.errFd(), run.check);
  if (!run.check.usageProblem.empty()) {
    run.usageProblem = "--restart-at " + shownName(options.restartAt) + ": " + run.check.usageProblem;
    return kUsageStatus;
  }
  run.out.write(run.check.summary);
  // The cuts of the split the files were checked against.
  run.outcome.cutWarnings = cutWarnings(run.face.watch, run.job, check.restart);
  return status;
}

// What the operator sees while the program serves: its lines on standard
// error, and on a terminal the progress line of a long transfer.
class ServeLines : public ServeFace {
 public:
  explicit ServeLines(int errFd)
      : errFd_(errFd), progressOn_(sys::takesProgressLine(errFd)), gate_(sys::monotonicMs()) {}

  void say(const std::string& line) override {
    erase();
    writeText(errFd_, line);
  }

  void progress(const std::string& number, std::size_t sent, std::size_t total) override {
    if (total == 0) {
      erase();
      return;
    }
    if (!progressOn_) return;
    // Each transfer waits its own half second; the clock is looked at
    // once every so many blocks.
    if (sent == 1) gate_ = ProgressGate(sys::monotonicMs());
    if (sent % kBlocksBetweenClockReads != 0 && sent != total) return;
    if (!gate_.due(sys::monotonicMs())) return;
    writeText(errFd_, progressUpdate(std::string(kProgramName) + ": program " + number + ": " + std::to_string(sent) +
                                     " of " + std::to_string(total) + " blocks sent, " +
                                     std::to_string(sent * 100 / total) + "%"));
    shown_ = true;
  }

 private:
  void erase() {
    if (shown_) writeText(errFd_, progressErase());
    shown_ = false;
  }

  static constexpr std::size_t kBlocksBetweenClockReads = 64;
  int errFd_;
  bool progressOn_;
  bool shown_ = false;
  ProgressGate gate_;
};

// The options are the command line's own, which outlive the report of
// the run's error (it names the port).
int runServe(ModeRun& run) {
  ServeLines lines(run.face.errFd());
  return servePrograms(run.options.serve, lines);
}

}  // namespace

int runCommandLine(int argc, char* const argv[], int outFd, int errFd) {
  ParsedCommandLine parsed = parseCommandLine(argc, argv);
  // A SOURCE alone where the console window closes with the run (a file
  // dropped on the program): the line limit is asked for on the command
  // line, read as -l would read it, until it is one or nothing is typed.
  // The part files go beside the source, each told as it is made.
  if (parsed.linesMissing && sys::consoleClosesAtEnd()) {
    std::vector<std::string> words(argv, argv + argc);
    const std::string& source = parsed.options.source;
    std::size_t folder = source.size();
    while (folder > 0 && !sys::isDirectorySeparator(source[folder - 1])) --folder;
    if (folder > 0) words.insert(words.end(), {"-C", source.substr(0, folder)});
    words.insert(words.end(), {"-v", "-l", ""});
    std::string answer;
    while (sys::askConsoleLine(tr(kLinesPrompt), answer) && !answer.empty()) {
      words.back() = answer;
      std::vector<char*> withLines;
      for (std::string& word : words) withLines.push_back(&word[0]);
      withLines.push_back(nullptr);
      ParsedCommandLine asked = parseCommandLine(static_cast<int>(words.size()), withLines.data());
      if (asked.usageError.empty()) {
        parsed = asked;
        break;
      }
      writeText(errFd, "tncsplit: " + asked.usageError + "\n");
    }
  }
  const CommandLine& options = parsed.options;
  const Mode& mode = kModes[options.mode];
  StandardOutput out(outFd);
  // Standard output closed and checked on every way out of the run.
  const auto finish = [&out, &mode, errFd](int status) {
    const std::string failed = out.close();
    if (failed.empty()) return status;
    writeText(errFd, failed);
    return status == 0 || status == 1 ? mode.outputFailed : status;
  };
  if (options.help) {
    out.write(helpText());
    return finish(0);
  }
  if (options.version) {
    out.write(std::string(kVersionLine) + tr(kVersionNotice));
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
  CommandLineFace face(options.verbose, out, errFd);
  PlotRecording plot;
  if (!options.plot.empty()) face.plot = &plot;
  // A signal also ends the run at a read or write it cuts short, and no
  // part file is created or emptied once it has arrived.
  setInterruptionCheck(&CommandLineFace::stopIfSignalled);
  DirectoryLock partDirectory;  // given back once every file is closed
  RunOutcome outcome;
  ModeRun run{options, job, face, out, partDirectory, outcome, {}, {}, false, {}, false, {}};
  std::string stopped;
  try {
    outcome.status = mode.run(run);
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
    stopped = run.drawing ? stoppedDrawingLine(stop.status, face.copy, options.plot)
                          : stoppedLine(stop.status, job, face.copy);
  }
  closeAllFiles();
  removeInputSpool();
  // The copy stands for standard input in every word about the source.
  if (run.spooled) job.sourceName = tr(kStandardInputName);
  setLineWriting(LineWriting::kEachLine);
  face.eraseProgress();
  if (!run.usageProblem.empty()) {
    writeText(errFd, usageLine(run.usageProblem));
    return finish(kUsageStatus);
  }
  if (!outcome.failed && stopped.empty()) out.write(run.report);
  writeText(errFd, stopped);
  reportAfterRun(job, outcome, errFd);
  return finish(outcome.status);
}
