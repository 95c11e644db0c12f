// System program on Windows: the command line as the system keeps it
// (UTF-16, GetCommandLineW), split by CommandLineToArgvW the way the C
// runtime splits it, each argument turned into code page 866. A character
// that code page lacks becomes '?', never a look-alike letter (which could
// name another file): no file name holds a '?', and the system files tell
// such a name apart.
#include "textio/system/system_program.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include "textio/system/win/cp866_wide.h"

namespace sys {

std::vector<std::string> programArguments(int argc, char* argv[]) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string argument;
    cp866OfWide(wide[i], argument, "?");
    arguments.push_back(argument);
  }
  ::LocalFree(wide);
  return arguments;
}

}  // namespace sys
