#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "reg-store.h"

// The registry is kept in text files of our own, one per root key (see
// reg-store.h); an open key is the root and the path it names.
namespace platform {

namespace {

// Value names up to this length are what the registry accepts.
constexpr size_t kMaxValueName = 16383;

// The parts of a key path as the registry reads it: empty names between
// backslashes are skipped ("Software\\Shop\" names Software\Shop), a leading
// backslash is refused. False, with the reason in *error, for a root that
// is none or a path the registry refuses.
bool ParseKeyPath(uint32_t root, const std::string& path, std::vector<std::string>* parts,
                  std::string* error) {
  if (!RootKeyName(root)) {
    *error = "no predefined root key has the handle value " + std::to_string(root);
    return false;
  }
  parts->clear();
  if (path.empty()) return true;
  *parts = SplitKeyPath(path);
  std::erase_if(*parts, [](const std::string& part) { return part.empty(); });
  if (path.starts_with('\\') || !std::all_of(parts->begin(), parts->end(), IsValidKeyName)) {
    *error = "'" + path + "' is no valid key path";
    return false;
  }
  return true;
}

}  // namespace

struct RegistryKey::State {
  uint32_t root;
  std::vector<std::string> path;
};

RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;

bool RegistryKey::Open(uint32_t root, const std::string& path, bool create, std::string* error) {
  std::vector<std::string> parts;
  if (!ParseKeyPath(root, path, &parts, error)) return false;
  if (create) {
    if (!parts.empty() && !UpdateRegistryFile(
                              root, [&](RegDocument& doc) { return doc.CreateKey(parts); }, error))
      return false;
  } else if (!parts.empty()) {
    std::optional<RegDocument> doc = ReadRegistryFile(root, error);
    if (!doc) return false;
    if (!doc->HasKey(parts)) {
      *error = "the key '" + path + "' does not exist";
      return false;
    }
  }
  state_ = std::make_unique<State>(State{root, std::move(parts)});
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
  // A line break cannot stand in a value name of the store's text format.
  if (name.size() > kMaxValueName || name.find_first_of("\r\n") != std::string::npos) {
    *error = "the store cannot hold a value named '" + name + "'";
    return false;
  }
  RegDocument::Value value{name, static_cast<uint32_t>(type), std::string(data)};
  return UpdateRegistryFile(
      state_->root,
      [&](RegDocument& doc) {
        doc.SetValue(state_->path, value);
        return true;
      },
      error);
}

bool RegistryKey::GetValue(const std::string& name, std::optional<RegistryValue>* value,
                           std::string* error) const {
  if (!state_) {
    *error = "no key is open";
    return false;
  }
  std::optional<RegDocument> doc = ReadRegistryFile(state_->root, error);
  if (!doc) return false;
  std::optional<RegDocument::Value> found = doc->GetValue(state_->path, name);
  if (found)
    *value = RegistryValue{static_cast<RegistryType>(found->type), std::move(found->data)};
  else
    value->reset();
  return true;
}

bool RegistryKey::DeleteValue(const std::string& name, std::string* error) {
  if (!state_) {
    *error = "no key is open";
    return false;
  }
  // Read first: a value that is not there writes nothing, not even a store.
  std::optional<RegDocument> doc = ReadRegistryFile(state_->root, error);
  if (!doc) return false;
  if (!doc->GetValue(state_->path, name)) return true;
  return UpdateRegistryFile(
      state_->root, [&](RegDocument& store) { return store.DeleteValue(state_->path, name); },
      error);
}

void RegistryKey::Close() {
  state_.reset();
}

bool RegistryKeyExists(uint32_t root, const std::string& path, bool* exists, std::string* error) {
  std::vector<std::string> parts;
  if (!ParseKeyPath(root, path, &parts, error)) return false;
  // The root is there once its store is: a store the run makes is a key the
  // run makes, which its undo takes away again.
  if (parts.empty()) {
    const std::string file = RegistryFilePath(root, error);
    if (file.empty()) return false;
    *exists = NameTaken(file);
    return true;
  }
  std::optional<RegDocument> doc = ReadRegistryFile(root, error);
  if (!doc) return false;
  *exists = doc->HasKey(parts);
  return true;
}

namespace {

// A root key's store that holds no key any more goes: the root key itself
// is not deleted, only the file that a run made for it.
bool RemoveEmptyStore(uint32_t root, std::string* error) {
  std::optional<RegDocument> doc = ReadRegistryFile(root, error);
  if (!doc) return false;
  if (doc->KeyHoldsAnything({})) {
    *error = "the root key holds keys";
    return false;
  }
  const std::string file = RegistryFilePath(root, error);
  return !file.empty() && (!NameTaken(file) || RemoveFile(file, error));
}

}  // namespace

bool DeleteEmptyRegistryKey(uint32_t root, const std::string& path, std::string* error) {
  std::vector<std::string> parts;
  if (!ParseKeyPath(root, path, &parts, error)) return false;
  if (parts.empty()) return RemoveEmptyStore(root, error);
  const std::string holds = "the key '" + path + "' holds values or keys";
  // Read first: a key that is not there writes nothing, not even a store.
  std::optional<RegDocument> doc = ReadRegistryFile(root, error);
  if (!doc) return false;
  if (!doc->HasKey(parts)) return true;
  if (doc->KeyHoldsAnything(parts)) {
    *error = holds;
    return false;
  }
  // Under the lock the store may hold something new meanwhile.
  bool refused = false;
  const bool updated = UpdateRegistryFile(
      root,
      [&](RegDocument& store) {
        refused = store.KeyHoldsAnything(parts);
        return !refused && store.DeleteEmptyKey(parts);
      },
      error);
  if (updated && refused) *error = holds;
  return updated && !refused;
}

// The store has one view.
std::string RegistryKeyPlace(uint32_t, const std::string& path) {
  return path;
}

}  // namespace platform
