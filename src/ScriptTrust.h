#pragma once
#include <memory>
#include <string>
#include <vector>

#include "IniFile.h"
#include "platform/profile.h"

class TGlobalData;

// Publisher signatures over the update script. A machine that trusts no key
// runs every script as before; one that trusts a key runs only a script
// signed by a trusted key, from the very bytes that were checked.

/// Where the signature of a script lies: its full name with ".sig" added.
std::string SignatureFilePath(const std::string& script);

/// The sections of the COPY operations that run without SHA256: a signature
/// binds the new files to the publisher only through their checksums.
std::vector<std::string> CopiesWithoutChecksum(const TIniFile& script);

/// What this machine makes of a script.
struct TScriptTrust {
  bool keysTrusted = false;  // false: no trusted key, the script runs as it is
  bool accepted = true;
  std::string keyName;  // the trusted key that signed it, when accepted
  std::string reason;   // why it is refused
  /// The script's bytes as they were checked, when keys are trusted and the
  /// script was read.
  std::shared_ptr<const platform::ProfileSnapshot> content;
};

/// Reads the trusted keys and, when there are any, the script and its
/// signature once each, and decides.
TScriptTrust CheckScriptTrust(const std::string& script);

/// The run's rule, before any application is closed: where keys are trusted,
/// logs the verdict; an accepted script is then run from the checked bytes,
/// a refused one ends the run (ESignatureError) with nothing changed and no
/// program started at the finish.
void AdmitScript(TGlobalData& run);
