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

/// The SubjectPublicKeyInfo (DER) of a point of the curve P-256 (0x04, x
/// and y), encoded by crypt32.dll; false, with the reason in *error.
bool EccPublicKeyInfo(std::string_view point, std::string* der, std::string* error);

/// Bytes as base64 text in lines of 64 characters, each ended by LF, as a
/// PEM file holds them, encoded by crypt32.dll; false, with the reason in
/// *error.
bool EncodeBase64(std::string_view bytes, std::string* text, std::string* error);

}  // namespace platform
