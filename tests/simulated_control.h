// A simulated control on the far end of a pseudo-terminal pair, for the
// tests of --serve. It speaks the control's side of the data interface as
// the notes on the control describe it (FE mode, the floppy unit's
// partner), on its own: its check, its frames and its exchanges are
// written here from those notes, not taken from the program. The program
// under test opens portName(); the control holds the master side, so
// closing it is the line's hang-up.
#ifndef TNCSPLIT_TESTS_SIMULATED_CONTROL_H_
#define TNCSPLIT_TESTS_SIMULATED_CONTROL_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class SimulatedControl {
 public:
  // The control bytes of the interface.
  static constexpr char SOH = 0x01, STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, DC1 = 0x11, DC3 = 0x13,
                        NAK = 0x15, ETB = 0x17;

  SimulatedControl();
  ~SimulatedControl();
  SimulatedControl(const SimulatedControl&) = delete;
  SimulatedControl& operator=(const SimulatedControl&) = delete;

  // The peripheral's side: the pseudo-terminal's slave.
  const std::string& portName() const { return portName_; }

  // Waits until the peripheral has opened the port and set it raw.
  bool awaitPeripheral(int timeoutMs);

  // The XOR of every byte from SOH or STX up to and including ETB.
  static unsigned char check(const std::string& frame);
  // "SOH %4712E ETB BCC DC1" for the body "%4712E".
  static std::string heading(const std::string& body);
  // "STX text ETB BCC".
  static std::string block(const std::string& text);

  void send(const std::string& bytes);
  // The line's hang-up: the control's end closed.
  void hangUp();

  // What came from the peripheral, as the control reads it.
  struct Item {
    enum Kind { kAck, kNak, kEtx, kEot, kBlock, kErrorHeading, kOther, kTimeout, kHungUp };
    Kind kind = kTimeout;
    std::string text;      // of a block or heading: without CR LF and
                           // trailing spaces
    std::string raw;       // the frame as it came, check included
    bool checked = false;  // the check is right
    char byte = 0;         // of kOther
  };
  // The next item, waiting at most timeoutMs.
  Item receive(int timeoutMs);
  // Bytes that came within the time, whatever they are (for a pause).
  std::string bytesWithin(int timeoutMs);

  // What the control does with each block it reads in.
  enum class Answer {
    kAck,
    kNak,           // as for a check it found wrong
    kHeadingNext,   // a new heading without a number instead of the ACK
    kAckThenNext,   // the ACK, then a new heading without a number (after
                    // a program's last block, reading in every program)
    kHangUp,
  };
  using BlockAnswer = std::function<Answer(std::size_t index, const Item& block)>;

  // Read-in selected program, and blockwise transfer: the heading,
  // repeated on NAK, then each block ACKed or NAKed (a wrong check is
  // NAKed whatever the answer says), until ETX (answered with EOT), an
  // error heading, a hang-up, or a wait of more than timeoutMs.
  struct ReadIn {
    bool headingAcked = false;
    int headingNaks = 0;
    std::vector<std::string> blocks;  // the ACKed texts, unless counting only
    std::size_t blockCount = 0;       // blocks ACKed
    std::size_t repeats = 0;          // blocks that came again after a NAK
    bool etx = false;
    std::string error;                // the error heading's message
    Item::Kind end = Item::kTimeout;  // what ended it
  };
  ReadIn readIn(const std::string& headingBody, const BlockAnswer& answer = nullptr, int timeoutMs = 10000,
                bool keepBlocks = true);

  // Output from the control: the heading, then each block until the
  // peripheral ACKs it (at most 3 repeats), then ETX EOT. A NAK of the
  // heading sends it again. `corrupt` says which sends of which block go
  // out with a wrong check (send number 0 is the first).
  struct Output {
    bool headingAcked = false;
    std::string error;  // the error heading the peripheral sent instead
    std::size_t blocksAcked = 0;
    std::size_t naks = 0;
    bool whole = false;  // every block ACKed, ETX EOT sent
  };
  Output output(const std::string& headingBody, const std::vector<std::string>& blocks,
                const std::function<bool(std::size_t block, int send)>& corrupt = nullptr,
                int timeoutMs = 10000);

 private:
  int master_ = -1;
  std::string portName_;
  std::string pending_;  // bytes read and not yet taken
  bool hungUp_ = false;
};

#endif  // TNCSPLIT_TESTS_SIMULATED_CONTROL_H_
