#include "platform/text.h"
#include "win32.h"

namespace platform {

// By the letters of the ANSI code page; the length stays, bytes that are no
// letter stay as they are.
std::string AnsiUpperCase(std::string_view text) {
  std::string result(text);
  if (!result.empty()) ::CharUpperBuffA(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

}  // namespace platform
