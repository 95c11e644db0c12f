// The line rules of a source file, written out byte by byte as the
// operator's guide states them, for the fuzz targets to hold the line
// reader and the job against: CR ends a line (and the LFs right after it
// are dropped) unless the line so far ends in LF, a lone LF stays in the
// line, 1Ah ends the data, and a line of 255 bytes may be followed only by
// its own line end or the end of data (else error 15). Data without any CR
// (a file written on Unix) has its lines ended by LF instead, each LF one
// line end, under the same 255-byte rule.
#ifndef TNCSPLIT_FUZZ_LINE_MODEL_H_
#define TNCSPLIT_FUZZ_LINE_MODEL_H_

#include <string>
#include <string_view>
#include <vector>

struct ModelLines {
  std::vector<std::string> lines;
  bool tooLong = false;  // error 15 after these lines
};

inline ModelLines modelLines(std::string_view bytes) {
  const std::size_t end = bytes.find('\x1a');
  const std::string_view data = bytes.substr(0, end);
  ModelLines result;
  std::size_t i = 0;
  if (data.find('\r') == std::string_view::npos) {
    while (i < data.size()) {
      std::string line;
      while (i < data.size()) {
        if (data[i] == '\n') {
          ++i;
          break;
        }
        if (line.size() == 255) {
          result.tooLong = true;
          return result;
        }
        line.push_back(data[i++]);
      }
      result.lines.push_back(line);
    }
    return result;
  }
  auto dropLineFeeds = [&] {
    while (i < data.size() && data[i] == '\n') ++i;
  };
  while (i < data.size()) {
    std::string line;
    for (;;) {
      if (i == data.size()) break;
      const bool afterLineFeed = !line.empty() && line.back() == '\n';
      if (line.size() == 255) {
        if (data[i] == '\r' && !afterLineFeed) {
          ++i;
          dropLineFeeds();
          break;
        }
        result.tooLong = true;
        return result;
      }
      if (data[i] == '\r' && !afterLineFeed) {
        ++i;
        dropLineFeeds();
        break;
      }
      line.push_back(data[i++]);
    }
    result.lines.push_back(line);
  }
  return result;
}

#endif  // TNCSPLIT_FUZZ_LINE_MODEL_H_
