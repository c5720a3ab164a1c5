#pragma once
#include <cstdint>
#include <string>

/// A fresh directory of lower-case name under the system's temporary folder,
/// removed with everything in it when the object goes. Its path ends in '/'.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// path() followed by a relative name.
  std::string operator/(const std::string& relative) const { return path_ + relative; }

 private:
  std::string path_;
};

/// Writes a file, creating its parent directories.
void WriteFile(const std::string& path, const std::string& content);
/// The whole file, or empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
/// Sets a file's last-write time (seconds since 1970, UTC); false when the
/// file system cannot hold that moment.
bool SetModified(const std::string& path, int64_t seconds);
