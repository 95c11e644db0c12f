// System messages on POSIX: GNU gettext (libintl, part of glibc), the
// catalogue of the domain "tncsplit".
#include "textio/system/system_messages.h"

#include <langinfo.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace sys {

namespace {

constexpr char kDomain[] = "tncsplit";

}  // namespace

void chooseLanguage() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  const char* folder = std::getenv("TNCSPLIT_LOCALEDIR");
  ::bindtextdomain(kDomain, folder != nullptr && *folder != '\0' ? folder : TNCSPLIT_LOCALEDIR);
}

const char* translated(const char* text) { return ::dgettext(kDomain, text); }

const char* translatedPlural(const char* singular, const char* plural, unsigned long n) {
  return ::dngettext(kDomain, singular, plural, n);
}

bool messagesInCp866() { return false; }

bool messagesInUtf8() { return std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0; }

}  // namespace sys
