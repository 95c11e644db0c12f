// System messages: where the translations of the program's messages come
// from and which language is chosen, each system its own way. On POSIX the
// GNU gettext catalogue tncsplit.mo, installed under the prefix's locale
// folder (TNCSPLIT_LOCALEDIR in the environment names another, such as the
// build's own), the language chosen by LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG as every GNU program chooses it, the texts in the locale's
// character set. On Windows the same catalogue built into the program
// from po/ (message_table.cmake), chosen by the user's display language,
// the texts in code page 866 like every other text the program handles.
// One implementation per system (system_messages_posix.cc,
// system_messages_win32.cc).
#ifndef TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_MESSAGES_H_
#define TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_MESSAGES_H_

namespace sys {

// Takes the user's language and locale for the messages; called once at
// the start. Numbers stay in the C locale's form (a point before the
// decimals, in the picture as in the part files). Until it is called, and
// in the C locale, every message is the English text itself.
void chooseLanguage();

// The translation of text, or text itself.
const char* translated(const char* text);

// The translation for the number n, or singular for 1 and plural for
// every other n.
const char* translatedPlural(const char* singular, const char* plural, unsigned long n);

// Whether translations are code page 866 text (Windows) rather than the
// locale's own character set (POSIX, where it is the terminal's too).
bool messagesInCp866();

// Whether they are UTF-8, whose characters may take several bytes (a
// UTF-8 locale on POSIX); else one byte is one character.
bool messagesInUtf8();

}  // namespace sys

#endif  // TNCSPLIT_TEXTIO_SYSTEM_SYSTEM_MESSAGES_H_
