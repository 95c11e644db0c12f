#include "splitter/job/stale_parts.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "test_support.h"

namespace {

TEST(StaleParts, OnlyTheRunsOwnSpellingsNameAPart) {
  const struct {
    const char* name;
    int number;
  } cases[] = {
      {"TNC_____.1--", 1},   {"TNC_____.9--", 9},   {"TNC_____.10-", 10},
      {"TNC_____.99-", 99},  {"TNC_____.100", 100}, {"TNC_____.999", 999},
      {"tnc_____.7--", 7},   {"Tnc_____.12-", 12},  {"TNC_____.0--", 0},
      {"TNC_____.01-", 0},   {"TNC_____.1-1", 0},   {"TNC_____.1---", 0},
      {"TNC_____.1-", 0},    {"TNC_____.---", 0},   {"TNC____X.1--", 0},
      {"PROG.H", 0},         {"TNC_____.12", 0},    {"TNC_____.1a-", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(partNumberOfName(c.name), c.number) << c.name;
}

TEST(StaleParts, PartsAboveTheLastOneMadeAreNamedFirstAndLast) {
  ScratchDir dir;
  for (const char* name : {"TNC_____.1--", "TNC_____.2--", "TNC_____.3--", "tnc_____.6--",
                           "TNC_____.10-", "TNC_____.01-", "NOTES.TXT"}) {
    writeWholeFile(name, "x\r\n");
  }
  std::filesystem::create_directory("sub");
  writeWholeFile("sub/TNC_____.4--", "x\r\n");

  const struct {
    const char* directory;
    int highestMade;
    const char* warning;
  } cases[] = {
      {"", 1,
       "tncsplit: warning: 4 files from an earlier run: TNC_____.2-- to TNC_____.10-\n"},
      {"", 6, "tncsplit: warning: a file from an earlier run: TNC_____.10-\n"},
      {"", 10, ""},
      {"sub/", 3, "tncsplit: warning: a file from an earlier run: sub/TNC_____.4--\n"},
      {"sub/", 4, ""},
      {"nosuch/", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(staleWarning(findStaleParts(c.directory, c.highestMade), c.directory), c.warning)
        << c.directory << " " << c.highestMade;
  }
  EXPECT_TRUE(fileExists("TNC_____.10-")) << "nothing is deleted";
}

}  // namespace
