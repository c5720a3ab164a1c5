// Plain text work with no system call: the Linux tests and the fuzz target
// compile it too.
#include "command-line.h"

namespace platform {

namespace {

bool IsBlank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  // A NUL ends the line, as it would in the C string the system hands over.
  line = line.substr(0, line.find('\0'));
  std::vector<std::string> words;
  size_t p = 0;
  for (;;) {
    for (;;) {
      while (p < line.size() && IsBlank(line[p])) ++p;
      if (p + 1 < line.size() && line[p] == '"' && line[p + 1] == '"')
        p += 2;
      else
        break;
    }
    std::string word;
    while (p < line.size() && !IsBlank(line[p])) {
      if (line[p] == '"') {
        ++p;
        while (p < line.size() && line[p] != '"') word += line[p++];
        if (p < line.size()) ++p;
      } else {
        word += line[p++];
      }
    }
    if (word.empty()) return words;
    words.push_back(std::move(word));
  }
}

}  // namespace platform
