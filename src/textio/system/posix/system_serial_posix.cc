#include "textio/system/system_serial.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "textio/system/system_console.h"
#include "textio/system/system_files.h"

namespace sys {

namespace {

// The longest single wait, so that the flags are looked at often enough.
constexpr long kWaitSliceMs = 100;

struct Speed {
  long baud;
  speed_t code;
};
constexpr Speed kSpeeds[] = {
    {110, B110},       {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},
    {4800, B4800},     {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},
    {115200, B115200},
};

bool signalled() { return breakRequested != 0 || endRequested != 0; }

int descriptorOf(const SerialPort& port) { return static_cast<int>(port.handle); }

// The settings a port had before it was opened, given back at its close.
struct SavedSettings {
  int descriptor = -1;
  termios settings{};
};
SavedSettings gSaved;

int openError(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return kSerialNoSuchPort;
    case EACCES:
    case EPERM:
    case EROFS:
      return kSerialAccessDenied;
    case EBUSY:
      return kSerialInUse;
    default:
      return kSerialFailed;
  }
}

}  // namespace

int openSerialPort(const std::string& name, const SerialSettings& settings, SerialPort& port,
                   long& systemError) {
  systemError = 0;
  // Non-blocking for good: an open never waits for a carrier, and every
  // wait is a poll that looks at the flags.
  const int descriptor = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    systemError = errno;
    return openError(errno);
  }
  const auto refuse = [descriptor, &systemError](int error, int why) {
    systemError = why;
    ::close(descriptor);
    return error;
  };
  if (!::isatty(descriptor)) return refuse(kSerialNotTerminal, ENOTTY);
  // No second program opens the port while this one serves on it (a
  // system without the request serves all the same).
  ::ioctl(descriptor, TIOCEXCL);
  termios old{};
  if (::tcgetattr(descriptor, &old) != 0) return refuse(kSerialNotTerminal, errno);
  const Speed* speed = std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                                    [&settings](const Speed& s) { return s.baud == settings.baud; });
  if (speed == std::end(kSpeeds)) return refuse(kSerialSettingsRefused, EINVAL);
  termios raw = old;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  // A character with a parity error arrives as 00h: no block holds it,
  // so its check fails and it is asked for again.
  if (settings.parity != Parity::kNone) raw.c_iflag |= INPCK;
  else raw.c_iflag &= ~INPCK;
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  raw.c_cflag |= (settings.dataBits == 7 ? CS7 : CS8) | CREAD | CLOCAL | HUPCL;
  if (settings.parity != Parity::kNone) raw.c_cflag |= PARENB;
  if (settings.parity == Parity::kOdd) raw.c_cflag |= PARODD;
  if (settings.stopBits == 2) raw.c_cflag |= CSTOPB;
  if (settings.rtsCts) raw.c_cflag |= CRTSCTS;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::cfsetispeed(&raw, speed->code) != 0 || ::cfsetospeed(&raw, speed->code) != 0) {
    return refuse(kSerialSettingsRefused, errno);
  }
  // Whatever waited in the port before the program came is no request;
  // once the port is raw, nothing is thrown away.
  ::tcflush(descriptor, TCIOFLUSH);
  if (::tcsetattr(descriptor, TCSANOW, &raw) != 0) return refuse(kSerialSettingsRefused, errno);
  gSaved.descriptor = descriptor;
  gSaved.settings = old;
  port.handle = descriptor;
  return kSerialOk;
}

SerialWait readSerial(const SerialPort& port, char* buffer, std::size_t size, std::size_t& got,
                      long timeoutMs) {
  got = 0;
  long waited = 0;
  for (;;) {
    if (signalled()) return SerialWait::kSignalled;
    const long slice = timeoutMs < 0 ? kWaitSliceMs : std::min(kWaitSliceMs, timeoutMs - waited);
    pollfd watch{descriptorOf(port), POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(slice));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return SerialWait::kGone;
    }
    if (ready == 0) {
      waited += slice;
      if (timeoutMs >= 0 && waited >= timeoutMs) return SerialWait::kTimeout;
      continue;
    }
    // Bytes that came before a hang-up are read first.
    const ssize_t n = ::read(descriptorOf(port), buffer, size);
    if (n > 0) {
      got = static_cast<std::size_t>(n);
      return SerialWait::kDone;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return SerialWait::kGone;
      continue;
    }
    // End of file on a tty is its hang-up; EIO and ENODEV a device gone.
    return SerialWait::kGone;
  }
}

SerialWait writeSerial(const SerialPort& port, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (signalled()) return SerialWait::kSignalled;
    const ssize_t n = ::write(descriptorOf(port), bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The line's flow holds the bytes (CTS, a full buffer).
      pollfd watch{descriptorOf(port), POLLOUT, 0};
      if (::poll(&watch, 1, static_cast<int>(kWaitSliceMs)) < 0 && errno != EINTR) return SerialWait::kGone;
      if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return SerialWait::kGone;
      continue;
    }
    return SerialWait::kGone;
  }
  return SerialWait::kDone;
}

SerialWait drainSerial(const SerialPort& port) {
  // tcdrain would wait past a signal held by SA_RESTART; the queue is
  // looked at instead.
  for (;;) {
    int queued = 0;
    if (::ioctl(descriptorOf(port), TIOCOUTQ, &queued) != 0) {
      return errno == EIO || errno == ENODEV || errno == ENXIO ? SerialWait::kGone : SerialWait::kDone;
    }
    if (queued <= 0) return SerialWait::kDone;
    if (signalled()) return SerialWait::kSignalled;
    pollfd watch{descriptorOf(port), 0, 0};
    ::poll(&watch, 1, 1);
    if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return SerialWait::kGone;
  }
}

void closeSerialPort(SerialPort& port) {
  if (!port.isOpen()) return;
  const int descriptor = descriptorOf(port);
  if (gSaved.descriptor == descriptor) {
    ::tcsetattr(descriptor, TCSANOW, &gSaved.settings);
    gSaved.descriptor = -1;
  }
  ::close(descriptor);
  port.handle = -1;
}

int moveToNewName(const std::string& from, const std::string& to) {
  // A hard link never replaces an entry; where the file system has none
  // (FAT on a memory card), the name is looked at right before the rename.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return kFileOk;
  }
  if (errno == EEXIST) return kFileErrorAccessDenied;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) {
    return fileErrorNumber(errno);
  }
  if (entryExists(to)) return kFileErrorAccessDenied;
  if (::rename(from.c_str(), to.c_str()) != 0) return fileErrorNumber(errno);
  return kFileOk;
}

}  // namespace sys
