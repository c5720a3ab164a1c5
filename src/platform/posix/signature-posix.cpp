// ECDSA P-256 signatures by OpenSSL's libcrypto: the .sig file holds r and s
// as fixed-size numbers, which libcrypto takes and gives in DER, so they are
// turned into that form and back here through its own ECDSA_SIG calls.
#include <array>
#include <string>
#include <vector>

#include "ec-calls.h"
#include "io.h"
#include "platform/files.h"
#include "platform/signature.h"
#include "public-key.h"

namespace platform {

namespace {

// r fills the first half of a raw signature and s the second; an int because the libcrypto calls
// take their lengths as one.
constexpr int kNumberSize = static_cast<int>(kSignatureSize / 2);

using SignaturePointer = std::unique_ptr<ECDSA_SIG, decltype(&::ECDSA_SIG_free)>;
using ContextPointer = std::unique_ptr<EVP_MD_CTX, decltype(&::EVP_MD_CTX_free)>;

// The DER form that libcrypto verifies, of r and s as the .sig file holds them.
bool DerSignature(const EcCalls& c, std::string_view raw, std::vector<unsigned char>* der) {
  // Reads two numbers of kNumberSize bytes without looking at raw.size(), so the caller must have
  // checked the length first, as VerifySignature does.
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
  SignaturePointer signature(c.ECDSA_SIG_new(), c.ECDSA_SIG_free);
  BIGNUM* r = c.BN_bin2bn(bytes, kNumberSize, nullptr);
  BIGNUM* s = c.BN_bin2bn(bytes + kNumberSize, kNumberSize, nullptr);
  // ECDSA_SIG_set0 takes over r and s only when it succeeds. On every failure path they still
  // belong to this function and are freed here; BN_free accepts null, so it does not matter which
  // of them was made.
  if (!signature || !r || !s || !c.ECDSA_SIG_set0(signature.get(), r, s)) {
    c.BN_free(r);
    c.BN_free(s);
    return false;
  }
  // Called without a buffer, i2d only tells the length. The second call writes and moves the
  // pointer it is given past the end, which is why it gets the copy in out.
  const int length = c.i2d_ECDSA_SIG(signature.get(), nullptr);
  if (length <= 0) return false;
  der->resize(static_cast<size_t>(length));
  unsigned char* out = der->data();
  return c.i2d_ECDSA_SIG(signature.get(), &out) == length;
}

// r and s of a DER signature as the .sig file holds them.
bool RawSignature(const EcCalls& c, const std::vector<unsigned char>& der, std::string* raw) {
  const unsigned char* in = der.data();
  SignaturePointer signature(c.d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(der.size())),
                             c.ECDSA_SIG_free);
  if (!signature) return false;
  // These two are lent by signature and go with it, so they must not be freed here.
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  c.ECDSA_SIG_get0(signature.get(), &r, &s);
  std::array<unsigned char, kSignatureSize> bytes{};
  // DER drops leading zeros, while the raw form has fixed places, so each number is padded on the
  // left: a value of 5 becomes kNumberSize - 1 zero bytes and then 05. A number too large for its
  // half gives -1 and is refused.
  if (c.BN_bn2binpad(r, bytes.data(), kNumberSize) != kNumberSize ||
      c.BN_bn2binpad(s, bytes.data() + kNumberSize, kNumberSize) != kNumberSize)
    return false;
  raw->assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

// An encrypted private key is refused rather than asked for on a terminal.
int NoPassphrase(char*, int, int, void*) {
  // A negative length tells libcrypto that no passphrase could be had, so decrypting the key
  // fails.
  return -1;
}

// The text a memory BIO holds.
std::string BioText(const EcCalls& c, BIO* bio) {
  char* data = nullptr;
  // The BIO lends a pointer to its own buffer, which goes when the BIO is freed; the text is
  // therefore copied out.
  const long length = c.BIO_ctrl(bio, BIO_CTRL_INFO, 0, &data);
  return length > 0 && data ? std::string(data, static_cast<size_t>(length)) : std::string();
}

}  // namespace

bool PublicKeyFromPem(std::string_view pem, std::string* der, std::string* error) {
  const EcCalls* c = LoadEcCalls(error);
  if (!c) return false;
  const BioPointer bio = ReadingBio(*c, pem);
  const KeyPointer key =
      OnP256(*c, c->PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), error);
  if (!key) return false;
  const int length = c->i2d_PUBKEY(key.get(), nullptr);
  if (length <= 0) {
    *error = "the key cannot be encoded";
    return false;
  }
  // Sized by the measuring call above, so that the second call can write straight into the string.
  der->resize(static_cast<size_t>(length));
  auto* out = reinterpret_cast<unsigned char*>(der->data());
  return c->i2d_PUBKEY(key.get(), &out) == length;
}

// The result and *valid answer different questions: false means that the check could not be made
// and *error says why, true means that *valid holds the verdict. A caller must look at both.
bool VerifySignature(const TrustedKey& trusted, std::string_view data, std::string_view signature,
                     bool* valid, std::string* error) {
  *valid = false;
  const EcCalls* c = LoadEcCalls(error);
  if (!c) return false;
  const auto* in = reinterpret_cast<const unsigned char*>(trusted.der.data());
  const KeyPointer key =
      OnP256(*c, c->d2i_PUBKEY(nullptr, &in, static_cast<long>(trusted.der.size())), error);
  if (!key) return false;
  std::vector<unsigned char> der;
  // The length is tested first because DerSignature relies on it.
  if (signature.size() != kSignatureSize || !DerSignature(*c, signature, &der))
    return true;  // no signature of this form matches
  const ContextPointer context(c->EVP_MD_CTX_new(), c->EVP_MD_CTX_free);
  if (!context ||
      c->EVP_DigestVerifyInit(context.get(), nullptr, c->EVP_sha256(), nullptr, key.get()) != 1) {
    *error = "libcrypto cannot start a verification";
    return false;
  }
  *valid =
      c->EVP_DigestVerify(context.get(), der.data(), der.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  // Only a result of 1 sets *valid; a mismatch (0) and a negative result both leave it false.
  return true;
}

// Signs with SHA-256, the digest VerifySignature uses, and turns libcrypto's DER result into the
// raw form.
bool SignData(std::string_view privateKeyPem, std::string_view data, std::string* signature,
              std::string* error) {
  const EcCalls* c = LoadEcCalls(error);
  if (!c) return false;
  const BioPointer bio = ReadingBio(*c, privateKeyPem);
  const KeyPointer key =
      OnP256(*c, c->PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr), error);
  if (!key) return false;
  const ContextPointer context(c->EVP_MD_CTX_new(), c->EVP_MD_CTX_free);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // The first EVP_DigestSign has no buffer and gives only the largest size a signature may have;
  // the second one signs and sets length to the size really used.
  size_t length = 0;
  if (!context ||
      c->EVP_DigestSignInit(context.get(), nullptr, c->EVP_sha256(), nullptr, key.get()) != 1 ||
      c->EVP_DigestSign(context.get(), nullptr, &length, bytes, data.size()) != 1) {
    *error = "libcrypto cannot start a signature";
    return false;
  }
  std::vector<unsigned char> der(length);
  if (c->EVP_DigestSign(context.get(), der.data(), &length, bytes, data.size()) != 1) {
    *error = "libcrypto failed to sign";
    return false;
  }
  // A DER signature varies in length: for P-256 at most 72 bytes, often 70 or 71. The unused end
  // is cut off before the signature is parsed.
  der.resize(length);
  if (!RawSignature(*c, der, signature)) {
    *error = "libcrypto gave a signature of an unknown form";
    return false;
  }
  return true;
}

// Both PEM texts are made in memory before either file is touched, so a failure in libcrypto
// leaves nothing on disk. The private file is written first and removed again if the public one
// cannot be saved.
bool MakeKeyPair(const std::string& privatePath, const std::string& publicPath,
                 std::string* error) {
  const EcCalls* c = LoadEcCalls(error);
  if (!c) return false;
  const KeyPointer key(c->EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), c->EVP_PKEY_free);
  const BioPointer privatePem(c->BIO_new(c->BIO_s_mem()), c->BIO_free);
  const BioPointer publicPem(c->BIO_new(c->BIO_s_mem()), c->BIO_free);
  if (!key || !privatePem || !publicPem ||
      !c->PEM_write_bio_PrivateKey(privatePem.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                   nullptr) ||
      !c->PEM_write_bio_PUBKEY(publicPem.get(), key.get())) {
    *error = "libcrypto cannot make a P-256 key";
    return false;
  }
  std::string reason;
  if (!CreatePrivateFile(privatePath, BioText(*c, privatePem.get()), &reason)) {
    *error = privatePath + ": " + reason;
    return false;
  }
  if (!SaveFileAtomically(publicPath, BioText(*c, publicPem.get()), &reason)) {
    *error = publicPath + ": " + reason;
    // A private key without its public half is of no use to anyone.
    RemoveFile(privatePath);
    return false;
  }
  return true;
}

}  // namespace platform
