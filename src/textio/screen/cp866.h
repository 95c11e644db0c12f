// Code page 866, the character set of every text the operator sees and of
// the lines in the NC files. The program's own Russian texts are written in
// the sources as UTF-8 and turned into code page 866 bytes by cp866().
#ifndef TNCSPLIT_TEXTIO_SCREEN_CP866_H_
#define TNCSPLIT_TEXTIO_SCREEN_CP866_H_

#include <string>
#include <string_view>

// ASCII passes unchanged; Cyrillic letters (А-я, Ё, ё) become their code
// page 866 bytes. Anything else is a programming error and becomes '?'.
std::string cp866(std::string_view utf8);

// The Unicode code point of a code page 866 byte (the whole page: letters,
// box drawing, the signs of F0h..FFh).
char32_t unicodeOfCp866(unsigned char byte);

// The UTF-8 bytes of a code page 866 byte.
std::string utf8OfCp866(unsigned char byte);

#endif  // TNCSPLIT_TEXTIO_SCREEN_CP866_H_
