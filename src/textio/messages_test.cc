#include "textio/messages.h"

#include <gtest/gtest.h>

namespace {

TEST(Messages, FillTakesItsValuesInOrderOrByNumber) {
  const struct {
    const char* format;
    std::string filled;
  } cases[] = {
      {"%s: %s (error %s)", "A.H: no such file (error 53)"},
      {"%3$s %1$s: %2$s", "53 A.H: no such file"},
      {"%s of 4, 25%%", "A.H of 4, 25%"},
      {"%s %s %s %s", "A.H no such file 53 "},  // a fourth has no value
      {"100% %d %1$d %", "100% %d %1$d %"},      // not a placeholder
      {"%0$s%9$s.", "%0$s."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill(c.format, {"A.H", "no such file", "53"}), c.filled) << c.format;
  }
}

// Without sys::chooseLanguage, as in the C locale, a message is its
// English text itself.
TEST(Messages, EnglishUntilALanguageIsChosen) {
  const char* text = "no such file";
  EXPECT_EQ(tr(text), text);
  EXPECT_STREQ(trn("%s part file", "%s part files", 1), "%s part file");
  EXPECT_STREQ(trn("%s part file", "%s part files", 21), "%s part files");
}

}  // namespace
