// The program's words in the user's language: the same run said in
// English and in Russian, with the same status; the Russian plurals; the
// language chosen by LANGUAGE, LC_ALL, LC_MESSAGES and LANG as every GNU
// program chooses it. The tests start the program with the build's
// catalogues (exec_program.h); a build without msgfmt has none.
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "splitter/job/part_files.h"
#include "process_support.h"
#include "test_support.h"

namespace {

const std::vector<std::string> kRussian = {"LC_ALL=C.UTF-8", "LANGUAGE=ru"};
const std::vector<std::string> kEnglish = {};

struct Said {
  int status = -1;
  std::string words;  // standard output and error
};

Said run(const std::vector<std::string>& env, const std::vector<std::string>& args) {
  Said said;
  said.status = runProgram(".", "", env, "said", 20000, args).exitStatus;
  said.words = readWholeFile("said");
  return said;
}

bool catalogueBuilt() {
#ifdef TNCSPLIT_BUILD_LOCALEDIR
  return fileExists(std::string(TNCSPLIT_BUILD_LOCALEDIR) + "/ru/LC_MESSAGES/tncsplit.mo");
#else
  return false;
#endif
}

bool localeThere(const char* name) {
  const locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
  if (locale == nullptr) return false;
  freelocale(locale);
  return true;
}

std::string partName(int number) { return partFileName(partSuffixFor(static_cast<StoredNumber>(number))); }

TEST(Messages, RunTimeErrorInEitherLanguageWithTheSameStatus) {
  if (!catalogueBuilt()) GTEST_SKIP() << "built without msgfmt: no catalogue";
  ScratchDir dir;
  const std::string cyrillic = "\xd0\x94\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c.H";  // Деталь.H
  const struct {
    std::vector<std::string> env;
    std::string name;
    std::string words;
  } cases[] = {
      {kEnglish, "missing.H", "tncsplit: missing.H: no such file (error 53)\n"},
      {kRussian, "missing.H",
       "tncsplit: missing.H: \xd0\xbd\xd0\xb5\xd1\x82 \xd1\x82\xd0\xb0\xd0\xba\xd0\xbe\xd0\xb3\xd0\xbe "
       "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb\xd0\xb0 (\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0 53)\n"},
      {kRussian, cyrillic,
       "tncsplit: " + cyrillic +
           ": \xd0\xbd\xd0\xb5\xd1\x82 \xd1\x82\xd0\xb0\xd0\xba\xd0\xbe\xd0\xb3\xd0\xbe "
           "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb\xd0\xb0 (\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0 53)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const Said said = run(c.env, {"-l", "10", c.name});
    EXPECT_EQ(said.words, c.words);
    EXPECT_EQ(said.status, 53);
  }
}

// One of each kind of message in Russian, with the status of the same
// run in English: a usage error, a cut warning, the help (its lines
// within 79 columns, the options' words in one column).
TEST(Messages, UsageErrorCutWarningAndHelpInRussian) {
  if (!catalogueBuilt()) GTEST_SKIP() << "built without msgfmt: no catalogue";
  ScratchDir dir;
  writeWholeFile("BRACKET.H", readWholeFile(std::string(TNCSPLIT_SOURCE_DIR) + "/examples/BRACKET.H"));
  const struct {
    std::vector<std::string> args;
    int status;
    std::string begins;  // what the Russian words begin with
    std::string holds;   // and hold further on
  } cases[] = {
      {{"-l", "5", "BRACKET.H"}, 2, "tncsplit: неверное число строк: '5' (10 или больше: "
       "начальный и конечный кадры части занимают 9 строк)\nСправка: 'tncsplit --help'.\n",
       ""},
      {{"-l", "120", "BRACKET.H"}, 0, "tncsplit: TNC_____.2-- начинается внутри контура с коррекцией на радиус "
       "(RR со строки 114 исходной программы); с --safe-cuts разрез прошёл бы перед строкой 114\n",
       ""},
      {{"--help"},
       0,
       "Использование: tncsplit [ПАРАМЕТР]... -l СТРОК ФАЙЛ\n",
       "\n  -l, --lines=СТРОК      наибольшее число строк в файле части (10 или больше)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const Said english = run(kEnglish, c.args);
    const Said russian = run(kRussian, c.args);
    EXPECT_EQ(english.status, c.status);
    EXPECT_EQ(russian.status, c.status);
    EXPECT_EQ(russian.words.compare(0, c.begins.size(), c.begins), 0) << russian.words;
    EXPECT_NE(russian.words.find(c.holds), std::string::npos) << russian.words;
    std::size_t columns = 0;
    for (const char ch : russian.words) {
      columns = ch == '\n' ? 0 : columns + ((static_cast<unsigned char>(ch) & 0xc0) != 0x80 ? 1 : 0);
      if (c.args[0] == "--help") {
        EXPECT_LE(columns, 79u) << russian.words;
      }
    }
  }
}

// Part files left above the one part this run makes: the warning takes
// the Russian form of its number (1 файл, 2 файла, 5 файлов, 21 файл).
TEST(Messages, StalePartWarningTakesTheRussianPlural) {
  if (!catalogueBuilt()) GTEST_SKIP() << "built without msgfmt: no catalogue";
  ScratchDir dir;
  writeWholeFile("SHORT.H", shopProgram(40));
  const std::string left = "\xd0\xbe\xd1\x81\xd1\x82\xd0\xb0\xd0\xbb";  // остал
  const std::string from = " \xd0\xbe\xd1\x82 \xd0\xbf\xd1\x80\xd0\xb5\xd0\xb6\xd0\xbd\xd0\xb5\xd0\xb3\xd0\xbe "
                           "\xd0\xb7\xd0\xb0\xd0\xbf\xd1\x83\xd1\x81\xd0\xba\xd0\xb0: ";  // от прежнего запуска
  const std::string file = "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb";  // файл
  const std::string warning = "tncsplit: \xd0\xb2\xd0\xbd\xd0\xb8\xd0\xbc\xd0\xb0\xd0\xbd\xd0\xb8\xd0\xb5: ";
  const auto range = [&](int last) {
    return " \xd1\x81 " + partName(2) + " \xd0\xbf\xd0\xbe " + partName(last) + "\n";  // с ... по ...
  };
  const struct {
    int stale;
    std::string words;
  } cases[] = {
      {1, warning + left + "\xd1\x81\xd1\x8f " + file + from + partName(2) + "\n"},
      {2, warning + left + "\xd0\xb8\xd1\x81\xd1\x8c 2 " + file + "\xd0\xb0" + from.substr(0, from.size() - 1) +
              range(3)},
      {5, warning + left + "\xd0\xb8\xd1\x81\xd1\x8c 5 " + file + "\xd0\xbe\xd0\xb2" +
              from.substr(0, from.size() - 1) + range(6)},
      {21, warning + left + "\xd1\x81\xd1\x8f 21 " + file + from.substr(0, from.size() - 1) + range(22)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stale);
    for (int n = 2; n <= c.stale + 1; ++n) writeWholeFile(partName(n), "old\r\n");
    const Said said = run(kRussian, {"-l", "100", "SHORT.H"});
    EXPECT_EQ(said.status, 0);
    EXPECT_EQ(said.words, c.words);
    for (int n = 2; n <= c.stale + 1; ++n) std::remove(partName(n).c_str());
  }
}

// Every file a directory holds, with its bytes.
std::string filesHere() {
  std::string all;
  for (const std::string& name : directoryNames()) all += name + "\n" + readWholeFile(name) + "\n";
  return all;
}

// The dialogue's screens and the part files are the same in every
// language: the dialogue answered from a pipe and the command line, each
// run in English and in Russian in a directory of its own.
TEST(Messages, DialogueAndPartFilesTheSameInEveryLanguage) {
  if (!catalogueBuilt()) GTEST_SKIP() << "built without msgfmt: no catalogue";
  ScratchDir dir;
  const std::string pocket = readWholeFile(std::string(TNCSPLIT_SOURCE_DIR) + "/examples/POCKET.H");
  std::string made[2][2];  // [dialogue, command line][English, Russian]
  for (int way = 0; way < 2; ++way) {
    for (int language = 0; language < 2; ++language) {
      const std::string folder = "run" + std::to_string(way) + std::to_string(language);
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      writeWholeFile(folder + "/POCKET.H", pocket);
      const std::vector<std::string>& env = language == 0 ? kEnglish : kRussian;
      const ProcessEnd end = way == 0 ? runProgram(folder, "POCKET.H\n100\n", env, "screen")
                                      : runProgram(folder, "", env, "said", 20000, {"-l", "100", "POCKET.H"});
      EXPECT_EQ(end.exitStatus, 0);
      ASSERT_EQ(chdir(folder.c_str()), 0);
      made[way][language] = filesHere();
      ASSERT_EQ(chdir(".."), 0);
      if (way == 0) {
        const std::string screen = readWholeFile("screen");
        EXPECT_NE(screen.find("\xd0\x93\xd1\x83\xd0\xbb\xd1\x8f\xd0\xb9"), std::string::npos) << screen;  // Гуляй
        made[way][language] += screen;
      }
    }
    EXPECT_NE(made[way][0].find("TNC_____.4--"), std::string::npos);
    EXPECT_EQ(made[way][1], made[way][0]) << (way == 0 ? "the dialogue" : "the command line");
  }
}

// Russian or English, chosen as GNU programs choose: LANGUAGE first
// unless the locale is C, then LC_ALL, LC_MESSAGES, LANG.
TEST(Messages, LanguageChosenAsForEveryGnuProgram) {
  if (!catalogueBuilt()) GTEST_SKIP() << "built without msgfmt: no catalogue";
  if (!localeThere("ru_RU.UTF-8")) GTEST_SKIP() << "the locale ru_RU.UTF-8 is not generated on this machine";
  ScratchDir dir;
  const struct {
    std::vector<std::string> env;
    bool russian;
  } cases[] = {
      {{"LC_ALL=", "LANG=ru_RU.UTF-8"}, true},
      {{"LC_ALL=ru_RU.UTF-8", "LANG=C"}, true},
      {{"LC_ALL=", "LANG=C", "LC_MESSAGES=ru_RU.UTF-8"}, true},
      {{"LC_ALL=", "LANG=ru_RU.UTF-8", "LC_MESSAGES=C"}, false},
      {{"LC_ALL=", "LANG=ru_RU.UTF-8", "LANGUAGE=en"}, false},
      {{"LC_ALL=", "LANG=C.UTF-8", "LANGUAGE=ru"}, true},
      {{"LC_ALL=C", "LANGUAGE=ru"}, false},
      {{"LC_ALL=", "LANG="}, false},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& entry : c.env) label += entry + " ";
    SCOPED_TRACE(label);
    const Said said = run(c.env, {"-l", "10", "missing.H"});
    EXPECT_EQ(said.status, 53);
    EXPECT_EQ(said.words.find("no such file") == std::string::npos, c.russian) << said.words;
  }
}

}  // namespace
