// Starting the built program in a child process of a test: the words of
// TNCSPLIT_BINARY (a cross build's emulator first), then the arguments.
#ifndef TNCSPLIT_TESTS_EXEC_PROGRAM_H_
#define TNCSPLIT_TESTS_EXEC_PROGRAM_H_

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// The tests read the program's English words: every program they start
// inherits LC_ALL=C and no LANGUAGE, whatever the environment of the test
// run, and finds the build's catalogues, for the tests that set a locale
// of another language themselves. Set once, when the test program starts.
inline const bool kProgramsSpeakEnglish = [] {
  setenv("LC_ALL", "C", 1);
  unsetenv("LANGUAGE");
#ifdef TNCSPLIT_BUILD_LOCALEDIR
  setenv("TNCSPLIT_LOCALEDIR", TNCSPLIT_BUILD_LOCALEDIR, 1);
#endif
  return true;
}();

// Replaces the calling (child) process by the program with these
// arguments. A cross build's TNCSPLIT_BINARY is its emulator's words, then
// the program: they are the first words of the command.
[[noreturn]] inline void execProgram(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  std::istringstream command(TNCSPLIT_BINARY);
  for (std::string word; command >> word;) words.push_back(word);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());  // an emulator is found on the PATH
  _exit(121);
}

#endif  // TNCSPLIT_TESTS_EXEC_PROGRAM_H_
