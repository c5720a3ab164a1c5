#pragma once
#include <string>
#include <string_view>

namespace platform {

/// A private key of the curve P-256: its secret number and its public
/// point, each as CNG's key blobs hold them (32 bytes, big-endian; x then y).
struct EcPrivateKey {
  std::string secret;
  std::string x, y;
};

/// The key of a PEM text: PKCS #8 ("PRIVATE KEY"), as upd-check --new-key
/// and openssl genpkey write it, or SEC 1 ("EC PRIVATE KEY"), as openssl
/// ecparam -genkey does. False, with the reason in *error, for another
/// form, an encrypted key, another curve, or a key without its public point.
bool ReadEcPrivateKey(std::string_view pem, EcPrivateKey* key, std::string* error);

/// The key as PKCS #8 PEM text, byte for byte as OpenSSL writes it.
bool WriteEcPrivateKey(const EcPrivateKey& key, std::string* pem, std::string* error);

}  // namespace platform
