/*
 * Sets up the files, script and registry value that an update starts from, and reads back what it
 * leaves. LayOut writes the old files, those of NewFiles and the text of Script; after a run,
 * Files and Registry give snapshots to compare, while NotAllNew checks against fixed results. The
 * contents in NewFiles, the checksums and values in Script and the expectations in NotAllNew
 * depend on each other and must change together. UnderWine decides the path separator, the
 * registry store and how modes are compared.
 */
#include "support/UnitUpdate.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/Wine.h"

namespace fs = std::filesystem;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains from is not
  // replaced again: "a" to "aa" turns "aba" into "aabaa" and stops. from must not be empty, since
  // an empty text is found at every position and the loop would not end.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::string UnitUpdate::Key(const Scenario& s) {
  // For a root ending in '/', parent_path only strips the slash: "/tmp/run-1/" becomes
  // "/tmp/run-1", and its last part gives the key "Software\UpdUnitrun-1".
  return "Software\\UpdUnit" + fs::path(s.Path("")).parent_path().filename().string();
}

const std::map<std::string, std::string>& UnitUpdate::NewFiles() {
  static const std::map<std::string, std::string> files{{"app/update/shop", "NEW SHOP"},
                                                        {"app/update/lib.so", "NEW LIB"},
                                                        {"app/update/plugins/x.so", "NEW PLUGIN"}};
  return files;
}

std::string UnitUpdate::Script(const Scenario& s) const {
  const std::string key = Key(s);
  // Without atomic the whole [UPDATE] section is left out, rather than written with ATOMIC=0.
  return std::string(atomic ? "[UPDATE]\nATOMIC=1\n" : "") +
         "[OPER1]\nTYP=COPY\nFILE=shop\n"
         "SHA256=384899b01645516f0513e87b0acaa979fb444cfb0820e931dfa69b21d3d88041\n"
         "[OPER2]\nTYP=COPY\nFILE=lib.so\n"
         "SHA256=be6fe2ae6a5614a1da52c985878b5c65bd7bd70d4952544ca8c9335366644b88\n"
         "[OPER3]\nTYP=COPY\nFILE=plugins" +
         (UnderWine() ? "\\" : "/") +
         "x.so\n"
         "SOURCE=plugins" +
         (UnderWine() ? "\\" : "/") +
         "x.so\n"
         "SHA256=2ae8abb1168e506d40a91ff56eb720ea4e905347dc75a4169590d6492e145a7e\n"
         "[OPER4]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=VersionUpdate\nVALUE=2.0\n"
         "[OPER5]\nTYP=INI\nFILE=new.ini\nSECTION=Main\nPARAM=Installed\nVALUE=1\n"
         "[OPER6]\nTYP=REG\nKEY=" +
         key +
         "\nOPER=1\nFIELDNAME=Version\nVALUE=2.0\n"
         "[OPER7]\nTYP=REG\nKEY=" +
         key +
         "\\New\nOPER=2\nFIELDNAME=Build\nVALUE=7\n"
         "[OPER8]\nTYP=DELETE\nFILE=old.so\n";
}

void UnitUpdate::LayOut(const Scenario& s) const {
  s.Write("app/shop", "OLD SHOP");
  s.Write("app/lib.so", "OLD LIB");
  s.Write("app/old.so", "OLD PLUGIN");
  for (const auto& [path, content] : NewFiles()) s.Write(path, content);
  s.Write("app/shop.ini", "; settings\n[Main]\nVersionUpdate=1.0\n");
  s.Write("app/update/UPDATE.INI", Script(s));
  // The existing value that the script writes over.
  if (UnderWine()) {
    CommandResult r = WineSession::Get().Run({"reg", "add", "HKEY_CURRENT_USER\\" + Key(s), "/v",
                                              "Version", "/t", "REG_SZ", "/d", "1.0", "/f"});
    // EXPECT_EQ records a failure with the error text of reg and lets the test continue.
    EXPECT_EQ(r.exitCode, 0) << r.err;
  } else {
    s.Write("registry/HKEY_CURRENT_USER.reg",
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + Key(s) + "]\r\n\"Version\"=\"1.0\"\r\n");
  }
}

std::map<std::string, std::string> Files(const Scenario& s) {
  std::map<std::string, std::string> files;
  const fs::path root = s.Path("");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (name == "app/update/log.dat" || name.starts_with("registry") || name.ends_with(".log") ||
        name == "trace.txt")
      continue;
    // Wine shows a file's access list as its mode, and a list set anew as
    // more bits than the old mode had: only the owner's and everyone's
    // reading and writing carry over there.
    const auto mode =
        static_cast<int>(entry.symlink_status().permissions()) & (UnderWine() ? 0606 : 07777);
    // Programs by their size: the comparison is of files the runs change.
    std::string state = entry.is_directory() ? std::string("folder") : s.Read(name);
    // Above 4096 bytes only the length is kept, so a changed large file of equal size compares as
    // equal; 5000 bytes of content become "5000 bytes".
    if (state.size() > 4096) state = std::to_string(state.size()) + " bytes";
    // The mode is written in decimal: 0644 shows as 420, or under Wine, masked to 0604, as 388.
    files[name] = state + " mode " + std::to_string(mode);
  }
  return files;
}

std::string Registry(const Scenario& s) {
  // Here the result is the whole store file, not just the scenario's key; under Wine the query's
  // /s also takes in the subkey New.
  if (!UnderWine()) return s.Read("registry/HKEY_CURRENT_USER.reg");
  return WineSession::Get()
      .Run({"reg", "query", "HKEY_CURRENT_USER\\" + UnitUpdate::Key(s), "/s"})
      .out;
}

std::string NotAllNew(const Scenario& s, const std::string& kept) {
  // Differences are collected rather than ending at the first, so one message shows all that the
  // checks below find.
  std::string differs;
  const std::map<std::string, std::string> expected{
      {"app/shop", "NEW SHOP"},
      {"app/lib.so", "NEW LIB"},
      {"app/plugins/x.so", "NEW PLUGIN"},
      {"app/shop.ini", "; settings\n[Main]\nVersionUpdate=2.0\n"},
      {"app/new.ini", "[Main]\nInstalled=1\n"}};
  for (const auto& [path, content] : expected)
    if (s.ReadIni(path) != content) differs += path + " holds '" + s.ReadIni(path) + "'; ";
  const std::string registry = Registry(s);
  // The two stores spell the number 7 differently: reg query prints 0x7, the file holds
  // dword:00000007. Both checks look for the text anywhere in the result.
  if (registry.find("2.0") == std::string::npos ||
      registry.find(UnderWine() ? "0x7" : "dword:00000007") == std::string::npos)
    differs += "the registry holds " + registry + "; ";
  for (const char* gone :
       {"app/update/shop", "app/update/lib.so", "app/update/plugins/x.so", "app/_shop",
        "app/_lib.so", "app/old.so", "app/_old.so", "app/update/update.journal"})
    if (gone != kept && s.Exists(gone)) differs += std::string(gone) + " is left; ";
  // These marks are looked for in names at any depth, and kept makes no exception here.
  for (const auto& entry : fs::recursive_directory_iterator(s.Path("")))
    if (const std::string name = entry.path().filename().string();
        name.find("upd-aside") != std::string::npos || name.find("upd-old") != std::string::npos ||
        name.find(".tmp") != std::string::npos)
      differs += name + " is left; ";
  return differs;
}
