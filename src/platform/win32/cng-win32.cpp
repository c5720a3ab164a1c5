/*
 * Binds the hash and signature calls of bcrypt.dll at run time and opens a provider for SHA-256
 * and one for ECDSA P-256. A failure is kept as text beside the pointers, in two grades: without
 * the hash half no provider is opened, while a gap in the signature half leaves hashing usable.
 * The two texts tell which pointers and handles may be used.
 */
#include "cng-win32.h"

#include <cstdio>

#include "system-module.h"

namespace platform {

namespace {

Cng Load() {
  Cng cng;
  HMODULE module = LoadSystemModule("bcrypt.dll", &cng.missing);
  if (!module) return cng;
  const auto open =
      ModuleFunction<decltype(&BCryptOpenAlgorithmProvider)>(module, "BCryptOpenAlgorithmProvider");
  cng.createHash = ModuleFunction<decltype(&BCryptCreateHash)>(module, "BCryptCreateHash");
  cng.hashData = ModuleFunction<decltype(&BCryptHashData)>(module, "BCryptHashData");
  cng.finishHash = ModuleFunction<decltype(&BCryptFinishHash)>(module, "BCryptFinishHash");
  cng.destroyHash = ModuleFunction<decltype(&BCryptDestroyHash)>(module, "BCryptDestroyHash");
  cng.importKey = ModuleFunction<decltype(&BCryptImportKeyPair)>(module, "BCryptImportKeyPair");
  cng.destroyKey = ModuleFunction<decltype(&BCryptDestroyKey)>(module, "BCryptDestroyKey");
  cng.verify = ModuleFunction<decltype(&BCryptVerifySignature)>(module, "BCryptVerifySignature");
  cng.sign = ModuleFunction<decltype(&BCryptSignHash)>(module, "BCryptSignHash");
  cng.generateKey =
      ModuleFunction<decltype(&BCryptGenerateKeyPair)>(module, "BCryptGenerateKeyPair");
  cng.finalizeKey =
      ModuleFunction<decltype(&BCryptFinalizeKeyPair)>(module, "BCryptFinalizeKeyPair");
  cng.exportKey = ModuleFunction<decltype(&BCryptExportKey)>(module, "BCryptExportKey");
  // The early returns leave signaturesMissing untouched, so it has a meaning only once missing is
  // known to be empty.
  if (!open || !cng.createHash || !cng.hashData || !cng.finishHash || !cng.destroyHash) {
    cng.missing = "bcrypt.dll lacks the hash functions";
    return cng;
  }
  if (const NTSTATUS status = open(&cng.sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
      !BCRYPT_SUCCESS(status)) {
    cng.missing = CngStatusText("BCryptOpenAlgorithmProvider(SHA256)", status);
    return cng;
  }
  if (!cng.importKey || !cng.destroyKey || !cng.verify || !cng.sign || !cng.generateKey ||
      !cng.finalizeKey || !cng.exportKey)
    cng.signaturesMissing = "bcrypt.dll lacks the signature functions";
  else if (const NTSTATUS status = open(&cng.ecdsa, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
           !BCRYPT_SUCCESS(status))
    cng.signaturesMissing = CngStatusText("BCryptOpenAlgorithmProvider(ECDSA_P256)", status);
  return cng;
}

}  // namespace

const Cng& CngLibrary() {
  // A failed load is kept like a good one: later calls get the same texts and nothing is tried
  // again.
  static const Cng cng = Load();
  return cng;
}

std::string CngStatusText(const char* what, NTSTATUS status) {
  // The longest name passed here, BCryptOpenAlgorithmProvider(ECDSA_P256), takes 39 characters, 69
  // with the rest; snprintf would cut a much longer one.
  char text[80];
  std::snprintf(text, sizeof text, "%s failed with status 0x%08lX", what,
                static_cast<unsigned long>(status));
  return text;
}

}  // namespace platform
