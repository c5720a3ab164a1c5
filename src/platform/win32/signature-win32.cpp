// ECDSA P-256 signatures by the system's CNG. CNG takes and gives a
// signature as r and s of fixed size, the very form of the .sig file.
#include <algorithm>
#include <memory>

#include "cng-win32.h"
#include "platform/signature.h"
#include "private-key-win32.h"
#include "public-key-win32.h"
#include "win32.h"
// clang-format off
#include <sddl.h>  // needs the types of windows.h first
// clang-format on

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

namespace {

// Owns one key of CNG.
class KeyObject {
 public:
  explicit KeyObject(const Cng& cng) : cng_(cng) {}
  ~KeyObject() {
    if (handle_) cng_.destroyKey(handle_);
  }
  KeyObject(const KeyObject&) = delete;
  KeyObject& operator=(const KeyObject&) = delete;
  BCRYPT_KEY_HANDLE* out() { return &handle_; }
  BCRYPT_KEY_HANDLE get() const { return handle_; }

 private:
  const Cng& cng_;
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

constexpr ULONG kNumber = 32;

// The library with its signature calls, or null with the reason.
const Cng* Signatures(std::string* error) {
  const Cng& cng = CngLibrary();
  if (cng.missing.empty() && cng.signaturesMissing.empty()) return &cng;
  *error = !cng.missing.empty() ? cng.missing : cng.signaturesMissing;
  return nullptr;
}

// A security descriptor that lets the running user alone at the file, set
// when the file is made: a private key is nobody else's to read.
struct LocalFreer {
  void operator()(void* p) const { ::LocalFree(p); }
};
using LocalPointer = std::unique_ptr<void, LocalFreer>;

bool OwnerOnly(LocalPointer* descriptor, std::string* error) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  const UniqueHandle owned(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string user(size, '\0');
  char* sid = nullptr;
  if (!::GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
      !::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  const LocalPointer sidText(sid);
  const std::string sddl = std::string("D:P(A;;FA;;;") + sid + ")";
  PSECURITY_DESCRIPTOR made = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &made, nullptr)) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  descriptor->reset(made);
  return true;
}

// A new file holding text, never one that is there; owner only when asked.
bool WriteNewFile(const std::string& path, const std::string& text, bool ownerOnly,
                  std::string* error) {
  LocalPointer descriptor;
  if (ownerOnly && !OwnerOnly(&descriptor, error)) return false;
  SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
  UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, ownerOnly ? &security : nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file.valid() &&
      ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size() && ::FlushFileBuffers(file.get()))
    return true;
  *error = path + ": " + SystemErrorText(::GetLastError());
  if (file.valid()) {
    file.Reset();
    ::DeleteFileA(path.c_str());
  }
  return false;
}

}  // namespace

bool MakeKeyPair(const std::string& privatePath, const std::string& publicPath,
                 std::string* error) {
  const Cng* cng = Signatures(error);
  if (!cng) return false;
  KeyObject key(*cng);
  NTSTATUS status = cng->generateKey(cng->ecdsa, key.out(), 256, 0);
  if (BCRYPT_SUCCESS(status)) status = cng->finalizeKey(key.get(), 0);
  std::string blob(sizeof(BCRYPT_ECCKEY_BLOB) + 3 * kNumber, '\0');
  ULONG size = 0;
  if (BCRYPT_SUCCESS(status))
    status = cng->exportKey(key.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB,
                            reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()),
                            &size, 0);
  if (!BCRYPT_SUCCESS(status) || size != blob.size()) {
    *error = CngStatusText("BCryptGenerateKeyPair", status);
    return false;
  }
  // The blob's header, then x, y and the secret.
  const size_t at = sizeof(BCRYPT_ECCKEY_BLOB);
  EcPrivateKey pair{blob.substr(at + 2 * kNumber, kNumber), blob.substr(at, kNumber),
                    blob.substr(at + kNumber, kNumber)};
  std::string privatePem, publicDer, publicBody;
  if (!WriteEcPrivateKey(pair, &privatePem, error) ||
      !EccPublicKeyInfo("\x04" + pair.x + pair.y, &publicDer, error) ||
      !EncodeBase64(publicDer, &publicBody, error))
    return false;
  if (!WriteNewFile(privatePath, privatePem, true, error)) return false;
  // Nor is a private key left behind whose public half could not be written.
  if (!WriteNewFile(publicPath,
                    "-----BEGIN PUBLIC KEY-----\n" + publicBody + "-----END PUBLIC KEY-----\n",
                    false, error)) {
    ::DeleteFileA(privatePath.c_str());
    return false;
  }
  return true;
}

bool SignData(std::string_view privateKeyPem, std::string_view data, std::string* signature,
              std::string* error) {
  const Cng* cng = Signatures(error);
  if (!cng) return false;
  EcPrivateKey pair;
  if (!ReadEcPrivateKey(privateKeyPem, &pair, error)) return false;
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, kNumber};
  std::string blob(reinterpret_cast<const char*>(&header), sizeof header);
  blob += pair.x + pair.y + pair.secret;
  KeyObject key(*cng);
  if (const NTSTATUS status =
          cng->importKey(cng->ecdsa, nullptr, BCRYPT_ECCPRIVATE_BLOB, key.out(),
                         reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()), 0);
      !BCRYPT_SUCCESS(status)) {
    *error = "the key does not hold together: " + CngStatusText("BCryptImportKeyPair", status);
    return false;
  }
  UCHAR digest[32];
  if (!Digest(*cng, data, digest, error)) return false;
  signature->assign(kSignatureSize, '\0');
  ULONG size = 0;
  if (const NTSTATUS status =
          cng->sign(key.get(), nullptr, digest, sizeof digest,
                    reinterpret_cast<PUCHAR>(signature->data()), kSignatureSize, &size, 0);
      !BCRYPT_SUCCESS(status) || size != kSignatureSize) {
    *error = CngStatusText("BCryptSignHash", status);
    return false;
  }
  return true;
}

}  // namespace platform
