// Helpers for the end-to-end tests: a scratch directory that is the
// current directory while a test runs, whole-file reads and writes, and a
// run of the job with the operator's keys given as bytes.
#ifndef TNCSPLIT_TESTS_TEST_SUPPORT_H_
#define TNCSPLIT_TESTS_TEST_SUPPORT_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <algorithm>

#include "splitter/driver.h"
#include "textio/console.h"
#include "textio/screen_model.h"

// A fresh directory under /tmp, made the current directory for the test's
// lifetime; removed afterwards with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/tncsplit-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    char* old = getcwd(nullptr, 0);
    oldCwd_ = old;
    free(old);
    if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir");
  }
  ~ScratchDir() {
    if (chdir(oldCwd_.c_str()) != 0) return;
    std::string cmd = "chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) return;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string oldCwd_;
};

inline std::string readWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeWholeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool fileExists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

// Names in the current directory, sorted, without . and ..
inline std::vector<std::string> directoryNames() {
  std::vector<std::string> names;
  DIR* d = opendir(".");
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Lines joined with CR LF after each, as a part file holds them.
inline std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// A part file's bytes as lines without their CR LF; a last line that has
// none is marked, so that it never passes for a whole line.
inline std::vector<std::string> splitCrlf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

struct ScriptedRun {
  int status = -1;
  ScreenModel screen;
  std::string plainScreen;  // what the run wrote to its output at the end
  std::string words;        // what it wrote to standard error
};

// Runs the whole job with the operator's keys (all typed ahead, the end of
// input acting as Enter), output going to a file: no terminal anywhere.
// With breakAtStart, Ctrl-Break is pending from the start of the run.
inline ScriptedRun runScripted(const std::string& keys, bool breakAtStart = false) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // Keys are short; the pipe holds them all before the run starts.
  if (write(fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("write keys");
  close(fds[1]);
  char outName[] = "/tmp/tncsplit-screen-XXXXXX";
  int out = mkstemp(outName);
  if (out < 0) throw std::runtime_error("mkstemp");
  char wordsName[] = "/tmp/tncsplit-words-XXXXXX";
  int words = mkstemp(wordsName);
  if (words < 0) throw std::runtime_error("mkstemp");
  ScriptedRun run;
  {
    Console console(sys::Stream{fds[0]}, sys::Stream{out});
    if (breakAtStart) sys::breakRequested = 1;
    run.status = runJob(console, words);
    run.screen = console.screen;
  }
  close(fds[0]);
  close(out);
  close(words);
  run.plainScreen = readWholeFile(outName);
  run.words = readWholeFile(wordsName);
  unlink(outName);
  unlink(wordsName);
  return run;
}

// Row text (1-based) with trailing blanks cut, still code page 866.
inline std::string trimmedRow(const ScreenModel& screen, int row) {
  std::string text = rowText(screen, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

#endif  // TNCSPLIT_TESTS_TEST_SUPPORT_H_
