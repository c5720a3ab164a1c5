// The listing reads the file's bytes and applies the same line rules as the
// profile functions, which have no call that lists lines with their numbers.
#include <utility>

#include "platform/common/profile-listing.h"
#include "win32.h"

namespace platform {

bool ListProfile(const std::string& path, std::vector<ProfileSection>* sections, std::string* error,
                 std::string* bytes) {
  UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      *error = SystemErrorText(::GetLastError());
      return false;
    }
    if (got == 0) break;
    text.append(buffer, got);
  }
  *sections = ListProfileText(text);
  if (bytes) *bytes = std::move(text);
  return true;
}

}  // namespace platform
