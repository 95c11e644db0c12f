#include "textio/cp866.h"

#include <gtest/gtest.h>

TEST(Cp866, LettersOfTheDialogueMapToTheirBytes) {
  struct Case {
    const char* name;
    const char* utf8;
    const char* bytes;
  } cases[] = {
      {"ascii", "TNC_____.1--", "TNC_____.1--"},
      {"capitals", "АЯ", "\x80\x9F"},
      {"small_a_to_p", "ап", "\xA0\xAF"},
      {"small_r_to_ya", "ря", "\xE0\xEF"},
      {"yo", "Ёё", "\xF0\xF1"},
      {"word", "строк", "\xE1\xE2\xE0\xAE\xAA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp866(c.utf8), c.bytes) << c.name;
  }
}
