#pragma once
#include <string>
#include <string_view>

namespace platform {

/// The key of a SubjectPublicKeyInfo (DER) of the curve P-256 as CNG imports
/// it (a BCRYPT_ECCPUBLIC_BLOB), decoded by crypt32.dll; false, with the
/// reason in *error, for any other key or form.
bool EccPublicBlob(std::string_view der, std::string* blob, std::string* error);

/// The bytes of a base64 text, decoded by crypt32.dll; false, with the
/// reason in *error, when it is no base64.
bool DecodeBase64(const std::string& text, std::string* bytes, std::string* error);

}  // namespace platform
