#pragma once
#include <string>
#include <string_view>
#include <vector>

// Publisher signatures over update scripts: ECDSA on the curve P-256 with
// SHA-256, by the system's cryptographic library (loaded on first use, so a
// machine that trusts no key never loads it).
namespace platform {

/// A signature as the .sig file holds it: r then s, each 32 bytes, big-endian.
inline constexpr size_t kSignatureSize = 64;

/// A public key this machine trusts: where it was found (a file's or a
/// registry value's name) and its SubjectPublicKeyInfo in DER.
struct TrustedKey {
  std::string name;
  std::string der;
};

/// Where the trusted keys are kept, as a message names it.
std::string TrustedKeysPlace();

/// Every trusted key of this machine. *trusted tells whether the machine
/// trusts keys at all: on Linux when UPD_TRUSTED_KEYS is set or the default
/// folder holds anything, on Windows when the TrustedKeys key exists. False,
/// with the reason in *error and *trusted set, when what is meant to hold
/// keys cannot be read or holds anything that is no usable P-256 public key
/// (or, on Linux, may be changed by another user): a machine meant to trust
/// a key then accepts nothing rather than everything.
bool ReadTrustedKeys(std::vector<TrustedKey>* keys, bool* trusted, std::string* error);

/// Whether signature is the signature of data by key. False, with the reason
/// in *error, when the library cannot be used or the key is unusable; a
/// signature that does not match is no error (*valid false).
bool VerifySignature(const TrustedKey& key, std::string_view data, std::string_view signature,
                     bool* valid, std::string* error);

/// Makes a key pair and writes it as PEM: the private key (PKCS #8) to a new
/// file readable by its owner only, the public key (SubjectPublicKeyInfo)
/// beside it. Refuses to replace an existing private key file. False, with
/// the reason in *error, on any failure.
bool MakeKeyPair(const std::string& privatePath, const std::string& publicPath, std::string* error);

/// The signature of data by the private key in PEM (a PKCS #8 or a SEC 1
/// "EC PRIVATE KEY" of the curve P-256). False, with the reason in *error,
/// when the key cannot be used.
bool SignData(std::string_view privateKeyPem, std::string_view data, std::string* signature,
              std::string* error);

}  // namespace platform
