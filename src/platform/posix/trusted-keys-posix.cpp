// The trusted keys of a Linux machine: every *.pem file in one folder that
// takes root's rights to change, /etc/upd/trusted-keys, or the folder that
// UPD_TRUSTED_KEYS names.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fd.h"
#include "platform/files.h"
#include "platform/signature.h"
#include "public-key.h"

namespace platform {

namespace {

std::string Folder() {
  const char* named = std::getenv("UPD_TRUSTED_KEYS");
  return named && *named ? named : "/etc/upd/trusted-keys";
}

}  // namespace

std::string TrustedKeysPlace() {
  return Folder();
}

bool ReadTrustedKeys(std::vector<TrustedKey>* keys, std::string* error) {
  keys->clear();
  const std::string folder = Folder();
  const UniqueDir dir(::opendir(folder.c_str()));
  if (!dir) {
    if (errno == ENOENT) return true;  // no folder: no key trusted
    *error = folder + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.ends_with(".pem")) names.push_back(name);
  }
  if (errno != 0) {
    *error = folder + ": " + std::strerror(errno);
    return false;
  }
  std::sort(names.begin(), names.end());  // the same order on every run
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    std::string pem, reason;
    TrustedKey key{name, {}};
    if (!ReadWholeFile(path, &pem, &reason) || !PublicKeyFromPem(pem, &key.der, &reason)) {
      *error = "trusted key " + path + ": " + reason;
      return false;
    }
    keys->push_back(std::move(key));
  }
  return true;
}

}  // namespace platform
