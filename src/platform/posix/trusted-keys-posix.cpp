// The trusted keys of a Linux machine: the *.pem files in one folder that
// takes root's rights to change, /etc/upd/trusted-keys, or the folder that
// UPD_TRUSTED_KEYS names. Read as sshd reads authorized_keys under
// StrictModes: the folder and every key must belong to root or to the run's
// own user and be writable by nobody else, or nothing is trusted to run.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fd.h"
#include "io.h"
#include "platform/signature.h"
#include "public-key.h"

namespace platform {

namespace {

constexpr const char* kDefaultFolder = "/etc/upd/trusted-keys";

// A public key in PEM is a few hundred bytes; anything far larger is no key.
constexpr size_t kKeyLimit = 64 * 1024;

// Why a folder or a key that anyone but root and this user could have
// written is not trusted; empty when it may be.
std::string Unsafe(const struct stat& st) {
  if (st.st_uid != 0 && st.st_uid != ::geteuid())
    return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "others than its owner may write it";
  return "";
}

bool IsPemName(const std::string& name) {
  return name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".pem") == 0;
}

// One public key and nothing else: PEM readers pass over what stands before
// a key's block, so a private key with a public one after it would be read
// as the public key alone.
bool OnlyAPublicKey(const std::string& pem) {
  const size_t begin = pem.find("-----BEGIN ");
  return begin != std::string::npos && pem.compare(begin, 26, "-----BEGIN PUBLIC KEY-----") == 0 &&
         pem.find("-----BEGIN ", begin + 1) == std::string::npos &&
         pem.find_first_not_of(" \t\r\n") == begin;
}

bool ReadKey(int folder, const std::string& path, const std::string& name, TrustedKey* key,
             std::string* error) {
  const UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    *error = "trusted key " + path + ": " +
             (errno == ELOOP ? "a symbolic link, not a key" : std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "trusted key " + path + ": not a regular file";
    return false;
  }
  if (const std::string unsafe = Unsafe(st); !unsafe.empty()) {
    *error = "trusted key " + path + ": " + unsafe;
    return false;
  }
  std::string pem, reason;
  if (!ReadAll(fd.get(), st, &pem, kKeyLimit)) {
    *error = "trusted key " + path + ": " + std::strerror(errno);
    return false;
  }
  key->name = name;
  if (!OnlyAPublicKey(pem)) {
    *error = "trusted key " + path + ": not a public key in PEM alone";
    return false;
  }
  if (!PublicKeyFromPem(pem, &key->der, &reason)) {
    *error = "trusted key " + path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace

std::string TrustedKeysPlace() {
  const char* named = std::getenv("UPD_TRUSTED_KEYS");
  return named ? named : kDefaultFolder;
}

bool ReadTrustedKeys(std::vector<TrustedKey>* keys, bool* trusted, std::string* error) {
  keys->clear();
  // Named, the folder is meant to hold keys; the default one may be missing
  // or empty on a machine that trusts none (a package may ship it empty).
  const bool named = std::getenv("UPD_TRUSTED_KEYS") != nullptr;
  const std::string folder = TrustedKeysPlace();
  *trusted = true;
  auto fail = [&](const std::string& why) {
    *error = "the trusted keys " + folder + ": " + why;
    return false;
  };
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    if (!named && errno == ENOENT) {
      *trusted = false;
      return true;
    }
    return fail(errno == ENOTDIR ? "not a folder" : std::strerror(errno));
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(std::strerror(errno));
  const int listing = ::dup(fd.get());
  const UniqueDir dir(listing >= 0 ? ::fdopendir(listing) : nullptr);
  if (!dir) return fail(std::strerror(errno));
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (errno != 0) return fail(std::strerror(errno));
  if (names.empty()) {
    if (named) return fail("it holds no key");
    *trusted = false;
    return true;
  }
  if (const std::string unsafe = Unsafe(st); !unsafe.empty()) return fail(unsafe);
  std::sort(names.begin(), names.end());  // the same order on every run
  for (const std::string& name : names) {
    // Whatever lies here is meant as a key: what is none refuses every
    // script rather than being passed over.
    if (!IsPemName(name)) {
      *error = "trusted key " + folder + "/" + name + ": not named *.pem, so no key";
      return false;
    }
    TrustedKey key;
    if (!ReadKey(fd.get(), folder + "/" + name, name, &key, error)) return false;
    keys->push_back(std::move(key));
  }
  return true;
}

}  // namespace platform
