// System serial on Windows: a COM port opened as \\.\COMn, set with its
// DCB, read and written with timeouts short enough that the flags are
// looked at ten times a second. A port that is gone (an unplugged adapter)
// fails its reads and writes, or its modem status.
#include "textio/system/system_serial.h"

#include "textio/system/system_console.h"
#include "textio/system/system_files.h"
#include "textio/system/win/cp866_wide.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace sys {

namespace {

constexpr DWORD kWaitSliceMs = 100;

bool signalled() { return breakRequested != 0 || endRequested != 0; }

HANDLE handleOf(const SerialPort& port) { return reinterpret_cast<HANDLE>(port.handle); }

// "COM1" and "com12" as the device namespace has them; a name that
// already starts with \\.\ (or any other path) as it is.
std::wstring deviceName(const std::string& name) {
  const std::wstring wide = wideOfCp866(name);
  if (wide.size() > 3 && (wide[0] == L'C' || wide[0] == L'c') && (wide[1] == L'O' || wide[1] == L'o') &&
      (wide[2] == L'M' || wide[2] == L'm') && wide.find_first_not_of(L"0123456789", 3) == std::wstring::npos) {
    return L"\\\\.\\" + wide;
  }
  return wide;
}

int openError(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
      return kSerialNoSuchPort;
    case ERROR_ACCESS_DENIED:
      // A COM port opened by another program is refused this way.
      return kSerialInUse;
    case ERROR_SHARING_VIOLATION:
      return kSerialInUse;
    default:
      return kSerialFailed;
  }
}

bool goneCode(DWORD code) {
  return code == ERROR_DEVICE_REMOVED || code == ERROR_BAD_COMMAND || code == ERROR_ACCESS_DENIED ||
         code == ERROR_OPERATION_ABORTED || code == ERROR_GEN_FAILURE || code == ERROR_INVALID_HANDLE ||
         code == ERROR_DEV_NOT_EXIST || code == ERROR_NOT_READY;
}

struct SavedSettings {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DCB dcb{};
  COMMTIMEOUTS timeouts{};
};
SavedSettings gSaved;

}  // namespace

int openSerialPort(const std::string& name, const SerialSettings& settings, SerialPort& port,
                   long& systemError) {
  systemError = 0;
  const HANDLE handle = ::CreateFileW(deviceName(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    systemError = static_cast<long>(::GetLastError());
    return openError(static_cast<DWORD>(systemError));
  }
  const auto refuse = [handle, &systemError](int error) {
    systemError = static_cast<long>(::GetLastError());
    ::CloseHandle(handle);
    return error;
  };
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (::GetFileType(handle) != FILE_TYPE_CHAR || !::GetCommState(handle, &dcb)) {
    return refuse(kSerialNotTerminal);
  }
  COMMTIMEOUTS oldTimeouts{};
  ::GetCommTimeouts(handle, &oldTimeouts);
  const DCB old = dcb;
  dcb.BaudRate = static_cast<DWORD>(settings.baud);
  dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
  dcb.Parity = settings.parity == Parity::kEven ? EVENPARITY : settings.parity == Parity::kOdd ? ODDPARITY : NOPARITY;
  dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = settings.parity != Parity::kNone;
  dcb.fOutxCtsFlow = settings.rtsCts;
  dcb.fRtsControl = settings.rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  // Whatever waited in the port before the program came is no request;
  // once the port is set, nothing is thrown away.
  ::PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
  if (!::SetCommState(handle, &dcb)) return refuse(kSerialSettingsRefused);
  // A read returns at once with what is there, or after the slice with
  // nothing; a write that the flow holds returns after the slice with
  // what went out.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = kWaitSliceMs;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = kWaitSliceMs;
  if (!::SetCommTimeouts(handle, &timeouts)) return refuse(kSerialSettingsRefused);
  gSaved.handle = handle;
  gSaved.dcb = old;
  gSaved.timeouts = oldTimeouts;
  port.handle = reinterpret_cast<std::intptr_t>(handle);
  return kSerialOk;
}

SerialWait readSerial(const SerialPort& port, char* buffer, std::size_t size, std::size_t& got,
                      long timeoutMs) {
  got = 0;
  long waited = 0;
  for (;;) {
    if (signalled()) return SerialWait::kSignalled;
    DWORD n = 0;
    const DWORD ask = size > 0xFFFF ? 0xFFFF : static_cast<DWORD>(size);
    if (!::ReadFile(handleOf(port), buffer, ask, &n, nullptr)) {
      const DWORD code = ::GetLastError();
      if (goneCode(code)) return SerialWait::kGone;
      DWORD errors = 0;
      ::ClearCommError(handleOf(port), &errors, nullptr);
      continue;
    }
    if (n > 0) {
      got = n;
      return SerialWait::kDone;
    }
    DWORD status = 0;
    if (!::GetCommModemStatus(handleOf(port), &status) && goneCode(::GetLastError())) return SerialWait::kGone;
    waited += static_cast<long>(kWaitSliceMs);
    if (timeoutMs >= 0 && waited >= timeoutMs) return SerialWait::kTimeout;
  }
}

SerialWait writeSerial(const SerialPort& port, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (signalled()) return SerialWait::kSignalled;
    DWORD n = 0;
    const std::size_t left = size - done;
    const DWORD ask = left > 0xFFFF ? 0xFFFF : static_cast<DWORD>(left);
    if (!::WriteFile(handleOf(port), bytes + done, ask, &n, nullptr)) {
      const DWORD code = ::GetLastError();
      if (goneCode(code)) return SerialWait::kGone;
      DWORD errors = 0;
      ::ClearCommError(handleOf(port), &errors, nullptr);
    }
    done += n;
  }
  return SerialWait::kDone;
}

SerialWait drainSerial(const SerialPort& port) {
  for (;;) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handleOf(port), &errors, &status)) {
      return goneCode(::GetLastError()) ? SerialWait::kGone : SerialWait::kDone;
    }
    if (status.cbOutQue == 0) return SerialWait::kDone;
    if (signalled()) return SerialWait::kSignalled;
    ::Sleep(1);
  }
}

void closeSerialPort(SerialPort& port) {
  if (!port.isOpen()) return;
  const HANDLE handle = handleOf(port);
  if (gSaved.handle == handle) {
    ::SetCommState(handle, &gSaved.dcb);
    ::SetCommTimeouts(handle, &gSaved.timeouts);
    gSaved.handle = INVALID_HANDLE_VALUE;
  }
  ::CloseHandle(handle);
  port.handle = -1;
}

int moveToNewName(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing entry is never replaced.
  if (::MoveFileExW(wideOfCp866(from).c_str(), wideOfCp866(to).c_str(), MOVEFILE_WRITE_THROUGH)) return kFileOk;
  const DWORD code = ::GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return kFileErrorAccessDenied;
  return fileErrorNumber(static_cast<long>(code));
}

}  // namespace sys
