#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "platform/posix/reg-document.h"
#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

std::string RegSections(const std::string& prefix, int count) {
  std::string script;
  for (int i = 1; i <= count; ++i)
    script += "[OPER" + std::to_string(i) + "]\nTYP=REG\nKEY=Software\\Shop" +
              (i % 10 == 0 ? "\\" + prefix + std::to_string(i) : "") +
              "\nOPER=2\nFIELDNAME=" + prefix + std::to_string(i) + "\nVALUE=" + std::to_string(i) +
              "\n";
  return script;
}

using DwordReader =
    std::function<std::optional<uint32_t>(const std::string& key, const std::string& name)>;

// The DWORD values the runs wrote below HKEY_CURRENT_USER\Software\Shop,
// by key path and name, with Wine's own reg query.
DwordReader WineDwords() {
  CommandResult query =
      WineSession::Get().Run({"reg", "query", "HKEY_CURRENT_USER\\Software\\Shop", "/s"});
  EXPECT_EQ(query.exitCode, 0) << query.err;
  std::map<std::string, uint32_t> values;
  std::istringstream lines(query.out);
  std::string key;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("HKEY_CURRENT_USER\\", 0) == 0) key = line.substr(18);
    std::istringstream words(line);
    std::string name, type, data;
    if (line.rfind("    ", 0) == 0 && words >> name >> type >> data && type == "REG_DWORD")
      values[key + "|" + name] = static_cast<uint32_t>(std::stoul(data, nullptr, 16));
  }
  return [values](const std::string& key, const std::string& name) -> std::optional<uint32_t> {
    auto found = values.find(key + "|" + name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// The same from the store file that the Linux build keeps.
DwordReader StoreDwords(const Scenario& s) {
  std::string error;
  std::optional<platform::RegDocument> store = platform::RegDocument::Parse(
      s.Read("registry/HKEY_CURRENT_USER.reg"), "HKEY_CURRENT_USER", &error);
  EXPECT_TRUE(store) << error;
  return [store](const std::string& key, const std::string& name) -> std::optional<uint32_t> {
    if (!store) return std::nullopt;
    std::optional<platform::RegDocument::Value> value =
        store->GetValue(platform::SplitKeyPath(key), name);
    if (!value || value->data.size() != 4) return std::nullopt;
    uint32_t number = 0;
    for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(value->data[i]);
    return number;
  };
}

// Two runs of the tool at once, each writing values of its own below one
// root key: afterwards every value of both is in the store.
TEST(ScenarioRegistry, TwoRunsAtOnceLoseNoWrite) {
  constexpr int kSections = 100;
  Scenario first, second;
  first.Write("app/update/UPDATE.INI", RegSections("A", kSections));
  second.Write("app/update/UPDATE.INI", RegSections("B", kSections));
  const std::map<std::string, std::string> shared{{"UPD_REGISTRY_DIR", first.Path("registry")}};
  Scenario::Result a, b;
  std::thread other([&] { b = second.Run({"-s", "-x"}, shared); });
  a = first.Run({"-s", "-x"}, shared);
  other.join();
  EXPECT_EQ(a.exitCode, 0) << a.stderrText;
  EXPECT_EQ(b.exitCode, 0) << b.stderrText;

  const DwordReader stored = UnderWine() ? WineDwords() : StoreDwords(first);
  for (const char* prefix : {"A", "B"}) {
    for (int i = 1; i <= kSections; ++i) {
      const std::string name = prefix + std::to_string(i);
      const std::string key = "Software\\Shop" + (i % 10 == 0 ? "\\" + name : "");
      std::optional<uint32_t> value = stored(key, name);
      ASSERT_TRUE(value) << name << " is lost";
      EXPECT_EQ(*value, static_cast<uint32_t>(i)) << name;
    }
  }
  EXPECT_FALSE(second.Exists("registry"));
}

// The Windows program writes where the 32-bit applications of the scripts
// read: below HKEY_LOCAL_MACHINE\Software into the 32-bit view
// (Software\WOW6432Node), never the 64-bit one; HKEY_CURRENT_USER\Software
// is the same key in both views.
TEST(ScenarioRegistry, WindowsWritesWhereThirtyTwoBitApplicationsRead) {
  if (!UnderWine()) GTEST_SKIP() << "the registry views of 64-bit Windows";
  Scenario s;
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=REG\nROOT=$80000002\nKEY=Software\\UpdView\nOPER=1\nFIELDNAME=Machine\n"
          "VALUE=m\n[OPER2]\nTYP=REG\nKEY=Software\\UpdView\nOPER=1\nFIELDNAME=User\nVALUE=u\n");
  Scenario::Result r = s.Run({"-s", "-x"});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  const struct {
    const char* key;
    const char* view;
    const char* value;  // the value found there, or none: no such key
  } cases[] = {{"HKLM\\Software\\WOW6432Node\\UpdView", "/reg:64", "Machine"},
               {"HKLM\\Software\\UpdView", "/reg:32", "Machine"},
               {"HKLM\\Software\\UpdView", "/reg:64", nullptr},
               {"HKCU\\Software\\UpdView", "/reg:32", "User"},
               {"HKCU\\Software\\UpdView", "/reg:64", "User"}};
  for (const auto& c : cases) {
    CommandResult query = WineSession::Get().Run({"reg", "query", c.key, c.view});
    const std::string where = std::string(c.key) + " " + c.view + ": " + query.out + query.err;
    if (!c.value) {
      EXPECT_NE(query.exitCode, 0) << where;
      continue;
    }
    EXPECT_EQ(query.exitCode, 0) << where;
    EXPECT_NE(query.out.find(std::string("    ") + c.value + "    REG_SZ    "), std::string::npos)
        << where;
  }
}

// A store file edited into something the format does not allow stays as
// it is; the run goes on and logs nothing about it.
TEST(ScenarioRegistry, UnreadableStoreIsLeftAloneAndTheRunGoesOn) {
  if (UnderWine()) GTEST_SKIP() << "the store file is the Linux build's registry";
  Scenario s;
  const std::string edited =
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\"Dir\"=\"C:\\Shop\"\r\n";
  s.Write("registry/HKEY_LOCAL_MACHINE.reg", edited);
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=REG\nROOT=$80000002\nKEY=Software\nOPER=1\nFIELDNAME=V\nVALUE=x\n"
          "[OPER2]\nTYP=REG\nKEY=Software\\Shop\nOPER=1\nFIELDNAME=Version\nVALUE=2.0\n");
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.stderrText, "");
  std::vector<std::string> log = s.LogLines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3].rfind("Proc:WaitForClose-Leave:", 0), 0u) << log[log.size() - 3];
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            std::vector<std::string>(2, "PROC:ProcessOperationREG:"));
  EXPECT_EQ(s.Read("registry/HKEY_LOCAL_MACHINE.reg"), edited);
  EXPECT_EQ(s.Read("registry/HKEY_CURRENT_USER.reg"),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Shop]\r\n\"Version\"=\"2.0\"\r\n");
}

// A store that cannot be written, whatever the reason, is a swallowed REG
// failure: the run neither hangs nor stops, the store stays as it was, and
// the operation after it runs.
TEST(ScenarioRegistry, StoreThatCannotBeWrittenNeverStopsTheRun) {
  if (UnderWine()) GTEST_SKIP() << "the store file is the Linux build's registry";
  struct Case {
    const char* name;
    std::function<void(const Scenario&)> prepare;
    const char* stderrHas;  // empty: nothing on stderr
  };
  int held = -1;  // the lock of the LockedStore case, released after its run
  const Case cases[] = {
      {"PipeInTheStoresPlace",
       [](const Scenario& s) {
         std::filesystem::create_directories(s.Path("registry"));
         ASSERT_EQ(mkfifo(s.Path("registry/HKEY_CURRENT_USER.reg").c_str(), 0600), 0);
       },
       ""},
      {"LockedStore",
       [&held](const Scenario& s) {
         s.Write("registry/HKEY_CURRENT_USER.reg", "REGEDIT4\r\n");
         held = open(s.Path("registry/HKEY_CURRENT_USER.reg").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(flock(held, LOCK_EX), 0);
       },
       "stayed locked by another process"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    c.prepare(s);
    s.Write("app/update/UPDATE.INI",
            "[OPER1]\nTYP=REG\nKEY=Software\\Shop\nOPER=1\nFIELDNAME=V\nVALUE=x\n"
            "[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=After\nVALUE=1\n");
    Scenario::Result r = s.Run({"-s", "-x"});
    if (held >= 0) close(held);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    if (*c.stderrHas) {
      EXPECT_NE(r.stderrText.find(c.stderrHas), std::string::npos) << r.stderrText;
    } else {
      EXPECT_EQ(r.stderrText, "");
    }
    EXPECT_EQ(s.ReadIni("app/shop.ini"), "[Main]\nAfter=1\n");
    struct stat st;
    ASSERT_EQ(lstat(s.Path("registry/HKEY_CURRENT_USER.reg").c_str(), &st), 0);
    if (S_ISREG(st.st_mode)) {
      EXPECT_EQ(s.Read("registry/HKEY_CURRENT_USER.reg"), "REGEDIT4\r\n");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.Path("registry")), {}), 1);
  }
}

// A store reached through a link stays reached through it: the link is
// kept and the file it points at holds the write.
TEST(ScenarioRegistry, StoreBehindALinkIsWrittenThroughIt) {
  if (UnderWine()) GTEST_SKIP() << "the store file is the Linux build's registry";
  Scenario s;
  s.Write("elsewhere/store.reg", "REGEDIT4\r\n");
  std::filesystem::create_directories(s.Path("registry"));
  std::filesystem::create_symlink("../elsewhere/store.reg",
                                  s.Path("registry/HKEY_CURRENT_USER.reg"));
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=REG\nKEY=Software\\Shop\nOPER=2\nFIELDNAME=V\nVALUE=7\n");
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(std::filesystem::is_symlink(s.Path("registry/HKEY_CURRENT_USER.reg")));
  EXPECT_EQ(StoreDwords(s)("Software\\Shop", "V"), 7u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.Path("elsewhere")), {}), 1);
}

// Backslashes in a row inside KEY separate two names as one does, on both
// builds; a trailing run is ignored.
TEST(ScenarioRegistry, BackslashesInARowSeparateAsOne) {
  Scenario s;
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=REG\nKEY=Software\\Shop\\\\Doubled\nOPER=2\nFIELDNAME=D\nVALUE=1\n"
          "[OPER2]\nTYP=REG\nKEY=Software\\\\\\Shop\\Tripled\\\\\nOPER=2\nFIELDNAME=T\n"
          "VALUE=2\n");
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  const DwordReader stored = UnderWine() ? WineDwords() : StoreDwords(s);
  EXPECT_EQ(stored("Software\\Shop\\Doubled", "D"), 1u);
  EXPECT_EQ(stored("Software\\Shop\\Tripled", "T"), 2u);
}

}  // namespace
