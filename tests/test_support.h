// Helpers for the end-to-end tests: a scratch directory that is the
// current directory while a test runs, whole-file reads and writes, and a
// run of the job with the operator's keys given as bytes.
#ifndef TNCSPLIT_TESTS_TEST_SUPPORT_H_
#define TNCSPLIT_TESTS_TEST_SUPPORT_H_

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "splitter/faces/driver.h"
#include "textio/screen/console.h"
#include "textio/screen/screen_model.h"
#include "textio/system/system_console.h"
#include "textio/system/system_files.h"

// A fresh directory under the system's temporary directory, made the
// current directory for the test's lifetime; removed afterwards with
// everything in it (write permission given back first).
class ScratchDir {
 public:
  ScratchDir() {
    namespace fs = std::filesystem;
    static std::atomic<unsigned> made{0};  // in this process
    const fs::path base = fs::temp_directory_path();
    for (unsigned attempt = 0;; ++attempt) {
      const fs::path candidate =
          base / ("tncsplit-test-" + std::to_string(uniqueNumber()) + "-" + std::to_string(made++));
      std::error_code error;
      if (fs::create_directory(candidate, error)) {
        path_ = candidate.string();
        break;
      }
      if (attempt == 100) throw std::runtime_error("no scratch directory");
    }
    oldCwd_ = fs::current_path().string();
    fs::current_path(path_);
  }
  ~ScratchDir() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::current_path(oldCwd_, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  // Tests run in processes of their own, side by side: the name takes a
  // random part as well as the time.
  static unsigned long long uniqueNumber() {
    return (static_cast<unsigned long long>(std::random_device{}()) << 20) ^
           static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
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
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(name, error));
}

// Names in the current directory, sorted, without . and ..
inline std::vector<std::string> directoryNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    names.push_back(entry.path().filename().string());
  }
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
  namespace fs = std::filesystem;
  // Keys, screen and words in files of the temporary directory, outside
  // the directory the run works in.
  static int runs = 0;
  const fs::path base = fs::temp_directory_path() / ("tncsplit-run-" + std::to_string(++runs) + "-" +
                                                     fs::path(fs::current_path()).filename().string());
  const std::string keysName = base.string() + ".keys";
  const std::string outName = base.string() + ".screen";
  const std::string wordsName = base.string() + ".words";
  writeWholeFile(keysName, keys);
  sys::File in;
  if (sys::openForReading(keysName, in) != sys::kFileOk) throw std::runtime_error("keys");
  sys::File out;
  bool created = false;
  if (sys::openForWriting(outName, out, created) != sys::kFileOk) throw std::runtime_error("screen");
  sys::truncateFile(out, 0);
  std::FILE* words = std::fopen(wordsName.c_str(), "wb");
  if (words == nullptr) throw std::runtime_error("words");
  ScriptedRun run;
  {
    Console console(sys::Stream{in.handle}, sys::Stream{out.handle});
    if (breakAtStart) sys::breakRequested = 1;
    run.status = runJob(console, fileno(words));
    run.screen = console.screen;
  }
  sys::closeFile(in);
  sys::closeFile(out);
  std::fclose(words);
  run.plainScreen = readWholeFile(outName);
  run.words = readWholeFile(wordsName);
  std::error_code ignored;
  fs::remove(keysName, ignored);
  fs::remove(outName, ignored);
  fs::remove(wordsName, ignored);
  return run;
}

// A console's two ends with no terminal on either side: no keys at all (the
// end of input acts as Enter), the screen into a file that nobody reads.
// Both files live in the temporary directory, outside the scratch one.
class QuietStreams {
 public:
  QuietStreams() {
    namespace fs = std::filesystem;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    base_ = (fs::temp_directory_path() / ("tncsplit-quiet-" + std::to_string(now))).string();
    writeWholeFile(base_ + ".keys", "");
    bool created = false;
    if (sys::openForReading(base_ + ".keys", in_) != sys::kFileOk ||
        sys::openForWriting(base_ + ".screen", out_, created) != sys::kFileOk) {
      throw std::runtime_error("quiet streams");
    }
  }
  ~QuietStreams() {
    sys::closeFile(in_);
    sys::closeFile(out_);
    std::error_code ignored;
    std::filesystem::remove(base_ + ".keys", ignored);
    std::filesystem::remove(base_ + ".screen", ignored);
  }
  QuietStreams(const QuietStreams&) = delete;
  QuietStreams& operator=(const QuietStreams&) = delete;
  sys::Stream input() const { return sys::Stream{in_.handle}; }
  sys::Stream output() const { return sys::Stream{out_.handle}; }

 private:
  std::string base_;
  sys::File in_;
  sys::File out_;
};

// Row text (1-based) with trailing blanks cut, still code page 866.
inline std::string trimmedRow(const ScreenModel& screen, int row) {
  std::string text = rowText(screen, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A real program of a few thousand blocks, numbered from 0.
inline std::string shopProgram(int lines) {
  std::vector<std::string> out = {"0 BEGIN PGM 4711 MM", "1 BLK FORM 0.1 Z X+0 Y+0 Z-30",
                                  "2 BLK FORM 0.2 X+200 Y+150 Z+0", "3 TOOL CALL 4 Z S2500",
                                  "4 L Z+50 R0 F MAX M3"};
  for (int k = 5; k < lines - 2; ++k) {
    int step = k % 40;
    out.push_back(std::to_string(k) + (step == 0 ? " L Z-" + std::to_string(k % 9) + ".25 F250"
                                                 : " L X+" + std::to_string(k % 200) + ".5 Y-" +
                                                       std::to_string(k % 150) + " R F1200"));
  }
  out.push_back(std::to_string(lines - 2) + " L Z+100 R0 F MAX M2");
  out.push_back(std::to_string(lines - 1) + " END PGM 4711 MM");
  return crlfLines(out);
}

#endif  // TNCSPLIT_TESTS_TEST_SUPPORT_H_
