#include "textio/messages.h"

#include <vector>

std::size_t textColumns(std::string_view text) {
  if (!sys::messagesInUtf8()) return text.size();
  std::size_t columns = 0;
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
  return columns;
}

std::string fill(std::string_view format, std::initializer_list<std::string_view> values) {
  const std::vector<std::string_view> value(values);
  std::string out;
  out.reserve(format.size() + 32);
  std::size_t next = 0;  // the value a plain %s takes
  for (std::size_t at = 0; at < format.size(); ++at) {
    const char c = format[at];
    if (c != '%' || at + 1 == format.size()) {
      out += c;
      continue;
    }
    if (format[at + 1] == '%') {
      out += '%';
      ++at;
      continue;
    }
    if (format[at + 1] == 's') {
      if (next < value.size()) out.append(value[next].data(), value[next].size());
      ++next;
      ++at;
      continue;
    }
    // %N$s
    std::size_t end = at + 1;
    std::size_t number = 0;
    while (end < format.size() && format[end] >= '0' && format[end] <= '9') {
      number = number * 10 + static_cast<std::size_t>(format[end] - '0');
      ++end;
    }
    if (end > at + 1 && end + 1 < format.size() && format[end] == '$' && format[end + 1] == 's' && number >= 1) {
      if (number <= value.size()) out.append(value[number - 1].data(), value[number - 1].size());
      at = end + 1;
      continue;
    }
    out += c;
  }
  return out;
}
