#include "splitter/tools/serve.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "splitter/job/line_scan.h"
#include "splitter/job/words.h"
#include "textio/files/line_files.h"
#include "textio/messages.h"
#include "textio/run_error.h"
#include "textio/system/system_console.h"
#include "textio/system/system_files.h"

namespace {

using wire::Heading;
using wire::Received;

constexpr long kBauds[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// A block goes out in pieces of this many bytes, each sent before the
// next is written, so that a DC3 stops the flow within the dozen
// characters a control still takes after it.
constexpr std::size_t kFlowPiece = 8;

// The most characters of a block stored from the control: a line that
// the line files read back.
constexpr std::size_t kMostStoredLine = 255;

// Thrown inside the serving when Ctrl-C or SIGTERM has come.
struct Stop {};

void stopIfSignalled() {
  if (sys::breakRequested != 0 || sys::endRequested != 0) throw Stop{};
}

// A program that may be served: the file and the number of its first block.
struct ServedProgram {
  long number = 0;
  std::string digits;  // as the first block has them
  std::string path;
};

// The number of a first block such as "0 BEGIN PGM 4712 MM": the digits
// after the first "PGM" and its spaces, 1 to 8 of them, followed by a
// space or nothing. False for any other line.
bool firstBlockNumber(std::string_view line, std::string& digits) {
  const LineScan scan = scanLine(line);
  if (scan.marker == kNotFound) return false;
  std::size_t at = scan.marker + 3;
  if (at >= line.size() || line[at] != ' ') return false;
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t start = at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  if (at == start || at - start > wire::kMostNumberDigits) return false;
  if (at < line.size() && line[at] != ' ') return false;
  digits.assign(line.substr(start, at - start));
  return true;
}

// Closes a file of the serving, raising nothing; a number not open is no
// error.
void closeQuietly(int fileNumber) {
  const FileUse use = useOf(fileNumber);
  if (use == FileUse::kFree) return;
  setUse(fileNumber, FileUse::kFree);
  if (use == FileUse::kInput) {
    closeInputQuietly(fileNumber);
  } else {
    closeOutputQuietly(fileNumber);
  }
}

long numberValue(const std::string& digits) { return std::strtol(digits.c_str(), nullptr, 10); }

// "1 block", "99 blocks", in the user's language.
std::string blocksWords(std::size_t count) {
  return fill(trn("%s block", "%s blocks", count), {std::to_string(count)});
}

// What a line the control cannot take is, for both ends.
struct LineFault {
  std::size_t line = 0;  // 0 when none
  std::string words;     // for the operator
  std::string message;   // for the control's error heading
};

LineFault faultOf(std::string_view text, std::size_t lineNumber) {
  LineFault fault;
  const std::size_t at = wire::firstUnsendableByte(text);
  if (at == std::string_view::npos) return fault;
  const unsigned char c = static_cast<unsigned char>(text[at]);
  static const char kHex[] = "0123456789ABCDEF";
  const std::string hex = std::string(1, kHex[c >> 4]) + kHex[c & 15] + "h";
  fault.line = lineNumber;
  if (c >= 0x80) {
    fault.words = fill(tr("a byte above 127 (%s) that the 7-bit line cannot carry"), {hex});
    fault.message = "LINE " + std::to_string(lineNumber) + ": BYTE ABOVE 127";
  } else {
    fault.words = fill(tr("a control byte (%s) that no block may hold"), {hex});
    fault.message = "LINE " + std::to_string(lineNumber) + ": CONTROL BYTE";
  }
  return fault;
}

struct Tally {
  std::size_t requests = 0;
  std::size_t programsSent = 0;
  std::size_t blocksSent = 0;
  std::size_t programsStored = 0;
  std::size_t refusals = 0;
  std::size_t brokenOff = 0;  // given up, broken off, cut short
};

// How the sending of one program ended.
enum class SendEnd {
  kWhole,      // every block ACKed
  kSkipped,    // a heading asking for the next program came instead of an ACK
  kBrokenOff,  // another heading, or EOT, instead of an ACK
  kGivenUp,    // the control NAKed one block kMostNaks times
  kChanged,    // a line that cannot be sent, met while sending
};

class Server {
 public:
  Server(const ServeOptions& options, ServeFace& face, const sys::SerialPort& port)
      : options_(options), face_(face), port_(port) {
    if (!options.directory.empty()) {
      prefix_ = options.directory;
      if (!sys::isDirectorySeparator(prefix_.back())) prefix_ += sys::directorySeparator();
    }
  }

  void run() {
    announce();
    for (;;) dispatch(next());
  }

  std::string summary() const {
    const std::string requests =
        fill(trn("%s request", "%s requests", tally_.requests), {std::to_string(tally_.requests)});
    const std::string sent =
        fill(trn("%s program sent", "%s programs sent", tally_.programsSent), {std::to_string(tally_.programsSent)});
    // TRANSLATORS: the requests, the programs sent, their blocks, then
    // the programs stored, refused and broken off.
    return fill(tr("%s: %s (%s), %s stored, %s refused, %s broken off"),
                {requests, sent, blocksWords(tally_.blocksSent), std::to_string(tally_.programsStored),
                 std::to_string(tally_.refusals), std::to_string(tally_.brokenOff)});
  }

  // A file stored from the control that is not whole goes.
  void dropStoring() {
    if (storing_.empty()) return;
    closeQuietly(kStoredFile);
    sys::removeFile(storing_);
    storing_.clear();
  }

  const std::string& storingPath() const { return storing_; }

 private:
  // The operator's line, from the program's name on.
  void say(const std::string& words) { face_.say(std::string(kProgramName) + ": " + words + "\n"); }
  void tell(const std::string& words) {
    if (options_.verbose) say(words);
  }

  void announce() {
    const std::vector<ServedProgram> programs = lookUp();
    const std::string count = std::to_string(programs.size());
    const std::string port = shownName(options_.port);
    const std::string line = lineWords(options_.line);
    if (!options_.files.empty()) {
      const std::string files = std::to_string(options_.files.size());
      say(fill(trn("serving on %s (%s): %s program in %s of the files named",
                   "serving on %s (%s): %s programs in %s of the files named", programs.size()),
               {port, line, count, files}));
    } else if (prefix_.empty()) {
      say(fill(trn("serving on %s (%s): %s program in the current directory",
                   "serving on %s (%s): %s programs in the current directory", programs.size()),
               {port, line, count}));
    } else {
      say(fill(trn("serving on %s (%s): %s program in %s", "serving on %s (%s): %s programs in %s", programs.size()),
               {port, line, count, shownName(prefix_)}));
    }
    for (std::size_t i = 0; i + 1 < programs.size(); ++i) {
      if (programs[i].number == programs[i + 1].number) {
        say(fill(tr("program %s is in both %s and %s: a request for it is refused"),
                 {programs[i].digits, shownName(programs[i].path), shownName(programs[i + 1].path)}));
      }
    }
  }

  // The served programs as they are now, by number.
  std::vector<ServedProgram> lookUp() {
    std::vector<std::string> paths;
    if (!options_.files.empty()) {
      paths = options_.files;
    } else {
      std::vector<std::string> names;
      sys::listDirectory(prefix_, names);
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        // Hidden files, a program being stored among them, are not served.
        if (!name.empty() && name[0] != '.') paths.push_back(prefix_ + name);
      }
    }
    std::vector<ServedProgram> programs;
    for (const std::string& path : paths) {
      ServedProgram program;
      program.path = path;
      try {
        openForInput(kServedFile, path);
        const bool isProgram = !atEnd(kServedFile) && firstBlockNumber(readLineView(kServedFile), program.digits);
        closeQuietly(kServedFile);
        if (!isProgram) continue;
      } catch (const RunError&) {
        // No program: a directory, a file that cannot be read, a line too long.
        closeQuietly(kServedFile);
        continue;
      }
      program.number = numberValue(program.digits);
      programs.push_back(program);
    }
    std::stable_sort(programs.begin(), programs.end(),
                     [](const ServedProgram& a, const ServedProgram& b) { return a.number < b.number; });
    return programs;
  }

  // The control's bytes.

  // The next thing the control sent, waiting without a limit; DC1 and DC3
  // set the flow and are not given.
  Received next() {
    for (;;) {
      if (!held_.empty()) {
        Received item = std::move(held_.front());
        held_.pop_front();
        return item;
      }
      readMore(-1);
    }
  }

  // Reads what the port gives within the time (negative: waits on), into
  // the items held.
  void readMore(long timeoutMs) {
    char buffer[512];
    std::size_t got = 0;
    switch (sys::readSerial(port_, buffer, sizeof buffer, got, timeoutMs)) {
      case sys::SerialWait::kDone:
        break;
      case sys::SerialWait::kTimeout:
        return;
      case sys::SerialWait::kSignalled:
        throw Stop{};
      case sys::SerialWait::kGone:
        throw portGone();
    }
    for (std::size_t i = 0; i < got; ++i) {
      Received item;
      if (!reader_.take(buffer[i], item)) continue;
      if (item.kind == Received::kDc3) {
        if (!paused_) tell(tr("control sends DC3: sending paused"));
        paused_ = true;
      } else if (item.kind == Received::kDc1) {
        if (paused_) tell(tr("control sends DC1: sending goes on"));
        paused_ = false;
      } else {
        noteForms(item);
        held_.push_back(std::move(item));
      }
    }
  }

  RunError portGone() const {
    return RunError{kPortGoneError, kPlaceSerialPort,
                    N_("the serial port is gone (hung up, the cable pulled or the adapter unplugged)"),
                    options_.port.c_str()};
  }

  // The forms the sources leave open, told the first time each is met.
  void noteForms(const Received& item) {
    if (item.kind != Received::kHeading && item.kind != Received::kBlock) return;
    if (!item.checked) return;
    if (item.crlf && !toldCrlf_) {
      toldCrlf_ = true;
      say(tr("the control ends its frames with CR LF before ETB"));
    }
    if (item.padded && !toldPadding_) {
      toldPadding_ = true;
      say(tr("the control puts a space before ETB where the check would be a control byte"));
    }
    if (item.kind == Received::kHeading) {
      const Heading heading = wire::readHeading(item.text);
      if (heading.kind != Heading::kOther && (!toldLetter_ || heading.typeLetter != letter_)) {
        toldLetter_ = true;
        letter_ = heading.typeLetter;
        say(heading.typeLetter == 0
                ? std::string(tr("the control's headings carry no type letter before the number"))
                : fill(tr("the control's headings carry the type letter %s"),
                       {quotedText(std::string(1, heading.typeLetter))}));
      }
    }
  }

  // Bytes out.

  // Writes all of the bytes while the control lets them flow.
  void send(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kFlowPiece) {
      readMore(0);
      while (paused_) readMore(-1);
      const std::size_t size = std::min(kFlowPiece, bytes.size() - at);
      switch (sys::writeSerial(port_, bytes.data() + at, size)) {
        case sys::SerialWait::kDone:
        case sys::SerialWait::kTimeout:
          break;
        case sys::SerialWait::kSignalled:
          throw Stop{};
        case sys::SerialWait::kGone:
          throw portGone();
      }
      if (bytes.size() > 1) {
        const sys::SerialWait drained = sys::drainSerial(port_);
        if (drained == sys::SerialWait::kSignalled) throw Stop{};
        if (drained == sys::SerialWait::kGone) throw portGone();
      }
    }
  }

  void sendByte(char byte) { send(std::string(1, byte)); }

  void refuse(const std::string& message) {
    ++tally_.refusals;
    send(wire::errorHeadingFrame(message, options_.form));
  }

  // The requests.

  void dispatch(const Received& item) {
    switch (item.kind) {
      case Received::kHeading:
        heading(item);
        return;
      case Received::kBlock:
        // No program is being stored: nothing takes it.
        tell(tr("control sends a block while no program is being stored: NAK"));
        sendByte(wire::kNak);
        return;
      case Received::kEot:
      case Received::kEtx:
      case Received::kAck:
      case Received::kNak:
      case Received::kNoise:
      case Received::kDc1:
      case Received::kDc3:
        return;
    }
  }

  void heading(const Received& item) {
    if (!item.checked) {
      tell(tr("control's heading has a wrong check: NAK, the control sends it again"));
      sendByte(wire::kNak);
      return;
    }
    const Heading heading = wire::readHeading(item.text);
    ++tally_.requests;
    if (heading.kind == Heading::kOther) {
      say(fill(tr("control sends a heading not understood: %s; refused"), {quotedText(item.text)}));
      refuse("HEADING NOT UNDERSTOOD");
      return;
    }
    if (heading.kind == Heading::kGivesOutput) {
      store(heading);
      return;
    }
    sendByte(wire::kAck);
    if (heading.number.empty()) {
      sendEvery();
    } else {
      sendSelected(heading);
    }
  }

  std::string numberProblem(const Heading& heading) const {
    if (heading.numberTooLong) return tr("a number of more than 8 digits");
    if (heading.numberInvalid) return tr("a number that is not all digits");
    return std::string();
  }

  // Whether the program may be sent: every line one the control takes.
  // Counts its blocks; tells the fault on both ends.
  bool check(const ServedProgram& program, const std::string& request, std::size_t& blocks) {
    blocks = 0;
    LineFault fault;
    std::string failure;
    try {
      openForInput(kServedFile, program.path);
      while (!atEnd(kServedFile)) {
        const std::string_view line = readLineView(kServedFile);
        ++blocks;
        fault = faultOf(line, blocks);
        if (fault.line != 0) break;
      }
    } catch (const RunError& error) {
      failure = error.number == 15 ? std::string(tr("a line longer than 255 characters"))
                                   : fill(tr("cannot be read (error %s)"), {std::to_string(error.number)});
      fault.line = blocks + 1;
      fault.message = error.number == 15 ? "LINE " + std::to_string(blocks + 1) + " TOO LONG" : "PROGRAM CANNOT BE READ";
    }
    closeQuietly(kServedFile);
    if (fault.line == 0) return true;
    const std::string words = failure.empty() ? fault.words : failure;
    // TRANSLATORS: the file, its line, what is wrong with it, the request.
    say(fill(tr("%s: line %s: %s; %s: refused"), {shownName(program.path), std::to_string(fault.line), words, request}));
    refuse(fault.message);
    return false;
  }

  // Waits for the control's answer to a block: ACK, NAK, or a heading
  // instead. Blocks from the control are NAKed meanwhile.
  Received answer() {
    for (;;) {
      Received item = next();
      switch (item.kind) {
        case Received::kAck:
        case Received::kNak:
        case Received::kHeading:
        case Received::kEot:
          return item;
        case Received::kBlock:
          sendByte(wire::kNak);
          break;
        default:
          break;
      }
    }
  }

  // Sends the program's blocks, each until the control ACKs it; `first`
  // only its first block (the directory). `everyOne`: a heading that asks
  // for the next program skips this one.
  SendEnd sendBlocks(const ServedProgram& program, std::size_t total, bool everyOne, std::size_t& sent) {
    sent = 0;
    SendEnd end = SendEnd::kWhole;
    openForInput(kServedFile, program.path);
    const bool showProgress = total >= kLongTransfer;
    std::string frame;
    while (end == SendEnd::kWhole && !atEnd(kServedFile)) {
      const std::string_view line = readLineView(kServedFile);
      const LineFault fault = faultOf(line, sent + 1);
      if (fault.line != 0) {
        say(fill(tr("%s: line %s: %s (the file changed while it was sent); the transfer is broken off"),
                 {shownName(program.path), std::to_string(fault.line), fault.words}));
        send(wire::errorHeadingFrame(fault.message, options_.form));
        end = SendEnd::kChanged;
        break;
      }
      frame = wire::blockFrame(line, options_.form);
      int naks = 0;
      for (;;) {
        send(frame);
        Received reply = answer();
        // A heading damaged on the line is asked for again; the block's
        // answer is still to come.
        while (reply.kind == Received::kHeading && !reply.checked) {
          tell(tr("control's heading has a wrong check: NAK, the control sends it again"));
          sendByte(wire::kNak);
          reply = answer();
        }
        if (reply.kind == Received::kAck) {
          ++sent;
          ++tally_.blocksSent;
          if (showProgress) face_.progress(program.digits, sent, total);
          break;
        }
        if (reply.kind == Received::kNak) {
          ++naks;
          if (naks >= kMostNaks) {
            say(fill(tr("control NAKed block %s of program %s %s times: the transfer is given up"),
                     {std::to_string(sent + 1), program.digits, std::to_string(naks)}));
            send(wire::errorHeadingFrame("GIVEN UP AT BLOCK " + std::to_string(sent + 1), options_.form));
            end = SendEnd::kGivenUp;
            break;
          }
          tell(fill(tr("control NAKs block %s of program %s (%s of %s): sent again"),
                    {std::to_string(sent + 1), program.digits, std::to_string(naks), std::to_string(kMostNaks)}));
          continue;
        }
        if (reply.kind == Received::kHeading && everyOne) {
          const Heading heading = wire::readHeading(reply.text);
          if (heading.kind == Heading::kWantsInput && heading.number.empty()) {
            // Taken here: the next program answers it.
            sendByte(wire::kAck);
            ++tally_.requests;
            end = SendEnd::kSkipped;
            break;
          }
        }
        // Another request, or EOT: the control has broken off.
        if (reply.kind == Received::kHeading) held_.push_front(reply);
        end = SendEnd::kBrokenOff;
        break;
      }
    }
    closeQuietly(kServedFile);
    return end;
  }

  // How a program's sending ended, in words: the blocks the control
  // ACKed, and the one it answered with a heading when it skipped.
  std::string endWords(SendEnd end, std::size_t sent, std::size_t total) {
    if (end == SendEnd::kWhole) return fill(trn("%s block sent", "%s blocks sent", sent), {std::to_string(sent)});
    const std::string of = std::to_string(total);
    if (end == SendEnd::kSkipped) {
      return fill(trn("%s of %s block sent, then the next program asked for",
                      "%s of %s blocks sent, then the next program asked for", total),
                  {std::to_string(sent + 1), of});
    }
    const std::string done = std::to_string(sent);
    if (end == SendEnd::kBrokenOff) {
      return fill(trn("%s of %s block acknowledged, then the control broke off",
                      "%s of %s blocks acknowledged, then the control broke off", total),
                  {done, of});
    }
    if (end == SendEnd::kGivenUp) {
      return fill(trn("%s of %s block acknowledged, then given up", "%s of %s blocks acknowledged, then given up", total),
                  {done, of});
    }
    return fill(trn("%s of %s block acknowledged, then a line that cannot be sent",
                    "%s of %s blocks acknowledged, then a line that cannot be sent", total),
                {done, of});
  }

  // Read-in selected program, and blockwise transfer: one program by its
  // number, then ETX.
  void sendSelected(const Heading& heading) {
    const std::string request = fill(tr("control asks for program %s"), {heading.number});
    const std::string problem = numberProblem(heading);
    if (!problem.empty()) {
      say(fill(tr("control asks for program %s: %s; refused"), {quotedText(heading.number), problem}));
      refuse(heading.numberTooLong ? "PROGRAM NUMBER TOO LONG" : "INVALID PROGRAM NUMBER");
      return;
    }
    const long wanted = numberValue(heading.number);
    std::vector<ServedProgram> found;
    for (const ServedProgram& program : lookUp()) {
      if (program.number == wanted) found.push_back(program);
    }
    if (found.empty()) {
      say(fill(tr("%s: no served file begins with it; refused"), {request}));
      refuse("PGM " + heading.number + " NOT FOUND");
      return;
    }
    if (found.size() > 1) {
      std::string names;
      for (const ServedProgram& program : found) {
        names = names.empty() ? shownName(program.path) : fill(tr("%s and %s"), {names, shownName(program.path)});
      }
      say(fill(tr("%s: it is in %s; refused"), {request, names}));
      refuse("PGM " + heading.number + " IN " + std::to_string(found.size()) + " FILES");
      return;
    }
    std::size_t total = 0;
    if (!check(found[0], request, total)) return;
    std::size_t sent = 0;
    const SendEnd end = sendBlocks(found[0], total, false, sent);
    face_.progress(found[0].digits, 0, 0);
    if (end == SendEnd::kWhole) {
      sendByte(wire::kEtx);
      ++tally_.programsSent;
    } else {
      ++tally_.brokenOff;
    }
    // TRANSLATORS: the request, the file sent, how many blocks.
    say(fill(tr("%s: %s, %s"), {request, shownName(found[0].path), endWords(end, sent, total)}));
  }

  // Read-in all programs, the directory, a program offered: a heading
  // without a number. The programs go in the order of their numbers. Such
  // a heading, instead of an ACK or after a program's last block, asks for
  // the next program: it is ACKed and answered with the next program's
  // blocks, or with ETX once there is none.
  void sendEvery() {
    const std::string request = tr("control asks for every program");
    long after = -1;
    bool any = false;
    for (;;) {
      const std::vector<ServedProgram> programs = lookUp();
      auto it = std::find_if(programs.begin(), programs.end(),
                             [after](const ServedProgram& p) { return p.number > after; });
      if (it == programs.end()) {
        if (!any && programs.empty()) {
          say(fill(tr("%s: there is none; refused"), {request}));
          refuse("NO PROGRAM TO SEND");
          return;
        }
        sendByte(wire::kEtx);
        say(fill(tr("%s: no more programs, ETX sent"), {request}));
        return;
      }
      any = true;
      const ServedProgram program = *it;
      after = program.number;
      if (it + 1 != programs.end() && (it + 1)->number == program.number) {
        say(fill(tr("%s: program %s is in %s and %s; skipped"),
                 {request, program.digits, shownName(program.path), shownName((it + 1)->path)}));
        continue;
      }
      std::size_t total = 0;
      if (!check(program, request, total)) return;
      std::size_t sent = 0;
      const SendEnd end = sendBlocks(program, total, true, sent);
      face_.progress(program.digits, 0, 0);
      // TRANSLATORS: the request, the program's number, its file, how many blocks.
      say(fill(tr("%s: program %s: %s, %s"),
               {request, program.digits, shownName(program.path), endWords(end, sent, total)}));
      if (end == SendEnd::kSkipped) continue;
      if (end != SendEnd::kWhole) {
        ++tally_.brokenOff;
        return;
      }
      ++tally_.programsSent;
      if (!awaitNextRequest()) return;
    }
  }

  // After a whole program of every one: true when the control asks for
  // the next (the heading ACKed), false when it asks for something else
  // (left for the main loop) or ends with EOT.
  bool awaitNextRequest() {
    for (;;) {
      const Received item = next();
      if (item.kind == Received::kEot) return false;
      if (item.kind == Received::kBlock) {
        sendByte(wire::kNak);
        continue;
      }
      if (item.kind != Received::kHeading) continue;
      if (!item.checked) {
        tell(tr("control's heading has a wrong check: NAK, the control sends it again"));
        sendByte(wire::kNak);
        continue;
      }
      const Heading heading = wire::readHeading(item.text);
      if (heading.kind == Heading::kWantsInput && heading.number.empty()) {
        ++tally_.requests;
        sendByte(wire::kAck);
        return true;
      }
      held_.push_front(item);
      return false;
    }
  }

  // Output from the control: the program stored as DIR/<number>.H, in a
  // hidden file first, under its name only once ETX has come. An
  // existing file of that name is never replaced: the output is refused.
  void store(const Heading& heading) {
    const std::string request = fill(tr("control gives program %s"), {heading.number});
    const std::string problem = heading.number.empty() ? std::string(tr("no number to name it by")) : numberProblem(heading);
    if (!problem.empty()) {
      say(fill(tr("control gives program %s: %s; refused"), {quotedText(heading.number), problem}));
      refuse(heading.number.empty() ? "NO PROGRAM NUMBER" : heading.numberTooLong ? "PROGRAM NUMBER TOO LONG" : "INVALID PROGRAM NUMBER");
      return;
    }
    const std::string name = heading.number + ".H";
    // Both names as the name rule finds them: DIR in the case it has, an
    // existing 4712.h taken for 4712.H.
    const std::string target = resolvedName(prefix_ + name, kPlaceOpenForOutput);
    if (sys::entryExists(target)) {
      say(fill(tr("%s: refused: %s is there already and is kept as it is"), {request, shownName(target)}));
      refuse(name + " EXISTS ALREADY");
      return;
    }
    storing_ = resolvedName(prefix_ + "." + name + ".TMP", kPlaceOpenForOutput);
    try {
      openForOutput(kStoredFile, storing_);
    } catch (const RunError& error) {
      say(fill(tr("%s: %s cannot be created (error %s); refused"),
               {request, shownName(storing_), std::to_string(error.number)}));
      storing_.clear();
      refuse(name + " CANNOT BE WRITTEN");
      return;
    }
    sendByte(wire::kAck);
    std::size_t blocks = 0;
    for (;;) {
      const Received item = next();
      if (item.kind == Received::kBlock) {
        std::string why;
        if (!item.checked) {
          why = tr("a wrong check");
        } else if (item.tooLong || item.text.size() > kMostStoredLine) {
          why = tr("more than 255 characters");
        } else if (wire::firstUnsendableByte(item.text) != std::string::npos) {
          why = tr("a byte that is no 7-bit character");
        }
        if (!why.empty()) {
          tell(fill(tr("block %s of program %s has %s: NAK, the control sends it again"),
                    {std::to_string(blocks + 1), heading.number, why}));
          sendByte(wire::kNak);
          continue;
        }
        try {
          writeLine(kStoredFile, item.text);
        } catch (const RunError& error) {
          say(fill(tr("%s: %s cannot be written (error %s): nothing stored"),
                   {request, shownName(storing_), std::to_string(error.number)}));
          dropStoring();
          ++tally_.brokenOff;
          refuse(name + " CANNOT BE WRITTEN");
          return;
        }
        ++blocks;
        sendByte(wire::kAck);
        continue;
      }
      if (item.kind == Received::kEtx) {
        finishStoring(request, target, blocks);
        return;
      }
      if (item.kind == Received::kHeading && !item.checked) {
        // Damaged on the line, perhaps a block whose STX it was: asked for
        // again.
        tell(tr("control's heading has a wrong check: NAK, the control sends it again"));
        sendByte(wire::kNak);
        continue;
      }
      if (item.kind == Received::kHeading || item.kind == Received::kEot) {
        say(fill(tr("%s: broken off after %s: nothing stored"), {request, blocksWords(blocks)}));
        dropStoring();
        ++tally_.brokenOff;
        if (item.kind == Received::kHeading) held_.push_front(item);
        return;
      }
    }
  }

  void finishStoring(const std::string& request, const std::string& target, std::size_t blocks) {
    try {
      closeFile(kStoredFile);
    } catch (const RunError& error) {
      say(fill(tr("%s: %s cannot be written (error %s): nothing stored"),
               {request, shownName(storing_), std::to_string(error.number)}));
      dropStoring();
      ++tally_.brokenOff;
      return;
    }
    const int moved = sys::moveToNewName(storing_, target);
    if (moved != 0) {
      say(fill(moved == sys::kFileErrorAccessDenied ? tr("%s: %s came meanwhile; the program is kept as %s")
                                                    : tr("%s: %s cannot be made; the program is kept as %s"),
               {request, shownName(target), shownName(storing_)}));
      storing_.clear();
      ++tally_.refusals;
      return;
    }
    storing_.clear();
    ++tally_.programsStored;
    say(fill(tr("%s: stored as %s, %s"), {request, shownName(target), blocksWords(blocks)}));
  }

  const ServeOptions& options_;
  ServeFace& face_;
  const sys::SerialPort& port_;
  std::string prefix_;  // DIR with its separator, or empty
  wire::FrameReader reader_;
  std::deque<Received> held_;
  bool paused_ = false;
  Tally tally_;
  std::string storing_;  // the hidden file being stored, while it is
  bool toldCrlf_ = false;
  bool toldPadding_ = false;
  bool toldLetter_ = false;
  char letter_ = 0;
};

// The words of the error, in English; the report translates them.
const char* openWords(int error) {
  switch (error) {
    case sys::kSerialNoSuchPort:
      return N_("no such serial port");
    case sys::kSerialAccessDenied:
      return N_("access to the serial port denied (the group that may open it, such as dialout)");
    case sys::kSerialInUse:
      return N_("the serial port is in use by another program");
    case sys::kSerialNotTerminal:
      return N_("not a serial port");
    case sys::kSerialSettingsRefused:
      return N_("the serial port does not take the speed or format");
    default:
      return N_("the serial port cannot be opened");
  }
}

// How the serving ended: how, what it did, and a program being stored
// that was dropped.
std::string stopWords(const char* how, const Server& server, const std::string& cut) {
  if (cut.empty()) return fill(tr("%s; %s"), {how, server.summary()});
  return fill(tr("%s; %s; the program being stored is dropped"), {how, server.summary()});
}

}  // namespace

std::string readBaud(const std::string& text, long& baud) {
  if (!text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string::npos) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (std::find(std::begin(kBauds), std::end(kBauds), value) != std::end(kBauds)) {
      baud = value;
      return std::string();
    }
  }
  return fill(tr("invalid baud rate: %s (110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200)"),
              {quotedText(text)});
}

std::string readFormat(const std::string& text, sys::SerialSettings& line) {
  const std::string problem =
      fill(tr("invalid format: %s (data bits 7 or 8, parity N, E or O, stop bits 1 or 2: 7E1)"), {quotedText(text)});
  if (text.size() != 3) return problem;
  const char bits = text[0];
  const char parity = static_cast<char>(text[1] & ~0x20);
  const char stops = text[2];
  if ((bits != '7' && bits != '8') || (parity != 'N' && parity != 'E' && parity != 'O') ||
      (stops != '1' && stops != '2')) {
    return problem;
  }
  line.dataBits = bits - '0';
  line.parity = parity == 'N' ? sys::Parity::kNone : parity == 'E' ? sys::Parity::kEven : sys::Parity::kOdd;
  line.stopBits = stops - '0';
  return std::string();
}

std::string lineWords(const sys::SerialSettings& line) {
  std::string format = std::to_string(line.dataBits);
  format += line.parity == sys::Parity::kNone ? 'N' : line.parity == sys::Parity::kEven ? 'E' : 'O';
  format += std::to_string(line.stopBits);
  if (line.rtsCts) format += " RTS/CTS";
  // TRANSLATORS: the speed, then the format such as 7E1.
  return fill(tr("%s baud %s"), {std::to_string(line.baud), format});
}

int servePrograms(const ServeOptions& options, ServeFace& face) {
  sys::SerialPort port;
  long systemError = 0;
  const int opened = sys::openSerialPort(options.port, options.line, port, systemError);
  if (opened != sys::kSerialOk) {
    throw RunError{kPortUnavailableError, kPlaceSerialPort, openWords(opened), options.port.c_str()};
  }
  // A signal that cuts a file's read or write short ends the serving too.
  setInterruptionCheck(&stopIfSignalled);
  Server server(options, face, port);
  const auto finish = [&]() {
    server.dropStoring();
    closeQuietly(kServedFile);
    sys::closeSerialPort(port);
    setInterruptionCheck(nullptr);
  };
  try {
    server.run();
  } catch (const Stop&) {
    const bool broke = sys::endRequested == 0;
    const std::string cut = server.storingPath();
    finish();
    face.progress(std::string(), 0, 0);
    face.say(std::string(kProgramName) + ": " + stopWords(broke ? tr("interrupted") : tr("terminated"), server, cut) + "\n");
    return broke ? 130 : 128 + sys::endRequested;
  } catch (...) {
    const std::string cut = server.storingPath();
    finish();
    face.progress(std::string(), 0, 0);
    face.say(std::string(kProgramName) + ": " + stopWords(tr("stopped"), server, cut) + "\n");
    throw;
  }
  finish();
  return 0;
}
