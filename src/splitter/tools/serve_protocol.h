// The control's data interface, as its peripheral unit speaks it: the
// control bytes, the block check (BCC), the frames sent (a data block, the
// error heading) and a reader that makes frames and single bytes of what
// the control sends. Bytes only: no port, no file. Where the control's
// forms are not known for sure (CR LF before ETB, a space before ETB that
// keeps the check from being a control byte, the type letter of a
// heading), every form is read, and the reader says which it met.
#ifndef TNCSPLIT_SPLITTER_TOOLS_SERVE_PROTOCOL_H_
#define TNCSPLIT_SPLITTER_TOOLS_SERVE_PROTOCOL_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace wire {

constexpr char kSoh = 0x01;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kEot = 0x04;
constexpr char kAck = 0x06;
constexpr char kDc1 = 0x11;
constexpr char kDc3 = 0x13;
constexpr char kNak = 0x15;
constexpr char kEtb = 0x17;

// The most characters of the error heading's message.
constexpr std::size_t kMostMessage = 32;
// The most program-number digits of a heading.
constexpr std::size_t kMostNumberDigits = 8;
// A frame's text is kept up to this many bytes; a longer one is read to
// its end and marked, never held whole.
constexpr std::size_t kMostFrameText = 1024;

// The XOR of every byte of the frame, from its SOH or STX up to and
// including its ETB.
unsigned char blockCheck(std::string_view frame);

// How the blocks this program sends end.
struct SendForm {
  bool crlf = false;        // CR LF before ETB
  bool spaceForCheck = true;  // a space before ETB where the check would
                              // otherwise be below 20h
};

// STX text [CR LF] [space] ETB BCC.
std::string blockFrame(std::string_view text, const SendForm& form);

// SOH message ETB BCC, the message cut to kMostMessage characters (the
// same space rule as blocks).
std::string errorHeadingFrame(std::string_view message, const SendForm& form);

// A byte that no line the control takes may hold: below 20h, 7Fh, or
// above 7Fh (7-bit ASCII only). Where the first one stands, or npos.
std::size_t firstUnsendableByte(std::string_view text);

// What the reader made of the bytes: a single byte or a whole frame.
struct Received {
  enum Kind { kAck, kNak, kEot, kEtx, kDc1, kDc3, kHeading, kBlock, kNoise };
  Kind kind = kNoise;
  std::string text;        // of a heading or block: between SOH or STX and
                           // ETB, without CR LF and a padding space
  bool checked = false;    // the BCC is right
  bool tooLong = false;    // more than kMostFrameText bytes of text
  bool crlf = false;       // the text ended with CR LF (or CR, or LF)
  bool padded = false;     // a space stood before ETB for the check's sake
  char byte = 0;           // of a single byte (kNoise: which)
};

// Reads the control's bytes one at a time. A SOH or STX begins a frame
// wherever it comes (a frame cut off is forgotten), the byte after ETB is
// the check whatever it is, DC1 and DC3 inside a frame are the flow and
// stay out of its text, ETX or EOT inside a frame end it unread.
class FrameReader {
 public:
  // True when the byte completes something, which is then in `out`.
  bool take(char byte, Received& out);
  // Forgets a frame begun (after a hang-up).
  void reset();
  // Inside a frame.
  bool inFrame() const { return state_ != State::kIdle; }

 private:
  enum class State { kIdle, kText, kCheck };
  State state_ = State::kIdle;
  bool heading_ = false;
  bool tooLong_ = false;
  unsigned char check_ = 0;
  std::string text_;
};

// A heading's text read: what the control asks for.
struct Heading {
  enum Kind { kWantsInput, kGivesOutput, kOther };
  Kind kind = kOther;
  char typeLetter = 0;   // '%', 'H', ... before the number; 0 for none
  std::string number;    // the digits, as sent; empty for none
  // The number is no number a file may be named after: more than
  // kMostNumberDigits digits, or more than digits.
  bool numberTooLong = false;
  bool numberInvalid = false;
};
// "%4712E", "H15E", "%E", "4712A", with any spaces between.
Heading readHeading(std::string_view text);

}  // namespace wire

#endif  // TNCSPLIT_SPLITTER_TOOLS_SERVE_PROTOCOL_H_
