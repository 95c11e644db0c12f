// Keys: the bytes a keyboard sends, decoded one byte at a time into the few
// keys an answer knows (printable characters, Backspace, Left, Esc, Enter).
// Every other key, escape sequences included, is consumed whole and handed
// on as kIgnored, so that no byte of an arrow or function key ever reaches
// the answer.
#ifndef TNCSPLIT_TEXTIO_SCREEN_KEYS_H_
#define TNCSPLIT_TEXTIO_SCREEN_KEYS_H_

#include <cstddef>
#include <deque>
#include <string>

enum class Key {
  kChar,       // a printable character 32..126, in KeyEvent::ch
  kBackspace,  // 8 or 127
  kLeft,       // ESC [ D or ESC O D
  kEsc,        // an ESC that no sequence follows
  kEnter,      // CR or LF (CR LF counts once)
  kIgnored,    // any other key or sequence, consumed whole
};

struct KeyEvent {
  Key key;
  unsigned char ch = 0;  // the character of kChar
  bool operator==(const KeyEvent& other) const {
    return key == other.key && ch == other.ch;
  }
};

// A byte-at-a-time decoder. feed() appends the keys that a byte completes;
// a byte in the middle of a sequence completes none, and partial() tells
// that more bytes are expected. A caller that sees no further byte within
// a short wait calls flush(): a lone ESC then becomes Esc, a cut-off
// sequence is dropped as kIgnored.
class KeyDecoder {
 public:
  void feed(unsigned char byte, std::deque<KeyEvent>& keys);
  void feed(const unsigned char* bytes, std::size_t count,
            std::deque<KeyEvent>& keys) {
    for (std::size_t i = 0; i < count; ++i) feed(bytes[i], keys);
  }
  void flush(std::deque<KeyEvent>& keys);
  bool partial() const { return state_ != State::kGround; }

 private:
  enum class State { kGround, kEscape, kSequence };
  void ground(unsigned char byte, std::deque<KeyEvent>& keys);
  void finishSequence(std::deque<KeyEvent>& keys);

  State state_ = State::kGround;
  bool afterCarriageReturn_ = false;
  std::string sequence_;  // ESC and what followed, capped in length
  bool overlong_ = false;  // the sequence ran past the cap
};

#endif  // TNCSPLIT_TEXTIO_SCREEN_KEYS_H_
