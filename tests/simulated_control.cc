#include "simulated_control.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

namespace {

long long nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

SimulatedControl::SimulatedControl() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
  const char* name = ptsname(master_);
  if (name == nullptr) throw std::runtime_error("no pseudo-terminal name");
  portName_ = name;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // A program started by the test must not hold the control's end open.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
}

SimulatedControl::~SimulatedControl() { hangUp(); }

bool SimulatedControl::awaitPeripheral(int timeoutMs) {
  const long long until = nowMs() + timeoutMs;
  while (nowMs() < until) {
    termios t{};
    if (tcgetattr(master_, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0) return true;
    usleep(2000);
  }
  return false;
}

unsigned char SimulatedControl::check(const std::string& frame) {
  unsigned char bcc = 0;
  for (const char c : frame) bcc ^= static_cast<unsigned char>(c);
  return bcc;
}

std::string SimulatedControl::heading(const std::string& body) {
  std::string frame = std::string(1, SOH) + body + ETB;
  return frame + static_cast<char>(check(frame)) + DC1;
}

std::string SimulatedControl::block(const std::string& text) {
  std::string frame = std::string(1, STX) + text + ETB;
  return frame + static_cast<char>(check(frame));
}

void SimulatedControl::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 10);
    } else {
      return;
    }
  }
}

void SimulatedControl::hangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  hungUp_ = true;
}

std::string SimulatedControl::bytesWithin(int timeoutMs) {
  const long long until = nowMs() + timeoutMs;
  std::string got = pending_;
  pending_.clear();
  while (master_ >= 0) {
    const long long left = until - nowMs();
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    if (n <= 0 && errno != EAGAIN && errno != EINTR) break;
  }
  return got;
}

SimulatedControl::Item SimulatedControl::receive(int timeoutMs) {
  const long long until = nowMs() + timeoutMs;
  Item item;
  std::string frame;  // a frame begun
  for (;;) {
    while (!pending_.empty()) {
      const char c = pending_[0];
      pending_.erase(0, 1);
      if (frame.empty()) {
        if (c == SOH || c == STX) {
          frame += c;
          continue;
        }
        item.byte = c;
        item.kind = c == ACK ? Item::kAck : c == NAK ? Item::kNak : c == ETX ? Item::kEtx : c == EOT ? Item::kEot : Item::kOther;
        return item;
      }
      frame += c;
      // The byte after ETB is the check.
      if (frame.size() >= 3 && frame[frame.size() - 2] == ETB) {
        item.kind = frame[0] == STX ? Item::kBlock : Item::kErrorHeading;
        item.raw = frame;
        item.checked = check(frame.substr(0, frame.size() - 1)) == static_cast<unsigned char>(frame.back());
        item.text = trimmed(frame.substr(1, frame.size() - 3));
        return item;
      }
    }
    if (master_ < 0) {
      item.kind = Item::kHungUp;
      return item;
    }
    const long long left = until - nowMs();
    if (left <= 0) {
      pending_ = frame + pending_;
      item.kind = Item::kTimeout;
      return item;
    }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      pending_.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      // The peripheral closed its end.
      item.kind = Item::kHungUp;
      return item;
    }
  }
}

SimulatedControl::ReadIn SimulatedControl::readIn(const std::string& headingBody, const BlockAnswer& answer,
                                                  int timeoutMs, bool keepBlocks) {
  ReadIn result;
  for (;;) {
    send(heading(headingBody));
    const Item reply = receive(timeoutMs);
    if (reply.kind == Item::kAck) break;
    if (reply.kind == Item::kNak && result.headingNaks < 3) {
      ++result.headingNaks;
      continue;
    }
    if (reply.kind == Item::kErrorHeading) result.error = reply.text;
    result.end = reply.kind;
    return result;
  }
  result.headingAcked = true;
  std::size_t index = 0;
  bool naked = false;
  for (;;) {
    const Item item = receive(timeoutMs);
    if (item.kind == Item::kBlock) {
      if (naked) ++result.repeats;
      Answer a = answer ? answer(index, item) : Answer::kAck;
      if (!item.checked) a = Answer::kNak;
      naked = a == Answer::kNak;
      switch (a) {
        case Answer::kAck:
          if (keepBlocks) result.blocks.push_back(item.text);
          ++result.blockCount;
          ++index;
          send(std::string(1, ACK));
          break;
        case Answer::kNak:
          send(std::string(1, NAK));
          break;
        case Answer::kHeadingNext:
        case Answer::kAckThenNext:
          if (keepBlocks) result.blocks.push_back(item.text);
          ++index;
          if (a == Answer::kAckThenNext) {
            ++result.blockCount;
            send(std::string(1, ACK));
          }
          send(heading("%E"));
          if (receive(timeoutMs).kind != Item::kAck) {
            result.end = Item::kOther;
            return result;
          }
          break;
        case Answer::kHangUp:
          hangUp();
          result.end = Item::kHungUp;
          return result;
      }
      continue;
    }
    if (item.kind == Item::kEtx) {
      result.etx = true;
      send(std::string(1, EOT));
      result.end = Item::kEtx;
      return result;
    }
    if (item.kind == Item::kErrorHeading) {
      result.error = item.text;
      result.end = item.kind;
      return result;
    }
    if (item.kind == Item::kOther) continue;
    result.end = item.kind;
    return result;
  }
}

SimulatedControl::Output SimulatedControl::output(const std::string& headingBody,
                                                  const std::vector<std::string>& blocks,
                                                  const std::function<bool(std::size_t, int)>& corrupt,
                                                  int timeoutMs) {
  Output result;
  for (int tries = 0;; ++tries) {
    send(heading(headingBody));
    const Item reply = receive(timeoutMs);
    if (reply.kind == Item::kAck) break;
    if (reply.kind == Item::kErrorHeading) result.error = reply.text;
    if (reply.kind != Item::kNak || tries == 3) return result;
  }
  result.headingAcked = true;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    bool acked = false;
    // The block and up to 3 repeats.
    for (int sendNumber = 0; sendNumber <= 3 && !acked; ++sendNumber) {
      std::string frame = block(blocks[i]);
      if (corrupt && corrupt(i, sendNumber)) frame.back() = static_cast<char>(frame.back() ^ 0x01);
      send(frame);
      const Item reply = receive(timeoutMs);
      if (reply.kind == Item::kAck) {
        acked = true;
      } else if (reply.kind == Item::kNak) {
        ++result.naks;
      } else {
        return result;
      }
    }
    if (!acked) return result;  // PROGRAM INCOMPLETE
    ++result.blocksAcked;
  }
  send(std::string(1, ETX) + EOT);
  result.whole = true;
  return result;
}
