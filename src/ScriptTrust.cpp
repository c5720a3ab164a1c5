/*
 * Decides whether a run may use its script when keys are trusted. CheckScriptTrust reads the
 * script once and uses those same bytes for the signature, the content checks and the digest, so a
 * change to the file in between cannot split them. AdmitScript then puts the offered release
 * through CheckSequence and either hands the checked content to the run or logs the reason and
 * throws ESignatureError.
 */
#include "ScriptTrust.h"

#include "Checksum.h"
#include "Errors.h"
#include "Script.h"
#include "UpdateTools.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/signature.h"

namespace {

// Nothing else here sets accepted, so a new failure in CheckScriptTrust has to leave through this
// function. Fields filled in before the failure stay in the result.
TScriptTrust Refused(TScriptTrust trust, std::string reason) {
  trust.accepted = false;
  trust.reason = std::move(reason);
  return trust;
}

std::string Listed(const std::vector<std::string>& sections) {
  std::string text;
  // OPER2 and OPER5 become "[OPER2], [OPER5]".
  for (const std::string& section : sections) text += (text.empty() ? "[" : ", [") + section + "]";
  return text;
}

}  // namespace

std::string SignatureFilePath(const std::string& script) {
  return script + ".sig";
}

std::vector<std::string> CopiesWithoutChecksum(const TIniFile& script) {
  std::vector<std::string> sections;
  WalkOperations(script, [&](const TOperation& operation) {
    if (operation.type == TOperationType::kCopy &&
        script.ReadString(operation.section, script_key::kSha256, "").empty())
      sections.push_back(operation.section);
    // Going on after a find lets the refusal name all such sections at once, not just the first.
    return true;
  });
  return sections;
}

TTrustStore ReadTrustStore() {
  TTrustStore store;
  // A failed read drops the keys but keeps trusted and error as the call left them, so
  // CheckScriptTrust can still refuse with that error instead of trying an empty list.
  if (!platform::ReadTrustedKeys(&store.keys, &store.trusted, &store.error)) store.keys.clear();
  return store;
}

TScriptTrust CheckScriptTrust(const TTrustStore& store, const std::string& script) {
  TScriptTrust trust;
  if (!store.trusted) return trust;
  // Set ahead of the checks: AdmitScript returns quietly when this is false, so a refusal without
  // it would pass as a run that needs no signature.
  trust.keysTrusted = true;
  if (!store.error.empty()) return Refused(std::move(trust), store.error);
  const std::vector<platform::TrustedKey>& keys = store.keys;

  std::string bytes, error;
  if (!platform::ReadWholeFile(script, &bytes, &error, kScriptLimit))
    return Refused(std::move(trust), "the script cannot be read: " + error);
  trust.content = std::make_shared<const platform::ProfileSnapshot>(bytes);

  const std::string signaturePath = SignatureFilePath(script);
  std::string signature;
  // Only a file of the signature's size is read: anything else is no
  // signature, however large it claims to be.
  if (!platform::ReadWholeFile(signaturePath, &signature, &error, platform::kSignatureSize))
    return Refused(std::move(trust),
                   "not signed: no signature file " + signaturePath + ": " + error);
  bool signedByOne = false;  // a key's name may be empty (a default registry value)
  for (const platform::TrustedKey& key : keys) {
    // A false return means the check itself failed and refuses the script at once, even if a later
    // key might match. A signature that merely does not match leaves signedByOne false and the
    // next key is tried.
    if (!platform::VerifySignature(key, bytes, signature, &signedByOne, &error))
      return Refused(std::move(trust), "trusted key " + key.name + ": " + error);
    if (signedByOne) {
      trust.keyName = key.name;
      break;
    }
  }
  if (!signedByOne)
    return Refused(std::move(trust), "not signed by a trusted key: " + signaturePath +
                                         " holds no signature of it by one");
  // Parsed only once a key has matched, and from the snapshot of the verified bytes.
  const TIniFile checked(script, trust.content);
  const std::vector<std::string> unchecked = CopiesWithoutChecksum(checked);
  if (!unchecked.empty())
    return Refused(std::move(trust), "signed, but COPY without SHA256 in " + Listed(unchecked));
  // Without them an older script of the same key could be put back.
  std::string fault;
  if (!ReadRelease(checked, &trust.offered.release, &fault))
    return Refused(std::move(trust), "signed, but " + fault);
  platform::Sha256Digest digest;
  if (!platform::BytesSha256(bytes, &digest, &error))
    return Refused(std::move(trust), "the script cannot be hashed: " + error);
  trust.offered.sha256 = Sha256Text(digest);
  trust.offered.keyName = trust.keyName;
  return trust;
}

void AdmitScript(TGlobalData& run, const TTrustStore& store) {
  TScriptTrust trust = CheckScriptTrust(store, run.FconfigFile);
  if (!trust.keysTrusted) return;
  std::string reason = trust.reason;
  if (trust.accepted) {
    // The mark is raised before anything changes, so that no kill from here
    // on lets an older script through.
    const TMarkVerdict verdict = CheckSequence(run.FRunState.folder, trust.offered);
    // An empty refusal is the go-ahead. Otherwise its text replaces the reason, and both kinds of
    // refusal share the ending below.
    if (verdict.refusal.empty()) {
      run.AddDebugInfo("----:CheckSignature: Script accepted: " + run.FconfigFile +
                       ", signed by trusted key " + trust.keyName);
      run.AddDebugInfo("----:CheckSequence: " + DescribeVerdict(verdict, trust.offered));
      // The run gets the content only here, after the signature and the sequence have both passed.
      run.FScriptContent = std::move(trust.content);
      return;
    }
    reason = verdict.refusal;
  }
  const std::string text = "Script refused: " + run.FconfigFile + ": " + reason;
  // Logged before the throw, so the run log holds the reason however the exception is handled.
  run.AddDebugInfo("----:CheckSignature: " + text);
  // The application was never closed: starting it again would start it twice.
  run.FRunAppAfterFinish = false;
  throw ESignatureError(text);
}
