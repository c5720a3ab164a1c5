// ECDSA P-256 signatures by the system's CNG (bcrypt.dll), loaded from the
// system folder when the first signature is checked. CNG takes a signature
// as r and s of fixed size, the very form of the .sig file. Signing and
// making keys are offered by the Linux program only.
#include "platform/signature.h"
// clang-format off
#include "win32.h"
#include <bcrypt.h>  // needs the types of windows.h first
// clang-format on

#include <cstdio>

#include "public-key-win32.h"
#include "system-module.h"

namespace platform {

namespace {

struct Cng {
  decltype(&BCryptOpenAlgorithmProvider) open = nullptr;
  decltype(&BCryptImportKeyPair) importKey = nullptr;
  decltype(&BCryptDestroyKey) destroyKey = nullptr;
  decltype(&BCryptVerifySignature) verify = nullptr;
  decltype(&BCryptCreateHash) createHash = nullptr;
  decltype(&BCryptHashData) hashData = nullptr;
  decltype(&BCryptFinishHash) finishHash = nullptr;
  decltype(&BCryptDestroyHash) destroyHash = nullptr;
  BCRYPT_ALG_HANDLE ecdsa = nullptr;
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
  HMODULE module = LoadSystemModule("bcrypt.dll", &cng.missing);
  if (!module) return cng;
  cng.open =
      ModuleFunction<decltype(&BCryptOpenAlgorithmProvider)>(module, "BCryptOpenAlgorithmProvider");
  cng.importKey = ModuleFunction<decltype(&BCryptImportKeyPair)>(module, "BCryptImportKeyPair");
  cng.destroyKey = ModuleFunction<decltype(&BCryptDestroyKey)>(module, "BCryptDestroyKey");
  cng.verify = ModuleFunction<decltype(&BCryptVerifySignature)>(module, "BCryptVerifySignature");
  cng.createHash = ModuleFunction<decltype(&BCryptCreateHash)>(module, "BCryptCreateHash");
  cng.hashData = ModuleFunction<decltype(&BCryptHashData)>(module, "BCryptHashData");
  cng.finishHash = ModuleFunction<decltype(&BCryptFinishHash)>(module, "BCryptFinishHash");
  cng.destroyHash = ModuleFunction<decltype(&BCryptDestroyHash)>(module, "BCryptDestroyHash");
  if (!cng.open || !cng.importKey || !cng.destroyKey || !cng.verify || !cng.createHash ||
      !cng.hashData || !cng.finishHash || !cng.destroyHash) {
    cng.missing = "bcrypt.dll lacks the signature functions";
    return cng;
  }
  // Both stay open, as the library stays loaded, until the process ends.
  if (const NTSTATUS status = cng.open(&cng.ecdsa, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
      !BCRYPT_SUCCESS(status))
    cng.missing = StatusText("BCryptOpenAlgorithmProvider(ECDSA_P256)", status);
  else if (const NTSTATUS status = cng.open(&cng.sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
           !BCRYPT_SUCCESS(status))
    cng.missing = StatusText("BCryptOpenAlgorithmProvider(SHA256)", status);
  return cng;
}

const Cng* Library(std::string* error) {
  static const Cng cng = Load();
  if (cng.missing.empty()) return &cng;
  *error = cng.missing;
  return nullptr;
}

// The SHA-256 of data, which the signature signs.
bool Digest(const Cng& cng, std::string_view data, UCHAR (&digest)[32], std::string* error) {
  BCRYPT_HASH_HANDLE hash = nullptr;
  NTSTATUS status = cng.createHash(cng.sha256, &hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) {
    *error = StatusText("BCryptCreateHash", status);
    return false;
  }
  // Fed in parts a ULONG can count.
  constexpr size_t kPart = 1 << 30;
  for (size_t at = 0; BCRYPT_SUCCESS(status) && at < data.size(); at += kPart) {
    const size_t n = std::min(kPart, data.size() - at);
    status = cng.hashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + at)),
                          static_cast<ULONG>(n), 0);
  }
  if (BCRYPT_SUCCESS(status)) status = cng.finishHash(hash, digest, sizeof digest, 0);
  cng.destroyHash(hash);
  if (!BCRYPT_SUCCESS(status)) *error = StatusText("BCryptHashData", status);
  return BCRYPT_SUCCESS(status);
}

}  // namespace

bool VerifySignature(const TrustedKey& key, std::string_view data, std::string_view signature,
                     bool* valid, std::string* error) {
  *valid = false;
  const Cng* cng = Library(error);
  if (!cng) return false;
  std::string blob;
  if (!EccPublicBlob(key.der, &blob, error)) return false;
  BCRYPT_KEY_HANDLE handle = nullptr;
  if (const NTSTATUS status =
          cng->importKey(cng->ecdsa, nullptr, BCRYPT_ECCPUBLIC_BLOB, &handle,
                         reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()), 0);
      !BCRYPT_SUCCESS(status)) {
    *error = StatusText("BCryptImportKeyPair", status);
    return false;
  }
  UCHAR digest[32];
  bool checked = Digest(*cng, data, digest, error);
  if (checked && signature.size() == kSignatureSize) {
    std::string bytes(signature);
    const NTSTATUS status =
        cng->verify(handle, nullptr, digest, sizeof digest, reinterpret_cast<PUCHAR>(bytes.data()),
                    static_cast<ULONG>(bytes.size()), 0);
    // Any refusal of the signature itself is a mismatch, not a failure.
    *valid = BCRYPT_SUCCESS(status);
  }
  cng->destroyKey(handle);
  return checked;
}

bool MakeKeyPair(const std::string&, const std::string&, std::string* error) {
  *error = "keys are made by upd-check on Linux";
  return false;
}

bool SignData(std::string_view, std::string_view, std::string*, std::string* error) {
  *error = "scripts are signed by upd-check on Linux";
  return false;
}

}  // namespace platform
