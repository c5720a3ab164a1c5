// The trusted keys of a Windows machine: the string values below
// HKEY_LOCAL_MACHINE\SOFTWARE\upd\TrustedKeys, each the base64 text of one
// SubjectPublicKeyInfo, read in the 64-bit view: the one `reg add` writes
// from a 64-bit prompt, and one that no REG section of an update script
// reaches, since those write in the 32-bit view.
#include <algorithm>

#include "platform/signature.h"
#include "public-key-win32.h"
#include "win32.h"

namespace platform {

namespace {

constexpr const char* kKey = "SOFTWARE\\upd\\TrustedKeys";

class UniqueKey {
 public:
  ~UniqueKey() {
    if (key_) ::RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Blanks around a value, as `reg add` may leave them, do not count.
std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  const size_t last = text.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

std::string TrustedKeysPlace() {
  return std::string("HKEY_LOCAL_MACHINE\\") + kKey + " (64-bit view)";
}

bool ReadTrustedKeys(std::vector<TrustedKey>* keys, bool* trusted, std::string* error) {
  keys->clear();
  *trusted = true;
  UniqueKey key;
  LONG status = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_WOW64_64KEY, key.out());
  if (status == ERROR_FILE_NOT_FOUND) {  // no key: none trusted
    *trusted = false;
    return true;
  }
  if (status != ERROR_SUCCESS) {
    *error = TrustedKeysPlace() + ": " + SystemErrorText(static_cast<DWORD>(status));
    return false;
  }
  for (DWORD index = 0;; ++index) {
    char name[16384];
    DWORD nameSize = sizeof name;
    DWORD type = 0;
    DWORD dataSize = 0;
    status = ::RegEnumValueA(key.get(), index, name, &nameSize, nullptr, &type, nullptr, &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) {
      *error = TrustedKeysPlace() + ": " + SystemErrorText(static_cast<DWORD>(status));
      return false;
    }
    // Whatever value lies here is meant as a key: one that is none refuses
    // every script rather than being passed over.
    if (type != REG_SZ) {
      *error = "trusted key " + std::string(name) + ": not a string value, so no key";
      return false;
    }
    std::string data(dataSize, '\0');
    nameSize = sizeof name;
    status = ::RegEnumValueA(key.get(), index, name, &nameSize, nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &dataSize);
    if (status != ERROR_SUCCESS) {
      *error = TrustedKeysPlace() + ": " + SystemErrorText(static_cast<DWORD>(status));
      return false;
    }
    data.resize(std::min<size_t>(dataSize, data.size()));
    data = Trimmed(data.substr(0, data.find('\0')));
    TrustedKey trusted{name, {}};
    std::string blob, reason;
    if (!DecodeBase64(data, &trusted.der, &reason) || !EccPublicBlob(trusted.der, &blob, &reason)) {
      *error = "trusted key " + trusted.name + ": " + reason;
      return false;
    }
    keys->push_back(std::move(trusted));
  }
  if (keys->empty()) {
    *error = TrustedKeysPlace() + ": it holds no key";
    return false;
  }
  std::sort(keys->begin(), keys->end(),
            [](const TrustedKey& a, const TrustedKey& b) { return a.name < b.name; });
  return true;
}

}  // namespace platform
