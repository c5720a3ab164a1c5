#include <climits>
#include <cwchar>
#include <cwctype>

#include "platform/text.h"

namespace platform {

// Letters are upper-cased by the C library's wide-character rules of the
// locale's character set; bytes that form no character stay as they are.
std::string AnsiUpperCase(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::mbstate_t in{};
  size_t i = 0;
  while (i < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      result += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
      ++i;
      continue;
    }
    wchar_t wc;
    size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &in);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      in = std::mbstate_t{};
      result += text[i++];
      continue;
    }
    char out[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t m = std::wcrtomb(out, static_cast<wchar_t>(std::towupper(wc)), &state);
    if (m == static_cast<size_t>(-1))
      result.append(text.data() + i, n);
    else
      result.append(out, m);
    i += n;
  }
  return result;
}

}  // namespace platform

namespace platform {

// Texts on Linux are UTF-8, the character set of the locales the tool is
// run in: a UTF-8 text is upper-cased as any other, and nothing converts.
std::string Utf8UpperCase(std::string_view text) {
  return AnsiUpperCase(text);
}

std::string SystemToUtf8(std::string_view text) {
  return std::string(text);
}

std::string Utf8ToSystem(std::string_view text) {
  return std::string(text);
}

}  // namespace platform
