// System serial: the serial port the control talks on, as each operating
// system opens and sets it (a tty device or pseudo-terminal with termios
// on POSIX systems, a COM port with its DCB and timeouts on Windows). The
// port is raw: every byte passes as it is, no flow-control byte is taken
// out of the data (the control's DC1 and DC3 are read by the protocol,
// since a block check may be either byte), no line end is changed. Waits
// look at the break and end flags of system_console.h at least ten times
// a second, so that Ctrl-C and SIGTERM end a wait that no byte ends. One
// implementation per system (system_serial_posix.cc,
// system_serial_win32.cc), chosen by the build.
#ifndef TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_SERIAL_H_
#define TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_SERIAL_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace sys {

enum class Parity { kNone, kEven, kOdd };

// The line's settings: speed and character format, and whether RTS/CTS
// hold the flow.
struct SerialSettings {
  long baud = 9600;
  int dataBits = 7;  // 7 or 8
  Parity parity = Parity::kEven;
  int stopBits = 1;  // 1 or 2
  bool rtsCts = false;
};

// Why a port could not be opened or used.
enum SerialError : int {
  kSerialOk = 0,
  kSerialNoSuchPort,       // no device of that name
  kSerialAccessDenied,     // the device may not be opened (a group such as dialout)
  kSerialInUse,            // another program holds the port
  kSerialNotTerminal,      // a file or device that is no serial port
  kSerialSettingsRefused,  // the port does not take the speed or format
  kSerialFailed,           // another failure of the system
};

// An open port; handle is -1 while nothing is open.
struct SerialPort {
  std::intptr_t handle = -1;
  bool isOpen() const { return handle != -1; }
};

// Opens the port (a device path; on Windows "COM1", or "\\.\COM10") for
// reading and writing, held by this program alone, never becoming the
// process's controlling terminal, and sets it raw with the settings. The
// system's own error code goes to systemError for the words.
int openSerialPort(const std::string& name, const SerialSettings& settings, SerialPort& port,
                   long& systemError);

// What a read, a write or a drain came to.
enum class SerialWait {
  kDone,       // bytes were read (got > 0), or all were written or sent
  kTimeout,    // nothing came within the time given
  kSignalled,  // breakRequested or endRequested is set: look at them
  kGone,       // the port hung up or disappeared (a closed pseudo-terminal,
               // an unplugged adapter, the carrier lost where it is watched)
};

// Waits at most timeoutMs (negative: without a limit) for bytes and reads
// those that are there, up to size.
SerialWait readSerial(const SerialPort& port, char* buffer, std::size_t size, std::size_t& got,
                      long timeoutMs);

// Writes all the bytes, waiting as long as the line's flow holds them.
// kSignalled may leave a part unwritten.
SerialWait writeSerial(const SerialPort& port, const char* bytes, std::size_t size);

// Waits until every byte written has left the port.
SerialWait drainSerial(const SerialPort& port);

// Closes the port, its old settings given back; a port not open is no
// error.
void closeSerialPort(SerialPort& port);

// Moves a file to a name where no entry is: an existing entry of that
// name is never replaced (75 then). 0 or the error number of
// system_files.h.
int moveToNewName(const std::string& from, const std::string& to);

}  // namespace sys

#endif  // TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_SERIAL_H_
