#include "splitter/tools/serve_protocol.h"

namespace wire {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;

// Start byte, text, [CR LF], [space], ETB, check.
std::string frame(char start, std::string_view text, const SendForm& form) {
  std::string out;
  out.reserve(text.size() + 6);
  out += start;
  out.append(text.data(), text.size());
  if (form.crlf) out += "\r\n";
  unsigned char check = blockCheck(out) ^ static_cast<unsigned char>(kEtb);
  if (form.spaceForCheck && check < kFirstPrintable) {
    out += ' ';
    check ^= ' ';
  }
  out += kEtb;
  out += static_cast<char>(check);
  return out;
}

}  // namespace

unsigned char blockCheck(std::string_view frame) {
  unsigned char check = 0;
  for (const char c : frame) check ^= static_cast<unsigned char>(c);
  return check;
}

std::string blockFrame(std::string_view text, const SendForm& form) { return frame(kStx, text, form); }

std::string errorHeadingFrame(std::string_view message, const SendForm& form) {
  return frame(kSoh, message.substr(0, kMostMessage), SendForm{false, form.spaceForCheck});
}

std::size_t firstUnsendableByte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < kFirstPrintable || c >= 0x7F) return i;
  }
  return std::string_view::npos;
}

void FrameReader::reset() {
  state_ = State::kIdle;
  text_.clear();
}

bool FrameReader::take(char byte, Received& out) {
  const unsigned char u = static_cast<unsigned char>(byte);
  if (state_ == State::kCheck) {
    // The check, whatever byte it is.
    state_ = State::kIdle;
    out = Received{};
    out.kind = heading_ ? Received::kHeading : Received::kBlock;
    out.checked = u == check_;
    out.tooLong = tooLong_;
    std::string text = std::move(text_);
    text_.clear();
    // A space before ETB that lifted the check out of the control bytes.
    if (!text.empty() && text.back() == ' ' && (check_ ^ ' ') < kFirstPrintable) {
      out.padded = true;
      text.pop_back();
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
      out.crlf = true;
      text.pop_back();
    }
    out.text = std::move(text);
    return true;
  }
  if (byte == kSoh || byte == kStx) {
    state_ = State::kText;
    heading_ = byte == kSoh;
    tooLong_ = false;
    text_.clear();
    check_ = u;
    return false;
  }
  if (state_ == State::kText) {
    if (byte == kEtb) {
      check_ ^= u;
      state_ = State::kCheck;
      return false;
    }
    if (byte != kEtx && byte != kEot && byte != kDc1 && byte != kDc3) {
      check_ ^= u;
      if (text_.size() < kMostFrameText) {
        text_ += byte;
      } else {
        tooLong_ = true;
      }
      return false;
    }
    // ETX or EOT cut the frame off; DC1 and DC3 are the flow.
    if (byte == kEtx || byte == kEot) reset();
  }
  out = Received{};
  out.byte = byte;
  switch (byte) {
    case kAck: out.kind = Received::kAck; break;
    case kNak: out.kind = Received::kNak; break;
    case kEot: out.kind = Received::kEot; break;
    case kEtx: out.kind = Received::kEtx; break;
    case kDc1: out.kind = Received::kDc1; break;
    case kDc3: out.kind = Received::kDc3; break;
    default: out.kind = Received::kNoise; break;
  }
  return true;
}

Heading readHeading(std::string_view text) {
  Heading heading;
  std::string bare;
  for (const char c : text) {
    if (c != ' ') bare += c;
  }
  if (bare.empty()) return heading;
  const char last = bare.back();
  if (last != 'E' && last != 'A') return heading;
  bare.pop_back();
  std::size_t at = 0;
  if (!bare.empty() && (bare[0] < '0' || bare[0] > '9')) {
    heading.typeLetter = bare[0];
    at = 1;
  }
  heading.number = bare.substr(at);
  if (heading.number.find_first_not_of("0123456789") != std::string::npos) {
    heading.numberInvalid = true;
  } else if (heading.number.size() > kMostNumberDigits) {
    heading.numberTooLong = true;
  }
  heading.kind = last == 'E' ? Heading::kWantsInput : Heading::kGivesOutput;
  return heading;
}

}  // namespace wire
