#pragma once
#include <ostream>
#include <string>

/// Makes a P-256 key pair: the private key into a new file readable by its
/// owner only (an existing one is never replaced), the public key beside it.
/// Returns 0, or 2 with the reason on err.
int MakeSigningKey(std::ostream& out, std::ostream& err, const std::string& privatePath,
                   const std::string& publicPath);

/// Signs the script's exact bytes, read once, with the private key and
/// writes the signature crash-safely to SCRIPT.sig. Writes nothing and
/// returns 2 when the script or the key cannot be read, a COPY section
/// that runs has no SHA256, or [UPDATE] names no PRODUCT or no SEQUENCE
/// that is one; else 0.
int SignScript(std::ostream& out, std::ostream& err, const std::string& script,
               const std::string& privateKeyPath);
