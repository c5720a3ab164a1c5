/*
 * Makes key pairs and signs scripts, reporting success on out and failures on err with status 2.
 * Signing takes the script's bytes into memory, checks them, and only then reads the key, signs
 * and saves. Saving is the last step that can fail, so an earlier refusal leaves an existing
 * signature file as it was.
 */
#include "check/Signing.h"

#include <memory>
#include <vector>

#include "IniFile.h"
#include "ScriptTrust.h"
#include "UpdateMark.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/signature.h"

int MakeSigningKey(std::ostream& out, std::ostream& err, const std::string& privatePath,
                   const std::string& publicPath) {
  std::string error;
  if (!platform::MakeKeyPair(privatePath, publicPath, &error)) {
    err << "cannot make the key pair: " << error << "\n";
    return 2;
  }
  out << "private key: " << privatePath << "\npublic key: " << publicPath << "\n";
  return 0;
}

int SignScript(std::ostream& out, std::ostream& err, const std::string& script,
               const std::string& privateKeyPath) {
  std::string bytes, key, error;
  if (!platform::ReadWholeFile(script, &bytes, &error)) {
    err << script << ": cannot read the script: " << error << "\n";
    return 2;
  }
  // The checks read the very bytes that are signed.
  const TIniFile reader(script, std::make_shared<const platform::ProfileSnapshot>(bytes));
  const std::vector<std::string> unchecked = CopiesWithoutChecksum(reader);
  // Nothing returns here: the release check below still runs, so one call reports both the
  // sections without a checksum and a fault in the release entries.
  for (const std::string& section : unchecked)
    err << script << ": [" << section << "] COPY without SHA256 (run upd-check --hash first)\n";
  // A machine that trusts keys refuses a signed script that does not say
  // where it stands among its product's updates.
  TRelease release;
  std::string fault;
  const bool placed = ReadRelease(reader, &release, &fault);
  if (!placed)
    err << script << ": " << fault << " (a signed script names its product and a sequence "
        << "raised with every update)\n";
  if (!unchecked.empty() || !placed) {
    err << script << ": not signed\n";
    return 2;
  }
  std::string signature;
  // The short circuit keeps SignData from running with a key that was not read; both failures
  // share the message below.
  if (!platform::ReadWholeFile(privateKeyPath, &key, &error) ||
      !platform::SignData(key, bytes, &signature, &error)) {
    err << privateKeyPath << ": cannot sign with this key: " << error << "\n";
    return 2;
  }
  const std::string path = SignatureFilePath(script);
  if (!platform::SaveFileAtomically(path, signature, &error)) {
    err << path << ": cannot write the signature: " << error << "\n";
    return 2;
  }
  out << "signed: " << path << "\n";
  return 0;
}
