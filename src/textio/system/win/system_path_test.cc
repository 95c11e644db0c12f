// The path given to the Windows file functions: plain while its full form
// fits in MAX_PATH, the \\?\ form of the full path beyond.
#include "textio/system/win/system_path.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace {

std::wstring currentDirectory() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, buffer);
  std::wstring directory(buffer, length);
  if (directory.back() != L'\\') directory += L'\\';
  return directory;
}

TEST(SystemPath, LongPathsTakeTheExtendedForm) {
  const std::wstring here = currentDirectory();
  ASSERT_LT(here.size(), 200u);
  // The full path of 259 characters fits with its NUL, one more does not.
  const std::wstring fits(259 - here.size(), L'f');
  EXPECT_EQ(sys::systemPathOf(fits), fits);
  const std::wstring over(260 - here.size(), L'o');
  EXPECT_EQ(sys::systemPathOf(over), L"\\\\?\\" + here + over);

  // The system's full path: \ for /, . and .. gone.
  const std::wstring name(150, 'n');
  EXPECT_EQ(sys::systemPathOf(L"SUB/./" + name + L"/../" + name + L"/" + name + L".H"),
            L"\\\\?\\" + here + L"SUB\\" + name + L"\\" + name + L".H");
  EXPECT_EQ(sys::systemPathOf(L"\\\\server\\share\\" + name + L"\\" + name),
            L"\\\\?\\UNC\\server\\share\\" + name + L"\\" + name);

  // Given in a form of the system's own, or short: as it is.
  const std::wstring given = L"\\\\?\\C:\\" + name + L"\\" + name;
  EXPECT_EQ(sys::systemPathOf(given), given);
  EXPECT_EQ(sys::systemPathOf(L"\\\\.\\COM10"), L"\\\\.\\COM10");
  EXPECT_EQ(sys::systemPathOf(L"D:/NC/PROG.H"), L"D:/NC/PROG.H");
  EXPECT_EQ(sys::systemPathOf(L""), L"");
}

}  // namespace
