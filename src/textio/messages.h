// The words of every message outside the dialogue's 25x80 cells, in the
// user's language: each English text is the key of its translation in the
// message catalogue (po/), English itself where there is none. A message
// is one whole sentence with placeholders, never glued from pieces, so
// that a translation can put its words in its own order:
//   fill(tr("%s: no such file (error %s)"), {name, number})
// and in Russian "%2$s ... %1$s". The markers tr, trn and N_ are the
// keywords po/make-pot.sh gives xgettext.
#ifndef TNCSPLIT_TEXTIO_MESSAGES_H_
#define TNCSPLIT_TEXTIO_MESSAGES_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "textio/system/system_messages.h"

// Marks a text for the catalogue where it is written down (a table, a
// constant), to be translated later by tr where it is shown.
#define N_(text) text

// The text in the user's language; text itself where the catalogue has
// no translation.
inline const char* tr(const char* text) { return sys::translated(text); }

// The singular or one of the plurals of the user's language for n (three
// in Russian: 1 файл, 2 файла, 5 файлов).
inline const char* trn(const char* singular, const char* plural, unsigned long n) {
  return sys::translatedPlural(singular, plural, n);
}

// The format with its placeholders filled: %s takes the next value, %N$s
// the Nth (from 1), %% is a percent sign. Any other % stays as it is, and
// a placeholder without a value is left out.
std::string fill(std::string_view format, std::initializer_list<std::string_view> values);

// The columns a message takes on the terminal: its characters, each
// Cyrillic letter one column however many bytes it takes.
std::size_t textColumns(std::string_view text);

#endif  // TNCSPLIT_TEXTIO_MESSAGES_H_
