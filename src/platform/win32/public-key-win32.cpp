// Public keys by crypt32.dll, loaded from the system folder when the first
// key is read, so that a machine without trusted keys loads nothing more.
#include "public-key-win32.h"

// clang-format off
#include "win32.h"
#include <bcrypt.h>
#include <wincrypt.h>  // needs the types of windows.h first
// clang-format on

#include <cstring>
#include <vector>

#include "system-module.h"

namespace platform {

namespace {

struct Crypt32 {
  decltype(&CryptDecodeObjectEx) decode = nullptr;
  decltype(&CryptStringToBinaryA) fromString = nullptr;
  std::string missing;  // why the calls are not there; empty when they are
};

Crypt32 Load() {
  Crypt32 calls;
  HMODULE module = LoadSystemModule("crypt32.dll", &calls.missing);
  if (!module) return calls;
  calls.decode = ModuleFunction<decltype(&CryptDecodeObjectEx)>(module, "CryptDecodeObjectEx");
  calls.fromString =
      ModuleFunction<decltype(&CryptStringToBinaryA)>(module, "CryptStringToBinaryA");
  if (!calls.decode || !calls.fromString)
    calls.missing = "crypt32.dll lacks the decoding functions";
  return calls;
}

const Crypt32* Library(std::string* error) {
  static const Crypt32 calls = Load();
  if (calls.missing.empty()) return &calls;
  *error = calls.missing;
  return nullptr;
}

// The parameters of an EC key on the named curve P-256: its object
// identifier 1.2.840.10045.3.1.7 in DER.
constexpr unsigned char kP256[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
// A point given whole (not compressed): 0x04, then x and y.
constexpr size_t kCoordinate = 32;

}  // namespace

bool EccPublicBlob(std::string_view der, std::string* blob, std::string* error) {
  const Crypt32* c = Library(error);
  if (!c) return false;
  const auto* in = reinterpret_cast<const BYTE*>(der.data());
  DWORD size = 0;
  if (!c->decode(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, in, static_cast<DWORD>(der.size()), 0,
                 nullptr, nullptr, &size)) {
    *error = "no public key: " + SystemErrorText(::GetLastError());
    return false;
  }
  std::vector<BYTE> decoded(size);
  if (!c->decode(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, in, static_cast<DWORD>(der.size()), 0,
                 nullptr, decoded.data(), &size)) {
    *error = "no public key: " + SystemErrorText(::GetLastError());
    return false;
  }
  const auto* info = reinterpret_cast<const CERT_PUBLIC_KEY_INFO*>(decoded.data());
  const CRYPT_OBJID_BLOB& curve = info->Algorithm.Parameters;
  const CRYPT_BIT_BLOB& point = info->PublicKey;
  if (!info->Algorithm.pszObjId || std::strcmp(info->Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) ||
      curve.cbData != sizeof kP256 || std::memcmp(curve.pbData, kP256, sizeof kP256) ||
      point.cbData != 1 + 2 * kCoordinate || point.pbData[0] != 0x04) {
    *error = "not a key of the curve P-256";
    return false;
  }
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinate};
  blob->assign(reinterpret_cast<const char*>(&header), sizeof header);
  blob->append(reinterpret_cast<const char*>(point.pbData) + 1, 2 * kCoordinate);
  return true;
}

bool DecodeBase64(const std::string& text, std::string* bytes, std::string* error) {
  const Crypt32* c = Library(error);
  if (!c) return false;
  DWORD size = 0;
  if (!c->fromString(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr,
                     &size, nullptr, nullptr)) {
    *error = "no base64 text: " + SystemErrorText(::GetLastError());
    return false;
  }
  std::vector<BYTE> decoded(size);
  if (!c->fromString(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                     decoded.data(), &size, nullptr, nullptr)) {
    *error = "no base64 text: " + SystemErrorText(::GetLastError());
    return false;
  }
  bytes->assign(reinterpret_cast<const char*>(decoded.data()), size);
  return true;
}

}  // namespace platform
