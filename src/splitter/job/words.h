// The words every message is made of, whichever part of the program says
// it: the program's name that starts each line on stderr, a name or an
// argument shown so that no control byte of it acts on the terminal, and
// the one way a message is written out.
#ifndef TNCSPLIT_SPLITTER_JOB_WORDS_H_
#define TNCSPLIT_SPLITTER_JOB_WORDS_H_

#include <string>
#include <string_view>

// The program's name at the start of every line it writes on stderr.
constexpr char kProgramName[] = "tncsplit";

// A name or argument as a message shows it: as it is, unless a control
// byte (00h to 1Fh, 7Fh) is in it, which would act on the terminal; then
// quoted as a POSIX shell reads it back, the control bytes in $'...'
// ('evil'$'\033''[2J'$'\n''name.h'), as GNU tools show such names.
std::string shownName(std::string_view text);
// The same for a text the message puts in quotes itself: '30', or the
// quoted form above where it holds a control byte.
std::string quotedText(std::string_view text);

// Writes all of text to fd, going on after a signal; a closed or broken
// output just ends it. Returns 0, or the errno of the write that failed.
int writeText(int fd, const std::string& text);

#endif  // TNCSPLIT_SPLITTER_JOB_WORDS_H_
