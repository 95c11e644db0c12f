// The path given to the Windows file functions. One whose full form, with
// its ending NUL, is longer than MAX_PATH (260) goes in the \\?\ form, which
// those functions take on every Windows whether long paths are switched on
// or not; each name in it is still limited by the file system (255
// characters on NTFS, FAT32 and exFAT) and the whole to 32,767 characters.
// That form is taken as it stands (no / for \, no . or ..), so it is made
// of the system's own full path (GetFullPathNameW), a network path
// \\server\share as \\?\UNC\server\share. A path given in that form, or as
// a device (\\.\COM10), stays as it is.
#ifndef TNCSPLIT_TEXTIO_SYSTEM_WIN_SYSTEM_PATH_H_
#define TNCSPLIT_TEXTIO_SYSTEM_WIN_SYSTEM_PATH_H_

#include <string>

namespace sys {

std::wstring systemPathOf(const std::wstring& path);

}  // namespace sys

#endif  // TNCSPLIT_TEXTIO_SYSTEM_WIN_SYSTEM_PATH_H_
