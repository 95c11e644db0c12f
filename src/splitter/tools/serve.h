// --serve: the program as the control's peripheral unit on a serial port.
// It answers the control's requests until it is stopped: a program read
// in by its number (also block by block, at the control's pace, in the
// memory of one block), every program one after the other, the first
// block of each (the directory), a program offered and skipped, and a
// program the control gives out, stored in DIR as <number>.H. The served
// programs are the files in DIR, or the FILEs named, each known by the
// number in its first block, looked up afresh at each request. Every
// refusal goes to the control as its error heading and to the operator in
// words; so does every form of the control's frames that the sources
// leave open, the first time it is met.
#ifndef TNCSPLIT_SPLITTER_TOOLS_SERVE_H_
#define TNCSPLIT_SPLITTER_TOOLS_SERVE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "splitter/tools/serve_protocol.h"
#include "textio/system/system_serial.h"

// The file numbers of a program being sent and of one being stored.
constexpr int kServedFile = 4;
constexpr int kStoredFile = 5;

// The errors of the port: it cannot be opened, is no serial port or does
// not take the settings (68); it is gone while it serves (57).
constexpr int kPortUnavailableError = 68;
constexpr int kPortGoneError = 57;

// Times the control may NAK one block before the transfer is given up.
constexpr int kMostNaks = 3;

// A transfer of at least this many blocks shows its progress.
constexpr std::size_t kLongTransfer = 1000;

struct ServeOptions {
  std::string port;
  std::string directory;           // DIR, empty for the current one
  std::vector<std::string> files;  // the FILEs served instead of DIR's
  sys::SerialSettings line;
  wire::SendForm form;
  bool verbose = false;  // every NAK and repeat, each way
};

// --baud: one of the speeds of the list (110 to 115200); empty when text
// is one, else what is wrong.
std::string readBaud(const std::string& text, long& baud);
// --format: data bits (7, 8), parity (N, E, O), stop bits (1, 2), such as
// 7E1; empty when text is one, else what is wrong.
std::string readFormat(const std::string& text, sys::SerialSettings& line);
// "9600 baud 7E1", "... RTS/CTS".
std::string lineWords(const sys::SerialSettings& line);

// What the operator is told, as the run goes.
class ServeFace {
 public:
  virtual ~ServeFace() = default;
  // One whole line for standard error, with its line end.
  virtual void say(const std::string& line) = 0;
  // A long transfer has sent `sent` of `total` blocks of the program;
  // called for every block. Total 0: the transfer is over (a progress
  // line shown goes).
  virtual void progress(const std::string& number, std::size_t sent, std::size_t total) = 0;
};

// Serves until Ctrl-C or SIGTERM (it sets the interruption check of the
// files for its length), then tells a summary and returns 130 or 128 + the
// signal. RunError kPortUnavailableError when the port cannot be used,
// kPortGoneError when it goes (the summary told first), its file pointing
// into options.port, which must outlive the report; a file stored from the
// control but not whole is removed on every way out.
int servePrograms(const ServeOptions& options, ServeFace& face);

#endif  // TNCSPLIT_SPLITTER_TOOLS_SERVE_H_
