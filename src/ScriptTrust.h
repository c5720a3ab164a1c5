#pragma once
#include <memory>
#include <string>
#include <vector>

#include "IniFile.h"
#include "UpdateMark.h"
#include "platform/profile.h"
#include "platform/signature.h"

class TGlobalData;

// Publisher signatures over the update script. A machine that trusts no key
// runs every script as before; one that trusts a key runs only a script
// signed by a trusted key, from the very bytes that were checked.

/// Where the signature of a script lies: its full name with ".sig" added.
std::string SignatureFilePath(const std::string& script);

/// The sections of the COPY operations that run without SHA256: a signature
/// binds the new files to the publisher only through their checksums.
std::vector<std::string> CopiesWithoutChecksum(const TIniFile& script);

/// The largest script a machine that trusts keys reads: far above any real
/// update (a script of 100,000 sections is some ten megabytes), and small
/// enough that a huge file planted in the folder is refused unread.
inline constexpr size_t kScriptLimit = 256u << 20;

/// What this machine trusts, read once at the start of a run.
struct TTrustStore {
  /// The machine trusts keys (trusted mode): only signed scripts run, and the
  /// run keeps its state out of the update folder.
  bool trusted = false;
  std::vector<platform::TrustedKey> keys;
  /// Why every script is refused: the keys could not be read or are unsafe.
  std::string error;
};

TTrustStore ReadTrustStore();

/// What this machine's keys make of a script.
struct TScriptTrust {
  bool keysTrusted = false;  // false: no trusted key, the script runs as it is
  bool accepted = true;
  std::string keyName;  // the trusted key that signed it, when accepted
  std::string reason;   // why it is refused
  /// The script's bytes as they were checked, when keys are trusted and the
  /// script was read.
  std::shared_ptr<const platform::ProfileSnapshot> content;
  /// The mark an accepted script leaves where it runs: its product and
  /// sequence, the SHA-256 of its bytes, the key's name.
  TUpdateMark offered;
};

/// Where keys are trusted, reads the script and its signature once each, and
/// decides: a signed script must also bind its new files (SHA256) and name
/// its product and sequence. The machine's mark is not asked here.
TScriptTrust CheckScriptTrust(const TTrustStore& store, const std::string& script);

/// The run's rule, before any application is closed: where keys are trusted,
/// judges the script by the keys and then by the machine's mark of its
/// product (UpdateMark.h), which an accepted newer script raises, and logs
/// the verdict; an accepted script is then run from the checked bytes, a
/// refused one ends the run (ESignatureError) with nothing changed and no
/// program started at the finish.
void AdmitScript(TGlobalData& run, const TTrustStore& store);
