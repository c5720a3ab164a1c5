#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/profile.h"

/// An INI file by its path. Opening touches no file; every reading goes to
/// the file as it is at that moment, and a missing file reads as empty.
class TIniFile {
 public:
  explicit TIniFile(std::string fileName) : file_name_(std::move(fileName)) {}
  /// The same file read from bytes taken before (a script whose signature
  /// was checked): every reading sees those bytes, never the file again.
  /// Writes still go to the file.
  TIniFile(std::string fileName, std::shared_ptr<const platform::ProfileSnapshot> content)
      : file_name_(std::move(fileName)), content_(std::move(content)) {}

  /// True when the section holds at least one key.
  bool SectionExists(const std::string& section) const;
  /// The key's value, or def when file, section or key is missing.
  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& def) const;
  /// The value by the number rule, or def when it is no number.
  int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t def) const;
  /// True when the integer reading (default 1 or 0) is not 0.
  bool ReadBool(const std::string& section, const std::string& ident, bool def) const;

  /// Sets the key's value, creating the file when it is missing; empty texts
  /// are written as empty texts, never as a deletion. Each text ends at its
  /// first zero byte, as the profile functions take it. Raises
  /// EIniFileException "Unable to write to <path>" when the write fails.
  void WriteString(const std::string& section, const std::string& ident,
                   const std::string& value) const;

  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
  std::shared_ptr<const platform::ProfileSnapshot> content_;  // null: the file itself
};
