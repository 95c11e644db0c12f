// The floor for a whole run: what any splitter that writes each line to its
// part file at once must spend, and nothing more. It reads the source in
// large blocks, ends a line at each CR (the LFs after it dropped), writes
// each line's text and CR LF with one write, and starts a new file every N
// lines. No renumbering, no captures, no blocks around the parts, no checks
// beyond what keeps it from writing garbage.
//
//   floor SOURCE N      writes FLOOR___.1, FLOOR___.2, ... in the current
//                       directory; prints the number of files made
//
// Built by the whole-program benchmark (bench/whole_program.sh) with the
// system's c++; not part of the utility.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kLongestLine = 255;

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::exit(1);
}

void writeAll(int fd, const char* data, std::size_t size) {
  if (::write(fd, data, size) != static_cast<ssize_t>(size)) die("write");
}

int openPart(long number) {
  char name[32];
  std::snprintf(name, sizeof name, "FLOOR___.%ld", number);
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) die("open part");
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor SOURCE LINES-PER-FILE\n");
    return 2;
  }
  const long perFile = std::atol(argv[2]);
  if (perFile < 1) return 2;
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) die("open source");

  // The block, with room before it for the piece of a line that the last
  // block cut off, so every line is contiguous when it is written.
  static char area[kLongestLine + 2 + kBlockBytes];
  char* const block = area + kLongestLine + 2;
  char carry[kLongestLine + 2];
  std::size_t carried = 0;
  bool dropLineFeeds = false;

  long parts = 1;
  long linesInPart = 0;
  int out = openPart(parts);
  const auto emit = [&](const char* text, std::size_t size, bool endsInBlock) {
    if (linesInPart == perFile) {
      ::close(out);
      out = openPart(++parts);
      linesInPart = 0;
    }
    if (endsInBlock) {
      writeAll(out, text, size + 2);  // text, CR and LF lie in the block
    } else {
      char line[kLongestLine + 2 + 2];
      std::memcpy(line, text, size);
      line[size] = '\r';
      line[size + 1] = '\n';
      writeAll(out, line, size + 2);
    }
    ++linesInPart;
  };

  for (;;) {
    const ssize_t got = ::read(in, block, kBlockBytes);
    if (got < 0) die("read");
    if (got == 0) break;
    const char* at = block;
    const char* const end = block + got;
    if (dropLineFeeds) {
      while (at < end && *at == '\n') ++at;
      if (at == end) continue;
      dropLineFeeds = false;
    }
    if (carried > 0) {  // the cut-off piece goes in front of this block
      std::memcpy(block - carried, carry, carried);
      at = block - carried;
      carried = 0;
    }
    while (at < end) {
      const char* cr = static_cast<const char*>(std::memchr(at, '\r', end - at));
      if (cr == nullptr) {
        carried = static_cast<std::size_t>(end - at);
        if (carried > kLongestLine) die("line too long");
        std::memcpy(carry, at, carried);
        break;
      }
      const bool crlf = cr + 1 < end && cr[1] == '\n';
      emit(at, static_cast<std::size_t>(cr - at), crlf);
      at = cr + 1;
      while (at < end && *at == '\n') ++at;
      if (at == end) dropLineFeeds = true;  // the next block may go on with LFs
    }
  }
  if (carried > 0) emit(carry, carried, false);
  ::close(out);
  ::close(in);
  std::printf("%ld\n", parts);
  return 0;
}
