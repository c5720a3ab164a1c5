// ECDSA P-256 signatures by the system's CNG. CNG takes and gives a
// signature as r and s of fixed size, the very form of the .sig file.
#include "cng-win32.h"
#include "platform/hash.h"
#include "platform/signature.h"
#include "private-key-win32.h"
#include "public-key-win32.h"
#include "security-win32.h"
#include "win32.h"

namespace platform {

namespace {

using KeyObject = CngObject<BCRYPT_KEY_HANDLE>;

// The library with its signature calls, or null with the reason.
const Cng* Signatures(std::string* error) {
  const Cng& cng = CngLibrary();
  // A missing basic call is reported before a missing signature call.
  if (cng.missing.empty() && cng.signaturesMissing.empty()) return &cng;
  *error = !cng.missing.empty() ? cng.missing : cng.signaturesMissing;
  return nullptr;
}

}  // namespace

// The result and *valid answer different questions. False means the check could not be made, with
// the reason in *error; true with *valid false means it was made and the signature does not fit. A
// caller must look at both.
bool VerifySignature(const TrustedKey& key, std::string_view data, std::string_view signature,
                     bool* valid, std::string* error) {
  *valid = false;
  const Cng* cng = Signatures(error);
  if (!cng) return false;
  std::string blob;
  if (!EccPublicBlob(key.der, &blob, error)) return false;
  KeyObject handle(cng->destroyKey);
  if (const NTSTATUS status =
          cng->importKey(cng->ecdsa, nullptr, BCRYPT_ECCPUBLIC_BLOB, handle.out(),
                         reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()), 0);
      !BCRYPT_SUCCESS(status)) {
    *error = CngStatusText("BCryptImportKeyPair", status);
    return false;
  }
  // The signature signs the SHA-256 of data.
  Sha256Digest digest;
  if (!BytesSha256(data, &digest, error)) return false;
  // A signature of another length cannot match, so CNG is not asked: *valid stays false and the
  // result is true.
  if (signature.size() == kSignatureSize) {
    // CNG's parameter is not const, so it gets a copy.
    std::string bytes(signature);
    const NTSTATUS status = cng->verify(handle.get(), nullptr, digest.data(),
                                        static_cast<ULONG>(digest.size()),
                                        reinterpret_cast<PUCHAR>(bytes.data()),
                                        static_cast<ULONG>(bytes.size()), 0);
    // Any refusal of the signature itself is a mismatch, not a failure.
    *valid = BCRYPT_SUCCESS(status);
  }
  return true;
}

namespace {

// Bytes in each of x, y and the secret: 256 bits / 8 = 32.
constexpr ULONG kNumber = 32;

// A new file holding text, never one that is there; owner only when asked.
bool WriteNewFile(const std::string& path, const std::string& text, bool ownerOnly,
                  std::string* error) {
  // A private key is nobody else's to read.
  PrivateSecurity security(PrivateSecurity::Holders::kThisUser);
  // Null attributes would make CreateFileA use the default access list, so a key file must stop
  // here instead.
  if (ownerOnly && !security.attributes()) {
    *error = path + ": " + security.error();
    return false;
  }
  // The access list holds from the moment the file exists. CREATE_NEW fails on an existing file;
  // the handle is then invalid, and the cleanup below leaves that file alone.
  UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0,
                                  ownerOnly ? security.attributes() : nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file.valid() &&
      ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size() && ::FlushFileBuffers(file.get()))
    return true;
  *error = path + ": " + SystemErrorText(::GetLastError());
  if (file.valid()) {
    // The file was opened without sharing, so it must be closed before it can be deleted.
    file.Reset();
    ::DeleteFileA(path.c_str());
  }
  return false;
}

}  // namespace

// Encodes both halves in memory before the first file is written, so a failure up to there leaves
// nothing on disk. The private file comes first and is taken back if the public one fails.
bool MakeKeyPair(const std::string& privatePath, const std::string& publicPath,
                 std::string* error) {
  const Cng* cng = Signatures(error);
  if (!cng) return false;
  KeyObject key(cng->destroyKey);
  // CNG lets a generated key be used only once it is finalized. status carries the first failure
  // past the later steps to the one check below.
  NTSTATUS status = cng->generateKey(cng->ecdsa, key.out(), 256, 0);
  if (BCRYPT_SUCCESS(status)) status = cng->finalizeKey(key.get(), 0);
  // Header of 8 bytes and three numbers of 32: 104 bytes, which the export must fill exactly.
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
  // pair takes the secret first, though it lies last in the blob: x starts at 8, y at 40, the
  // secret at 72.
  EcPrivateKey pair{blob.substr(at + 2 * kNumber, kNumber), blob.substr(at, kNumber),
                    blob.substr(at + kNumber, kNumber)};
  std::string privatePem, publicDer, publicBody;
  // The byte 4 before x and y marks an uncompressed point, 65 bytes in all.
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

// Hashes data as VerifySignature does and signs the digest. *signature counts only when the result
// is true: it is untouched until the hash is made, but a failed signing leaves it overwritten.
bool SignData(std::string_view privateKeyPem, std::string_view data, std::string* signature,
              std::string* error) {
  const Cng* cng = Signatures(error);
  if (!cng) return false;
  EcPrivateKey pair;
  if (!ReadEcPrivateKey(privateKeyPem, &pair, error)) return false;
  // Rebuilds the blob in the order MakeKeyPair takes it apart: header, x, y, secret. The header's
  // length applies to each of the three numbers.
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, kNumber};
  std::string blob(reinterpret_cast<const char*>(&header), sizeof header);
  blob += pair.x + pair.y + pair.secret;
  KeyObject key(cng->destroyKey);
  if (const NTSTATUS status =
          cng->importKey(cng->ecdsa, nullptr, BCRYPT_ECCPRIVATE_BLOB, key.out(),
                         reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()), 0);
      !BCRYPT_SUCCESS(status)) {
    *error = "the key does not hold together: " + CngStatusText("BCryptImportKeyPair", status);
    return false;
  }
  Sha256Digest digest;
  if (!BytesSha256(data, &digest, error)) return false;
  // CNG writes into the string's own memory, so it must have its full size before the call.
  signature->assign(kSignatureSize, '\0');
  ULONG size = 0;
  if (const NTSTATUS status =
          cng->sign(key.get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                    reinterpret_cast<PUCHAR>(signature->data()), kSignatureSize, &size, 0);
      !BCRYPT_SUCCESS(status) || size != kSignatureSize) {
    *error = CngStatusText("BCryptSignHash", status);
    return false;
  }
  return true;
}

}  // namespace platform
