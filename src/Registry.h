#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

// Handle values of the predefined root keys (see platform/registry.h).
using platform::kHKeyClassesRoot;
using platform::kHKeyCurrentConfig;
using platform::kHKeyCurrentUser;
using platform::kHKeyLocalMachine;
using platform::kHKeyUsers;

/// The data the writers below store: the text and a zero byte; the 32-bit
/// integer in 4 bytes; the IEEE double in 8 bytes; least significant first.
std::string RegStringData(const std::string& value);
std::string RegDwordData(int32_t value);
std::string RegFloatData(double value);

/// Access to the registry below one root key, through one current key.
/// It starts at HKEY_CURRENT_USER with no key open; releasing it closes the
/// current key.
class TRegistry {
 public:
  TRegistry() = default;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  uint32_t RootKey() const { return root_key_; }
  /// Takes the handle value unchanged; an invalid one fails at the open.
  void SetRootKey(uint32_t root) { root_key_ = root; }

  /// Makes the key below the root the current key, creating it and the keys
  /// on its path when canCreate. One leading backslash is dropped; an empty
  /// rest opens the root itself. False when the key cannot be opened.
  bool OpenKey(const std::string& key, bool canCreate);
  /// Write a value of the current key: REG_SZ (the text and a zero byte),
  /// REG_DWORD (4 bytes, least significant first) and an 8-byte REG_BINARY
  /// (the IEEE double, least significant byte first). Each raises
  /// ERegistryException when no key is open or the value is not stored.
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int32_t value);
  void WriteFloat(const std::string& name, double value);
  /// Closes the current key, if any, without flushing it.
  void CloseKey();
  /// The system's reason for the last open or write that failed (for a write
  /// after a refused open, the open's), empty after one that succeeded and
  /// after a close. The failure's message stays the fixed text above; this is
  /// what a caller that may show more can show.
  const std::string& LastFailure() const { return failure_; }

 private:
  void PutData(const std::string& name, platform::RegistryType type, std::string_view data);

  uint32_t root_key_ = kHKeyCurrentUser;
  platform::RegistryKey current_key_;
  std::string failure_;
};
