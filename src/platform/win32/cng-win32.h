#pragma once
// The system's CNG (bcrypt.dll): loaded from the system folder when the
// first file is hashed or signature checked, so that a run whose script
// carries neither loads nothing more. Its SHA-256 serves both, its ECDSA
// P-256 the signatures, checked by upd and made by upd-check.
#include <string>

// clang-format off
#include "win32.h"
#include <bcrypt.h>  // needs the types of windows.h first
// clang-format on

namespace platform {

struct Cng {
  decltype(&BCryptCreateHash) createHash = nullptr;
  decltype(&BCryptHashData) hashData = nullptr;
  decltype(&BCryptFinishHash) finishHash = nullptr;
  decltype(&BCryptDestroyHash) destroyHash = nullptr;
  decltype(&BCryptImportKeyPair) importKey = nullptr;
  decltype(&BCryptDestroyKey) destroyKey = nullptr;
  decltype(&BCryptVerifySignature) verify = nullptr;
  decltype(&BCryptSignHash) sign = nullptr;
  decltype(&BCryptGenerateKeyPair) generateKey = nullptr;
  decltype(&BCryptFinalizeKeyPair) finalizeKey = nullptr;
  decltype(&BCryptExportKey) exportKey = nullptr;
  BCRYPT_ALG_HANDLE sha256 = nullptr;
  BCRYPT_ALG_HANDLE ecdsa = nullptr;
  std::string missing;            // why nothing can be hashed; empty when it can
  std::string signaturesMissing;  // why no signature can be checked; empty when one can
};

/// Owns one hash or key of CNG, destroyed by the library's call for it.
template <typename Handle>
class CngObject {
 public:
  using Destroy = NTSTATUS(WINAPI*)(Handle);
  explicit CngObject(Destroy destroy) : destroy_(destroy) {}
  ~CngObject() {
    if (handle_) destroy_(handle_);
  }
  CngObject(const CngObject&) = delete;
  CngObject& operator=(const CngObject&) = delete;
  Handle* out() { return &handle_; }
  Handle get() const { return handle_; }

 private:
  Destroy destroy_;
  Handle handle_ = nullptr;
};

/// Loaded once per process, on first use; never changed after. The library
/// and both providers stay open until the process ends.
const Cng& CngLibrary();

/// "what failed with status 0x...", for a failed CNG call.
std::string CngStatusText(const char* what, NTSTATUS status);

}  // namespace platform
