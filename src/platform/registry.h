#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The system registry: keys below the predefined root keys, each holding
// named values of a type.
namespace platform {

/// Value types, numbered as the registry numbers them. A value read back may
/// carry any other number, which is stored again as it is.
enum class RegistryType : uint32_t { kString = 1, kBinary = 3, kDword = 4 };

/// One value as stored: its type and its bytes.
struct RegistryValue {
  RegistryType type;
  std::string data;
};

/// Handle values of the predefined root keys, as the registry numbers them.
inline constexpr uint32_t kHKeyClassesRoot = 0x80000000u;
inline constexpr uint32_t kHKeyCurrentUser = 0x80000001u;
inline constexpr uint32_t kHKeyLocalMachine = 0x80000002u;
inline constexpr uint32_t kHKeyUsers = 0x80000003u;
inline constexpr uint32_t kHKeyCurrentConfig = 0x80000005u;

/// A predefined root key: the handle value a script names it by (no short
/// form such as HKLM is read) and its full name.
struct RootKey {
  uint32_t handle;
  const char* name;
};

/// The root keys the tool knows, the same on every platform: the POSIX store
/// keeps a file for each and refuses any other value; Windows is handed the
/// value as it is.
inline constexpr RootKey kRootKeys[] = {
    {kHKeyClassesRoot, "HKEY_CLASSES_ROOT"},     {kHKeyCurrentUser, "HKEY_CURRENT_USER"},
    {kHKeyLocalMachine, "HKEY_LOCAL_MACHINE"},   {kHKeyUsers, "HKEY_USERS"},
    {kHKeyCurrentConfig, "HKEY_CURRENT_CONFIG"},
};

/// The name of a root key of kRootKeys by its handle value
/// ("HKEY_CURRENT_USER" for 0x80000001), or nothing for any other value.
std::optional<std::string> RootKeyName(uint32_t root);

/// The path below the root where RegistryKey::Open with this path opens a
/// key, as the registry shows it: on Windows, below HKEY_LOCAL_MACHINE\Software
/// that is the 32-bit view's Software\WOW6432Node; otherwise the path itself.
std::string RegistryKeyPlace(uint32_t root, const std::string& path);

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
  /// The value by name as stored, or nothing in *value when the key has no
  /// such value. False, with the reason in *error, when it cannot be read.
  bool GetValue(const std::string& name, std::optional<RegistryValue>* value,
                std::string* error) const;
  /// Deletes one value of the open key; a value that is not there counts as
  /// deleted. False, with the reason in *error, when it stays.
  bool DeleteValue(const std::string& name, std::string* error);
  /// Closes the key without flushing it.
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Whether the key at path below the root exists (the empty path: the root,
/// which on Linux exists once its store file does).
/// False, with the reason in *error, when that cannot be told.
bool RegistryKeyExists(uint32_t root, const std::string& path, bool* exists, std::string* error);

/// Deletes the key at path below the root when it holds neither values nor
/// keys; a key that is not there counts as deleted. The empty path removes
/// the root key's store on Linux when it holds no key (a root key of
/// Windows is never deleted). False, with the reason in *error, when it
/// stays (it holds something, or the delete was refused).
bool DeleteEmptyRegistryKey(uint32_t root, const std::string& path, std::string* error);

}  // namespace platform
