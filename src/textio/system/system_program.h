// System program: what the program is started with, as each system gives
// it. The arguments are code page 866 text on every system, like the
// answers typed on the dialogue: on Linux the bytes of argv as they are,
// on Windows the command line's UTF-16 turned into code page 866 (the ANSI
// argv of the C runtime would be in another code page). One implementation
// per system (system_program_posix.cc, system_program_win32.cc).
#ifndef TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_PROGRAM_H_
#define TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_PROGRAM_H_

#include <string>
#include <vector>

namespace sys {

// The program's arguments, its own name first.
std::vector<std::string> programArguments(int argc, char* argv[]);

}  // namespace sys

#endif  // TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_PROGRAM_H_
