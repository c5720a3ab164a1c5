// ECDSA P-256 signatures by the system's CNG. CNG takes a signature
// as r and s of fixed size, the very form of the .sig file. Signing and
// making keys are offered by the Linux program only.
#include <algorithm>

#include "cng-win32.h"
#include "platform/signature.h"
#include "public-key-win32.h"

namespace platform {

namespace {

// The SHA-256 of data, which the signature signs.
bool Digest(const Cng& cng, std::string_view data, UCHAR (&digest)[32], std::string* error) {
  BCRYPT_HASH_HANDLE hash = nullptr;
  NTSTATUS status = cng.createHash(cng.sha256, &hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) {
    *error = CngStatusText("BCryptCreateHash", status);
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
  if (!BCRYPT_SUCCESS(status)) *error = CngStatusText("BCryptHashData", status);
  return BCRYPT_SUCCESS(status);
}

}  // namespace

bool VerifySignature(const TrustedKey& key, std::string_view data, std::string_view signature,
                     bool* valid, std::string* error) {
  *valid = false;
  const Cng& cng = CngLibrary();
  if (!cng.missing.empty() || !cng.signaturesMissing.empty()) {
    *error = !cng.missing.empty() ? cng.missing : cng.signaturesMissing;
    return false;
  }
  std::string blob;
  if (!EccPublicBlob(key.der, &blob, error)) return false;
  BCRYPT_KEY_HANDLE handle = nullptr;
  if (const NTSTATUS status =
          cng.importKey(cng.ecdsa, nullptr, BCRYPT_ECCPUBLIC_BLOB, &handle,
                        reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()), 0);
      !BCRYPT_SUCCESS(status)) {
    *error = CngStatusText("BCryptImportKeyPair", status);
    return false;
  }
  UCHAR digest[32];
  bool checked = Digest(cng, data, digest, error);
  if (checked && signature.size() == kSignatureSize) {
    std::string bytes(signature);
    const NTSTATUS status =
        cng.verify(handle, nullptr, digest, sizeof digest, reinterpret_cast<PUCHAR>(bytes.data()),
                   static_cast<ULONG>(bytes.size()), 0);
    // Any refusal of the signature itself is a mismatch, not a failure.
    *valid = BCRYPT_SUCCESS(status);
  }
  cng.destroyKey(handle);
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
