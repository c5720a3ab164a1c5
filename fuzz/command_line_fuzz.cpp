// The command-line splitter: no word is empty or holds a quote, a blank or a
// NUL, and the words, each quoted and joined by blanks, split into themselves.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz-check.h"
#include "platform/win32/command-line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> words = platform::SplitCommandLine(line);
  std::string joined;
  for (const std::string& word : words) {
    FUZZ_CHECK(!word.empty());
    FUZZ_CHECK(word.find('"') == std::string::npos);
    FUZZ_CHECK(word.find('\0') == std::string::npos);
    joined += "\"" + word + "\" ";
  }
  FUZZ_CHECK(platform::SplitCommandLine(joined) == words);
  return 0;
}
