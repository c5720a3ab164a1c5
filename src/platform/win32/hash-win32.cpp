// SHA-256 by the system's CNG (bcrypt.dll), loaded from the system folder
// when the first file is hashed, so that a run whose script carries no
// checksum loads nothing more than before.
#include "platform/hash.h"
// clang-format off
#include "win32.h"
#include <bcrypt.h>  // needs the types of windows.h first
// clang-format on

#include <cstdio>
#include <vector>

namespace platform {

namespace {

// The hash calls of bcrypt.dll and the SHA-256 provider, opened once.
struct Cng {
  decltype(&BCryptCreateHash) createHash = nullptr;
  decltype(&BCryptHashData) hashData = nullptr;
  decltype(&BCryptFinishHash) finishHash = nullptr;
  decltype(&BCryptDestroyHash) destroyHash = nullptr;
  BCRYPT_ALG_HANDLE sha256 = nullptr;
  std::string missing;  // why the calls are not there; empty when they are
};

std::string StatusText(const char* what, NTSTATUS status) {
  char text[80];
  std::snprintf(text, sizeof text, "%s failed with status 0x%08lX", what,
                static_cast<unsigned long>(status));
  return text;
}

Cng Load() {
  Cng cng;
  // By its full path in the system folder: never a bcrypt.dll that lies
  // beside the program or in the current folder.
  char system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryA(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    cng.missing = SystemErrorText(::GetLastError());
    return cng;
  }
  const std::string path = std::string(system) + "\\bcrypt.dll";
  HMODULE module = ::LoadLibraryA(path.c_str());
  if (!module) {
    cng.missing = path + ": " + SystemErrorText(::GetLastError());
    return cng;
  }
  const auto open =
      ModuleFunction<decltype(&BCryptOpenAlgorithmProvider)>(module, "BCryptOpenAlgorithmProvider");
  cng.createHash = ModuleFunction<decltype(&BCryptCreateHash)>(module, "BCryptCreateHash");
  cng.hashData = ModuleFunction<decltype(&BCryptHashData)>(module, "BCryptHashData");
  cng.finishHash = ModuleFunction<decltype(&BCryptFinishHash)>(module, "BCryptFinishHash");
  cng.destroyHash = ModuleFunction<decltype(&BCryptDestroyHash)>(module, "BCryptDestroyHash");
  if (!open || !cng.createHash || !cng.hashData || !cng.finishHash || !cng.destroyHash) {
    cng.missing = path + " lacks the hash functions";
    return cng;
  }
  // Stays open, as the library stays loaded, until the process ends.
  if (const NTSTATUS status = open(&cng.sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
      !BCRYPT_SUCCESS(status))
    cng.missing = StatusText("BCryptOpenAlgorithmProvider(SHA256)", status);
  return cng;
}

// Loaded once per process, on the first hash; never changed after.
const Cng& Library() {
  static const Cng cng = Load();
  return cng;
}

// Owns one hash object of CNG.
class HashObject {
 public:
  explicit HashObject(const Cng& cng) : cng_(cng) {}
  ~HashObject() {
    if (handle_) cng_.destroyHash(handle_);
  }
  HashObject(const HashObject&) = delete;
  HashObject& operator=(const HashObject&) = delete;
  BCRYPT_HASH_HANDLE* out() { return &handle_; }
  BCRYPT_HASH_HANDLE get() const { return handle_; }

 private:
  const Cng& cng_;
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

// Large enough that the reads cost little beside the hashing, the same for
// a file of any size.
constexpr DWORD kBlock = 128 * 1024;

}  // namespace

bool FileSha256(const std::string& path, Sha256Digest* digest, std::string* error) {
  const Cng& cng = Library();
  if (!cng.missing.empty()) {
    *error = cng.missing;
    return false;
  }
  // Others may read the file meanwhile, but not write it. A directory does
  // not open without backup semantics. Opened for writing too where the file
  // allows it: FlushFileBuffers needs that right, to put on the disk what
  // was checked (a new file laid beside the tool may still be in memory
  // only, and a power cut would take it once it is in place). A file that
  // does not open so (read-only, on a read-only medium, held open by another
  // without sharing the writes) is checked all the same, unflushed.
  auto open = [&](DWORD access) {
    return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  };
  UniqueHandle file(open(GENERIC_READ | GENERIC_WRITE));
  const bool flushable = file.valid();
  if (!flushable) file.Reset(open(GENERIC_READ));
  if (!file.valid()) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    *error = SystemErrorText(ERROR_INVALID_FUNCTION);
    return false;
  }

  HashObject hash(cng);
  if (const NTSTATUS status = cng.createHash(cng.sha256, hash.out(), nullptr, 0, nullptr, 0, 0);
      !BCRYPT_SUCCESS(status)) {
    *error = StatusText("BCryptCreateHash", status);
    return false;
  }
  std::vector<unsigned char> block(kBlock);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), block.data(), kBlock, &n, nullptr)) {
      *error = SystemErrorText(::GetLastError());
      return false;
    }
    if (n == 0) break;
    if (const NTSTATUS status = cng.hashData(hash.get(), block.data(), n, 0);
        !BCRYPT_SUCCESS(status)) {
      *error = StatusText("BCryptHashData", status);
      return false;
    }
  }
  if (flushable && !::FlushFileBuffers(file.get())) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  if (const NTSTATUS status =
          cng.finishHash(hash.get(), digest->data(), static_cast<ULONG>(digest->size()), 0);
      !BCRYPT_SUCCESS(status)) {
    *error = StatusText("BCryptFinishHash", status);
    return false;
  }
  return true;
}

}  // namespace platform
