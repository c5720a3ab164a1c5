/*
 * Fills a table of libcrypto functions at run time and wraps the library's keys and BIOs in owning
 * pointers. Callers get the table from LoadEcCalls and pass it to the helpers, whose pointers free
 * through that same table.
 */
#include "ec-calls.h"

#include <cstring>

#include "libcrypto.h"

namespace platform {

namespace {

// One name serves as both the symbol to look up and the field to fill.
#define UPD_FIND(name) FindFunction(library, #name, &calls.name, &calls.missing)

EcCalls Load() {
  EcCalls calls;
  void* library = OpenLibcrypto(&calls.missing);
  if (!library) return calls;
  UPD_FIND(BIO_new_mem_buf);
  UPD_FIND(BIO_new);
  UPD_FIND(BIO_s_mem);
  UPD_FIND(BIO_ctrl);
  UPD_FIND(BIO_free);
  UPD_FIND(PEM_read_bio_PUBKEY);
  UPD_FIND(PEM_read_bio_PrivateKey);
  UPD_FIND(PEM_write_bio_PUBKEY);
  UPD_FIND(PEM_write_bio_PrivateKey);
  UPD_FIND(d2i_PUBKEY);
  UPD_FIND(i2d_PUBKEY);
  UPD_FIND(EVP_PKEY_Q_keygen);
  UPD_FIND(EVP_PKEY_get_base_id);
  UPD_FIND(EVP_PKEY_get_group_name);
  UPD_FIND(EVP_PKEY_free);
  UPD_FIND(EVP_sha256);
  UPD_FIND(EVP_MD_CTX_new);
  UPD_FIND(EVP_MD_CTX_free);
  UPD_FIND(EVP_DigestSignInit);
  UPD_FIND(EVP_DigestSign);
  UPD_FIND(EVP_DigestVerifyInit);
  UPD_FIND(EVP_DigestVerify);
  UPD_FIND(ECDSA_SIG_new);
  UPD_FIND(ECDSA_SIG_free);
  UPD_FIND(ECDSA_SIG_get0);
  UPD_FIND(ECDSA_SIG_set0);
  UPD_FIND(d2i_ECDSA_SIG);
  UPD_FIND(i2d_ECDSA_SIG);
  UPD_FIND(BN_bin2bn);
  UPD_FIND(BN_bn2binpad);
  UPD_FIND(BN_free);
  return calls;
}

#undef UPD_FIND

}  // namespace

const EcCalls* LoadEcCalls(std::string* error) {
  // Loading is tried once; a failure is kept too, and later calls report the same reason.
  static const EcCalls calls = Load();
  if (calls.missing.empty()) return &calls;
  *error = calls.missing;
  return nullptr;
}

KeyPointer OnP256(const EcCalls& c, EVP_PKEY* key, std::string* error) {
  // Ownership is taken before the checks, so a refused key is freed on return; a null key stops at
  // the first check.
  KeyPointer owned(key, c.EVP_PKEY_free);
  char group[64] = "";
  size_t length = 0;
  // OpenSSL's name of P-256.
  if (!owned || c.EVP_PKEY_get_base_id(key) != EVP_PKEY_EC ||
      !c.EVP_PKEY_get_group_name(key, group, sizeof group, &length) ||
      std::strcmp(group, "prime256v1") != 0) {
    *error = key ? "not a key of the curve P-256" : "no key of a known form";
    return KeyPointer(nullptr, c.EVP_PKEY_free);
  }
  return owned;
}

BioPointer ReadingBio(const EcCalls& c, std::string_view bytes) {
  // The length goes along, so the bytes need no closing zero.
  return BioPointer(c.BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), c.BIO_free);
}

}  // namespace platform
