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

// Converts P-256 public keys between their DER form and the blob that CNG imports, and bytes to
// and from base64 text. The public functions share one table of crypt32 calls: each asks Library
// for it first and returns false with its reason when it cannot be had. Each then makes its
// crypt32 call twice, once without a buffer to learn the size and once to fill a buffer of that
// size.
struct Crypt32 {
  decltype(&CryptDecodeObjectEx) decode = nullptr;
  decltype(&CryptStringToBinaryA) fromString = nullptr;
  decltype(&CryptEncodeObjectEx) encode = nullptr;
  decltype(&CryptBinaryToStringA) toString = nullptr;
  std::string missing;  // why the calls are not there; empty when they are
};

// The table is usable as a whole or not at all: one function that is not found sets missing, even
// if the other three were found.
Crypt32 Load() {
  Crypt32 calls;
  HMODULE module = LoadSystemModule("crypt32.dll", &calls.missing);
  if (!module) return calls;
  calls.decode = ModuleFunction<decltype(&CryptDecodeObjectEx)>(module, "CryptDecodeObjectEx");
  calls.fromString =
      ModuleFunction<decltype(&CryptStringToBinaryA)>(module, "CryptStringToBinaryA");
  calls.encode = ModuleFunction<decltype(&CryptEncodeObjectEx)>(module, "CryptEncodeObjectEx");
  calls.toString =
      ModuleFunction<decltype(&CryptBinaryToStringA)>(module, "CryptBinaryToStringA");
  if (!calls.decode || !calls.fromString || !calls.encode || !calls.toString)
    calls.missing = "crypt32.dll lacks the encoding functions";
  return calls;
}

const Crypt32* Library(std::string* error) {
  // Loaded once, by the first caller, and kept for the life of the process. A failed load is kept
  // too, so every later call reports the same reason without trying again.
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

// Only an uncompressed point on P-256 passes; *blob is left alone until every check has succeeded.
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
  // The decoded structure lies at the start of the buffer and its pointers lead into the same
  // buffer, so decoded must outlive info, curve and point.
  const auto* info = reinterpret_cast<const CERT_PUBLIC_KEY_INFO*>(decoded.data());
  const CRYPT_OBJID_BLOB& curve = info->Algorithm.Parameters;
  const CRYPT_BIT_BLOB& point = info->PublicKey;
  // The curve is compared as raw DER, since this decoding leaves the algorithm's parameters
  // encoded. Each length is tested before the bytes it guards are read; the point must have 1 + 2
  // * 32 = 65 bytes.
  if (!info->Algorithm.pszObjId || std::strcmp(info->Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) ||
      curve.cbData != sizeof kP256 || std::memcmp(curve.pbData, kP256, sizeof kP256) ||
      point.cbData != 1 + 2 * kCoordinate || point.pbData[0] != 0x04) {
    *error = "not a key of the curve P-256";
    return false;
  }
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinate};
  blob->assign(reinterpret_cast<const char*>(&header), sizeof header);
  // The leading 0x04 is skipped, as the blob holds bare coordinates: an 8-byte header, then 64
  // bytes of x and y, 72 in all.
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
  // The length is the one the second call reported, not that of the buffer.
  bytes->assign(reinterpret_cast<const char*>(decoded.data()), size);
  return true;
}

bool EccPublicKeyInfo(std::string_view point, std::string* der, std::string* error) {
  const Crypt32* c = Library(error);
  if (!c) return false;
  // Zeroed, so the count of unused bits in the key's bit string is 0: the point is made of whole
  // bytes.
  CERT_PUBLIC_KEY_INFO info{};
  info.Algorithm.pszObjId = const_cast<LPSTR>(szOID_ECC_PUBLIC_KEY);
  info.Algorithm.Parameters.cbData = sizeof kP256;
  info.Algorithm.Parameters.pbData = const_cast<BYTE*>(kP256);
  // A copy, because the structure wants a pointer to writable bytes and the view gives only
  // constant ones.
  std::string bits(point);
  info.PublicKey.cbData = static_cast<DWORD>(bits.size());
  info.PublicKey.pbData = reinterpret_cast<BYTE*>(bits.data());
  DWORD size = 0;
  if (!c->encode(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &info, 0, nullptr, nullptr, &size)) {
    *error = "cannot encode the public key: " + SystemErrorText(::GetLastError());
    return false;
  }
  der->assign(size, '\0');
  if (!c->encode(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &info, 0, nullptr,
                 reinterpret_cast<BYTE*>(der->data()), &size)) {
    *error = "cannot encode the public key: " + SystemErrorText(::GetLastError());
    return false;
  }
  // The size asked first may be more than the encoding needs; the second call sets the true one.
  der->resize(size);
  return true;
}

bool EncodeBase64(std::string_view bytes, std::string* text, std::string* error) {
  const Crypt32* c = Library(error);
  if (!c) return false;
  const auto* in = reinterpret_cast<const BYTE*>(bytes.data());
  // Without CRYPT_STRING_NOCR each line would end in CR LF instead of LF.
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCR;
  DWORD size = 0;
  if (!c->toString(in, static_cast<DWORD>(bytes.size()), flags, nullptr, &size)) {
    *error = "cannot encode base64: " + SystemErrorText(::GetLastError());
    return false;
  }
  // The first size counts the terminating zero, the second does not: 3 bytes become 4 characters
  // and an LF, so size is 6 here and 5 after the next call.
  text->assign(size, '\0');
  if (!c->toString(in, static_cast<DWORD>(bytes.size()), flags, text->data(), &size)) {
    *error = "cannot encode base64: " + SystemErrorText(::GetLastError());
    return false;
  }
  text->resize(size);  // without the terminating zero
  return true;
}

}  // namespace platform
