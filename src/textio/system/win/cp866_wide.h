// Code page 866 and UTF-16 on Windows, both ways: the one conversion for
// the names given to the system, the text written to a console, and the
// names and arguments the system gives back.
#ifndef TNCSPLIT_TEXTIO_SYSTEM_WIN_CP866_WIDE_H_
#define TNCSPLIT_TEXTIO_SYSTEM_WIN_CP866_WIDE_H_

#include <string>
#include <string_view>

namespace sys {

// Every byte of code page 866 has its character, so this never fails.
std::wstring wideOfCp866(std::string_view text);

// The text in code page 866, never a look-alike letter for a character it
// lacks (which could name another file): that character becomes
// `replacement` when one is given, else the conversion fails (false).
bool cp866OfWide(std::wstring_view wide, std::string& out, const char* replacement = nullptr);

}  // namespace sys

#endif  // TNCSPLIT_TEXTIO_SYSTEM_WIN_CP866_WIDE_H_
