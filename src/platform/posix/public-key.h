#pragma once
#include <string>
#include <string_view>

namespace platform {

/// The SubjectPublicKeyInfo (DER) of a PEM public key ("BEGIN PUBLIC KEY",
/// as `openssl ec -pubout` writes it); false, with the reason in *error,
/// unless it is one key of the curve P-256.
bool PublicKeyFromPem(std::string_view pem, std::string* der, std::string* error);

}  // namespace platform
