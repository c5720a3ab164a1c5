#pragma once
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

// The calls of libcrypto that the signatures use, taken from the library
// when the first key is used (libcrypto.h).
namespace platform {

struct EcCalls {
  decltype(&::BIO_new_mem_buf) BIO_new_mem_buf = nullptr;
  decltype(&::BIO_new) BIO_new = nullptr;
  decltype(&::BIO_s_mem) BIO_s_mem = nullptr;
  decltype(&::BIO_ctrl) BIO_ctrl = nullptr;
  decltype(&::BIO_free) BIO_free = nullptr;
  decltype(&::PEM_read_bio_PUBKEY) PEM_read_bio_PUBKEY = nullptr;
  decltype(&::PEM_read_bio_PrivateKey) PEM_read_bio_PrivateKey = nullptr;
  decltype(&::PEM_write_bio_PUBKEY) PEM_write_bio_PUBKEY = nullptr;
  decltype(&::PEM_write_bio_PrivateKey) PEM_write_bio_PrivateKey = nullptr;
  decltype(&::d2i_PUBKEY) d2i_PUBKEY = nullptr;
  decltype(&::i2d_PUBKEY) i2d_PUBKEY = nullptr;
  decltype(&::EVP_PKEY_Q_keygen) EVP_PKEY_Q_keygen = nullptr;
  decltype(&::EVP_PKEY_get_base_id) EVP_PKEY_get_base_id = nullptr;
  decltype(&::EVP_PKEY_get_group_name) EVP_PKEY_get_group_name = nullptr;
  decltype(&::EVP_PKEY_free) EVP_PKEY_free = nullptr;
  decltype(&::EVP_sha256) EVP_sha256 = nullptr;
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
  decltype(&::EVP_DigestSignInit) EVP_DigestSignInit = nullptr;
  decltype(&::EVP_DigestSign) EVP_DigestSign = nullptr;
  decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit = nullptr;
  decltype(&::EVP_DigestVerify) EVP_DigestVerify = nullptr;
  decltype(&::ECDSA_SIG_new) ECDSA_SIG_new = nullptr;
  decltype(&::ECDSA_SIG_free) ECDSA_SIG_free = nullptr;
  decltype(&::ECDSA_SIG_get0) ECDSA_SIG_get0 = nullptr;
  decltype(&::ECDSA_SIG_set0) ECDSA_SIG_set0 = nullptr;
  decltype(&::d2i_ECDSA_SIG) d2i_ECDSA_SIG = nullptr;
  decltype(&::i2d_ECDSA_SIG) i2d_ECDSA_SIG = nullptr;
  decltype(&::BN_bin2bn) BN_bin2bn = nullptr;
  decltype(&::BN_bn2binpad) BN_bn2binpad = nullptr;
  decltype(&::BN_free) BN_free = nullptr;
  std::string missing;  // why the calls are not there; empty when they are
};

/// The calls, loaded once per process on the first use; null, with the
/// reason in *error, when the library or one of them is missing.
const EcCalls* LoadEcCalls(std::string* error);

/// A key owned here, freed by the library.
using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&::EVP_PKEY_free)>;
/// A memory BIO owned here.
using BioPointer = std::unique_ptr<BIO, decltype(&::BIO_free)>;

/// Takes the key when it is one of the curve P-256; else null, with the
/// reason in *error.
KeyPointer OnP256(const EcCalls& c, EVP_PKEY* key, std::string* error);

/// A BIO reading these bytes, which must outlive it.
BioPointer ReadingBio(const EcCalls& c, std::string_view bytes);

}  // namespace platform
