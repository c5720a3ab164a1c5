// Trusted keys and signed layouts shared by the scenarios of signed updates.
#include "support/Trust.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/CheckRun.h"
#include "support/Command.h"
#include "support/Wine.h"

const std::string kTrustedKeysKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\upd\\TrustedKeys";
const std::string kNew = "the new shop";

Keys::Keys() {
  const CheckRun made = RunUpdCheck({"--new-key", "a.pem", "a.pub.pem"}, dir.path());
  if (made.exitCode != 0) throw std::runtime_error("upd-check --new-key failed");
  MakeByOpenssl({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-out", "b.pem"}, "b");
  MakeByOpenssl({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                 "-out", "c.pem"},
                "c");
}

void Keys::MakeByOpenssl(const std::vector<std::string>& generate, const std::string& name) const {
  // The last word of generate must be the output file: it is replaced by its path in dir, so
  // "b.pem" lands beside the keys of upd-check, where Private and Public look for it.
  std::vector<std::string> command = generate;
  command.back() = dir / command.back();
  const std::string key = dir / (name + ".pem");
  if (RunCommand(command, CurrentEnvironment(), std::chrono::seconds(30)).exitCode != 0 ||
      RunCommand({"openssl", "ec", "-in", key, "-pubout", "-out", dir / (name + ".pub.pem")},
                 CurrentEnvironment(), std::chrono::seconds(30))
              .exitCode != 0)
    throw std::runtime_error("openssl could not make key " + name);
}

std::string Keys::Public(const std::string& name) const {
  return ReadFile(dir / (name + ".pub.pem"));
}

// The first call makes the keys and later calls share them; if making them throws, the next call
// starts over.
const Keys& TheKeys() {
  static const Keys keys;
  return keys;
}

Trust::Trust(const Scenario& s, const std::vector<std::string>& names) {
  // A machine that names a folder of keys trusts keys; one without trusts none.
  if (!names.empty()) env_["UPD_TRUSTED_KEYS"] = s.Path("trust");
  env_["UPD_STATE_DIR"] = "{ROOT}state";
  for (const std::string& name : names) {
    const std::string pem = TheKeys().Public(name);
    if (UnderWine())
      WineSession::Get().Run({"reg", "add", kTrustedKeysKey, "/v", name, "/t", "REG_SZ", "/d",
                              Base64Body(pem), "/f", "/reg:64"});
    else
      WriteFile(s.Path("trust/" + name + ".pem"), pem);
  }
}

Trust::~Trust() {
  // Removes the whole key with every value in it, whatever names this object added, so the lives
  // of two Trust objects must not overlap under Wine. /reg:64 picks the same registry view that
  // the values were added to.
  if (UnderWine()) WineSession::Get().Run({"reg", "delete", kTrustedKeysKey, "/f", "/reg:64"});
}

void LayOut(const Scenario& s, const std::string& product, int sequence) {
  s.Write("app/shop.ini", "");
  s.Write("app/update/shop", kNew);
  s.Write("app/update/UPDATE.INI",
          "[UPDATE]\nPRODUCT=" + product + "\nSEQUENCE=" + std::to_string(sequence) +
              "\n[OPER1]\nTYP=COPY\nFILE=shop\n[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\n"
              "PARAM=VersionUpdate\nVALUE=2.0\n");
  // The script and the file it copies must be written before upd-check hashes them. ASSERT_EQ
  // returns from this function only, so a failure is recorded but the caller runs on.
  ASSERT_EQ(RunUpdCheck({"--hash", s.Path("app/update/UPDATE.INI")}, s.Path("")).exitCode, 0);
}

// Needs the UPDATE.INI that LayOut wrote; key is a name such as "b", which Private turns into the
// path of b.pem.
void Sign(const Scenario& s, const std::string& key) {
  ASSERT_EQ(
      RunUpdCheck({"--sign", s.Path("app/update/UPDATE.INI"), "--key", TheKeys().Private(key)},
                  s.Path(""))
          .exitCode,
      0);
}
