#include <memory>
#include <optional>
#include <type_traits>

#include "platform/registry.h"
#include "platform/text.h"
#include "win32.h"

namespace platform {

namespace {

// The predefined root keys are handle values that the system sign-extends
// to the width of a pointer (0x80000001 is 0xFFFFFFFF80000001 on x64).
HKEY RootHandle(uint32_t root) {
  return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(root)));
}

// The access to every key the tool opens or creates. The scripts were written
// for 32-bit applications, which read their settings from the registry's
// 32-bit view: below HKEY_LOCAL_MACHINE\Software that is Software\WOW6432Node
// on 64-bit Windows. This 64-bit program writes into that view too, as a
// 32-bit program would. HKEY_CURRENT_USER\Software is one for both views.
// Every key it only reads or deletes is found in the same view (kView), so
// that undoing a write touches what the write made.
constexpr REGSAM kView = KEY_WOW64_32KEY;
constexpr REGSAM kKeyAccess = KEY_ALL_ACCESS | kView;

// Closes a key opened only for one question.
struct KeyCloser {
  void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

bool Succeeded(LONG result, std::string* error) {
  if (result == ERROR_SUCCESS) return true;
  *error = SystemErrorText(static_cast<DWORD>(result));
  return false;
}

}  // namespace

struct RegistryKey::State {
  HKEY key;
  ~State() { ::RegCloseKey(key); }
};

RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;

// An empty path opens the root itself, as RegOpenKeyExA does for an empty
// subkey; a non-empty one is created with every missing key on its path.
bool RegistryKey::Open(uint32_t root, const std::string& path, bool create, std::string* error) {
  HKEY opened = nullptr;
  const LONG result =
      create && !path.empty()
          ? ::RegCreateKeyExA(RootHandle(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              kKeyAccess, nullptr, &opened, nullptr)
          : ::RegOpenKeyExA(RootHandle(root), path.c_str(), 0, kKeyAccess, &opened);
  if (!Succeeded(result, error)) return false;
  state_.reset(new State{opened});  // the one owner of the handle
  return true;
}

bool RegistryKey::IsOpen() const {
  return state_ != nullptr;
}

bool RegistryKey::SetValue(const std::string& name, RegistryType type, std::string_view data,
                           std::string* error) {
  if (!state_) {
    *error = "no key is open";
    return false;
  }
  return Succeeded(
      ::RegSetValueExA(state_->key, name.c_str(), 0, static_cast<DWORD>(type),
                       reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())),
      error);
}

bool RegistryKey::GetValue(const std::string& name, std::optional<RegistryValue>* value,
                           std::string* error) const {
  if (!state_) {
    *error = "no key is open";
    return false;
  }
  // The size asked first may be outgrown by a write in between: ask again.
  DWORD type = 0, size = 0;
  LONG result = ::RegQueryValueExA(state_->key, name.c_str(), nullptr, &type, nullptr, &size);
  std::string data;
  while (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
    data.resize(size);
    result = ::RegQueryValueExA(state_->key, name.c_str(), nullptr, &type,
                                reinterpret_cast<BYTE*>(data.data()), &size);
    if (result == ERROR_SUCCESS) {
      data.resize(size);
      *value = RegistryValue{static_cast<RegistryType>(type), std::move(data)};
      return true;
    }
  }
  if (result == ERROR_FILE_NOT_FOUND) {
    value->reset();
    return true;
  }
  return Succeeded(result, error);
}

bool RegistryKey::DeleteValue(const std::string& name, std::string* error) {
  if (!state_) {
    *error = "no key is open";
    return false;
  }
  const LONG result = ::RegDeleteValueA(state_->key, name.c_str());
  return result == ERROR_FILE_NOT_FOUND || Succeeded(result, error);
}

// RegCloseKey does not flush; the system writes the key when it sees fit.
void RegistryKey::Close() {
  state_.reset();
}

bool RegistryKeyExists(uint32_t root, const std::string& path, bool* exists, std::string* error) {
  HKEY opened = nullptr;
  const LONG result = ::RegOpenKeyExA(RootHandle(root), path.c_str(), 0, KEY_READ | kView, &opened);
  const UniqueKey key(result == ERROR_SUCCESS ? opened : nullptr);
  *exists = key != nullptr;
  return result == ERROR_FILE_NOT_FOUND || Succeeded(result, error);
}

// RegDeleteKeyExA would take the values along: they are counted first.
bool DeleteEmptyRegistryKey(uint32_t root, const std::string& path, std::string* error) {
  if (path.find_first_not_of('\\') == std::string::npos) {
    *error = "a root key cannot be deleted";
    return false;
  }
  HKEY opened = nullptr;
  LONG result =
      ::RegOpenKeyExA(RootHandle(root), path.c_str(), 0, KEY_QUERY_VALUE | kView, &opened);
  if (result == ERROR_FILE_NOT_FOUND) return true;
  if (!Succeeded(result, error)) return false;
  DWORD keys = 0, values = 0;
  {
    const UniqueKey key(opened);
    result = ::RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr,
                                &values, nullptr, nullptr, nullptr, nullptr);
  }
  if (!Succeeded(result, error)) return false;
  if (keys > 0 || values > 0) {
    *error = "the key '" + path + "' holds values or keys";
    return false;
  }
  result = ::RegDeleteKeyExA(RootHandle(root), path.c_str(), kView, 0);
  return result == ERROR_FILE_NOT_FOUND || Succeeded(result, error);
}

// The keys that kKeyAccess sends elsewhere: HKEY_LOCAL_MACHINE\Software
// and the keys below it, unless the path already names the 32-bit node.
std::string RegistryKeyPlace(uint32_t root, const std::string& path) {
  if (root != kHKeyLocalMachine) return path;
  const size_t end = path.find('\\');
  if (AnsiUpperCase(path.substr(0, end)) != "SOFTWARE") return path;
  const size_t next = path.find_first_not_of('\\', end == std::string::npos ? path.size() : end);
  const std::string rest = next == std::string::npos ? std::string() : path.substr(next);
  if (AnsiUpperCase(rest.substr(0, rest.find('\\'))) == "WOW6432NODE") return path;
  return path.substr(0, end) + "\\WOW6432Node" + (rest.empty() ? "" : "\\" + rest);
}

}  // namespace platform
