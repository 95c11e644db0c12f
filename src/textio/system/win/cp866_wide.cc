#include "textio/system/win/cp866_wide.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace sys {

namespace {

constexpr UINT kCodePage866 = 866;

}  // namespace

std::wstring wideOfCp866(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(kCodePage866, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(kCodePage866, 0, text.data(), size, &wide[0], length);
  return wide;
}

bool cp866OfWide(std::wstring_view wide, std::string& out, const char* replacement) {
  out.clear();
  if (wide.empty()) return true;
  const int size = static_cast<int>(wide.size());
  BOOL lost = FALSE;
  BOOL* const lostFlag = replacement != nullptr ? nullptr : &lost;
  const int length =
      ::WideCharToMultiByte(kCodePage866, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, replacement, lostFlag);
  if (length <= 0 || lost) return false;
  out.assign(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(kCodePage866, WC_NO_BEST_FIT_CHARS, wide.data(), size, &out[0], length, replacement, lostFlag);
  return !lost;
}

}  // namespace sys
