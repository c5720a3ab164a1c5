#include "platform/profile.h"
#include "win32.h"

namespace platform {

namespace {

// What the profile functions can store as one entry that reads back by the
// same names: no line break anywhere, no ']' in the section, no '=' in the
// key, and no key that would read as a header or a comment.
bool Storable(std::string_view section, std::string_view key, std::string_view value) {
  auto lineBreak = [](std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
  };
  if (lineBreak(section) || lineBreak(key) || lineBreak(value)) return false;
  if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos)
    return false;
  const size_t first = key.find_first_not_of(" \t");
  return first == std::string_view::npos || (key[first] != '[' && key[first] != ';');
}

}  // namespace

std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def) {
  char buffer[2048];
  const DWORD n = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buffer,
                                             sizeof buffer, path.c_str());
  return std::string(buffer, n);
}

// The section's keys, listed; any one of them is enough.
bool ProfileSectionExists(const std::string& path, const std::string& section) {
  char buffer[2048];
  return ::GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer, sizeof buffer,
                                    path.c_str()) > 0;
}

// The profile functions write a file in place: there is nothing to keep.
ProfileWriteBatch::ProfileWriteBatch() = default;
ProfileWriteBatch::~ProfileWriteBatch() = default;

// The flush afterwards hands the system's cached copy of the file to disk.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
  if (!Storable(section, key, value)) return false;
  const bool written =
      ::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str());
  ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
  return written;
}

}  // namespace platform
