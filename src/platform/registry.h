#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The system registry: keys below the predefined root keys, each holding
// named values of a type.
namespace platform {

/// Value types, numbered as the registry numbers them.
enum class RegistryType : uint32_t { kString = 1, kBinary = 3, kDword = 4 };

/// The name of a predefined root key by its handle value
/// ("HKEY_CURRENT_USER" for 0x80000001), or nothing for any other value.
std::optional<std::string> RootKeyName(uint32_t root);

/// One open key. It is closed by Close or when the object goes.
class RegistryKey {
 public:
  RegistryKey();
  ~RegistryKey();
  RegistryKey(RegistryKey&&) noexcept;
  RegistryKey& operator=(RegistryKey&&) noexcept;

  /// Opens the key at path below the predefined root key with that handle
  /// value; with create, the key and every missing key on its path are made.
  /// Its parts are separated by backslashes: a run of them separates as one,
  /// a trailing run is ignored, a leading one is refused. An empty path opens
  /// the root itself. False, with the reason in *error, when that cannot be done;
  /// this key then stays as it was.
  bool Open(uint32_t root, const std::string& path, bool create, std::string* error);
  bool IsOpen() const;
  /// Stores one value of the open key; an empty name is the key's default
  /// value. False, with the reason in *error, when it is not stored.
  bool SetValue(const std::string& name, RegistryType type, std::string_view data,
                std::string* error);
  /// Closes the key without flushing it.
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
