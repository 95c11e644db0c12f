// What the fuzz targets that run the job share: a scratch directory of
// their own (never the source tree), whole files read and written, the
// part files' names and lines, the fault that ends a run with its words,
// and one run of the command line with its standard output and error kept.
#ifndef TNCSPLIT_FUZZ_FUZZ_SUPPORT_H_
#define TNCSPLIT_FUZZ_FUZZ_SUPPORT_H_

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "splitter/faces/command_line.h"

namespace fuzz {

[[noreturn]] inline void fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

inline std::string readFile(const std::string& name) {
  std::string bytes;
  const int fd = open(name.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  char block[4096];
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

inline void writeFile(const std::string& name, const std::string& bytes) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    fault("cannot write " + name);
  }
  close(fd);
}

// A new directory under /tmp, made the current one and removed with
// everything in it when the process ends.
inline void enterScratchDirectory(const char* stem) {
  static std::string directory;
  std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
  directory = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  });
}

// Every entry of the current directory removed.
inline void emptyDirectory() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
}

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// What a file in memory holds, from its start.
inline std::string memoryFileText(int fd) {
  std::string text;
  char block[4096];
  ssize_t n;
  off_t at = 0;
  while ((n = pread(fd, block, sizeof block, at)) > 0) {
    text.append(block, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

// `tncsplit ARGS` run in the current directory, as main runs it.
inline ToolRun runTool(std::vector<std::string> args) {
  args.insert(args.begin(), "tncsplit");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  const int out = memfd_create("out", 0);
  const int err = memfd_create("err", 0);
  if (out < 0 || err < 0) fault("no memory file for the streams");
  ToolRun run;
  // The run closes its standard output at the end.
  run.status = runCommandLine(static_cast<int>(args.size()), argv.data(), dup(out), err);
  run.out = memoryFileText(out);
  run.err = memoryFileText(err);
  close(out);
  close(err);
  return run;
}

// The name of part file k: TNC_____.1--, ..., TNC_____.999.
inline std::string partName(std::size_t k) { return "TNC_____." + (std::to_string(k) + "---").substr(0, 3); }

// Part names in order: TNC_____.1--, TNC_____.2--, ... as far as they go.
inline std::vector<std::string> partNames() {
  std::vector<std::string> names;
  for (std::size_t k = 1; k <= 999; ++k) {
    const std::string name = partName(k);
    if (!std::filesystem::exists(name)) break;
    names.push_back(name);
  }
  return names;
}

// The lines of a part file, each ended by CR LF.
inline std::vector<std::string> crlfLines(const std::string& bytes, const std::string& name) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) fault(name + " ends in part of a line");
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Source bytes from fuzz input: "shaped" ones, where every byte picks a
// character of NC blocks or a line end so that the lines are plain NC
// text, or the bytes as they are.
inline std::string sourceFrom(const std::uint8_t* data, std::size_t size, bool shaped) {
  static const char kAlphabet[] = "0123456789 +-.LXYZRFMPGBEINTSCQDK";
  if (!shaped) return std::string(reinterpret_cast<const char*>(data), size);
  std::string source;
  std::size_t lineLength = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b >= 0xF0 || lineLength == 200) {
      source += "\r\n";
      lineLength = 0;
    } else {
      source.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
      ++lineLength;
    }
  }
  return source;
}

}  // namespace fuzz

#endif  // TNCSPLIT_FUZZ_FUZZ_SUPPORT_H_
