#include "textio/system/win/system_path.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace sys {

std::wstring systemPathOf(const std::wstring& path) {
  const std::wstring extended = L"\\\\?\\";
  if (path.compare(0, 4, extended) == 0 || path.compare(0, 4, L"\\\\.\\") == 0) return path;
  const wchar_t* const given = path.empty() ? L"." : path.c_str();
  const DWORD size = ::GetFullPathNameW(given, 0, nullptr, nullptr);
  if (size == 0 || (size <= MAX_PATH && path.size() < MAX_PATH)) return path;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(given, size, &full[0], nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  if (full.compare(0, 2, L"\\\\") == 0) return extended + L"UNC\\" + full.substr(2);
  return extended + full;
}

}  // namespace sys
