// System messages on Windows: the catalogue of po/ru.po, built into the
// program as a table (message_table.cmake writes message_table_ru.inc from
// it at build time), chosen when the user's display language is Russian.
// The table holds the catalogue's UTF-8; each text is turned into code
// page 866 the first time it is asked for.
#include "textio/system/system_messages.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <string>

#include "textio/system/win/cp866_wide.h"

namespace sys {

namespace {

constexpr int kMostForms = 3;

struct Entry {
  const char* text;    // the English text (msgid)
  const char* plural;  // its plural (msgid_plural), or null
  const char* forms[kMostForms];  // the translation and its plurals (msgstr[N])
};

// The Russian catalogue, sorted as po/ru.po is.
const Entry kRussian[] = {
#include "message_table_ru.inc"
};
constexpr std::size_t kRussianCount = sizeof kRussian / sizeof kRussian[0];

// Which form of the Russian catalogue a number takes: the Plural-Forms
// of po/ru.po (message_table.cmake refuses any other).
int russianForm(unsigned long n) {
  if (n % 10 == 1 && n % 100 != 11) return 0;
  if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20)) return 1;
  return 2;
}

bool gRussian = false;
std::string gConverted[kRussianCount][kMostForms];
bool gDone[kRussianCount][kMostForms] = {};

std::string codePage866(const char* utf8) {
  const int wideLength = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (wideLength <= 1) return std::string();
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], wideLength);
  wide.resize(static_cast<std::size_t>(wideLength - 1));  // without the ending NUL
  std::string out;
  cp866OfWide(wide, out, "?");
  return out;
}

// The form of the entry for text in code page 866; null when the
// catalogue has none (or an empty one).
const char* lookUp(const char* text, int form) {
  if (!gRussian) return nullptr;
  for (std::size_t i = 0; i < kRussianCount; ++i) {
    const Entry& entry = kRussian[i];
    if (std::strcmp(entry.text, text) != 0) continue;
    const char* utf8 = entry.forms[form];
    if (utf8 == nullptr || *utf8 == '\0') return nullptr;
    if (!gDone[i][form]) {
      gConverted[i][form] = codePage866(utf8);
      gDone[i][form] = true;
    }
    return gConverted[i][form].c_str();
  }
  return nullptr;
}

}  // namespace

void chooseLanguage() { gRussian = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_RUSSIAN; }

const char* translated(const char* text) {
  const char* found = lookUp(text, 0);
  return found != nullptr ? found : text;
}

const char* translatedPlural(const char* singular, const char* plural, unsigned long n) {
  const char* found = lookUp(singular, russianForm(n));
  if (found != nullptr) return found;
  return n == 1 ? singular : plural;
}

bool messagesInCp866() { return true; }

bool messagesInUtf8() { return false; }

}  // namespace sys
