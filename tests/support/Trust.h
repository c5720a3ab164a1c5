#pragma once
#include <map>
#include <string>
#include <vector>

#include "support/Scenario.h"
#include "support/TempDir.h"

/// Where a Windows machine keeps the keys it trusts.
extern const std::string kTrustedKeysKey;

/// The signing keys of the tests, made once for the whole run: "a" by
/// upd-check, "b" and "c" by OpenSSL's own tools in both of their ways.
struct Keys {
  TempDir dir;
  Keys();
  void MakeByOpenssl(const std::vector<std::string>& generate, const std::string& name) const;
  std::string Private(const std::string& name) const { return dir / (name + ".pem"); }
  std::string Public(const std::string& name) const;
};

const Keys& TheKeys();

/// The keys a scenario's machine trusts: PEM files in a folder of the
/// scenario named by UPD_TRUSTED_KEYS, or under Wine string values in the
/// prefix's registry, removed again when the scenario ends. A machine that
/// trusts keys keeps its state in the scenario's state/ folder.
class Trust {
 public:
  Trust(const Scenario& s, const std::vector<std::string>& names);
  // Every test of a run shares the Wine prefix, and the keys with it.
  ~Trust();
  Trust(const Trust&) = delete;
  Trust& operator=(const Trust&) = delete;
  const std::map<std::string, std::string>& env() const { return env_; }

 private:
  std::map<std::string, std::string> env_;
};

/// The new shop of the signed layouts.
extern const std::string kNew;

/// One COPY of app/update/shop (kNew) with its checksum written by
/// upd-check, then the version entry into app/shop.ini (made empty); the
/// product and sequence in [UPDATE], as a signed script carries them.
void LayOut(const Scenario& s, const std::string& product = "shop", int sequence = 1);

/// Signs app/update/UPDATE.INI with the named key.
void Sign(const Scenario& s, const std::string& key);
