#include <algorithm>
#include <vector>

#include "platform/registry.h"
#include "reg-store.h"

// The registry is kept in text files of our own, one per root key (see
// reg-store.h); an open key is the root and the path it names.
namespace platform {

namespace {

// Value names up to this length are what the registry accepts.
constexpr size_t kMaxValueName = 16383;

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
  if (!RootKeyName(root)) {
    *error = "no predefined root key has the handle value " + std::to_string(root);
    return false;
  }
  // As the registry reads a path: empty names between backslashes are
  // skipped ("Software\\Shop\" names Software\Shop), a leading backslash
  // is refused.
  std::vector<std::string> parts;
  if (!path.empty()) {
    parts = SplitKeyPath(path);
    std::erase_if(parts, [](const std::string& part) { return part.empty(); });
    if (path.starts_with('\\') || !std::all_of(parts.begin(), parts.end(), IsValidKeyName)) {
      *error = "'" + path + "' is no valid key path";
      return false;
    }
  }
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

void RegistryKey::Close() {
  state_.reset();
}

// The store has one view.
std::string RegistryKeyPlace(uint32_t, const std::string& path) {
  return path;
}

}  // namespace platform
