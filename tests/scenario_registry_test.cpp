#include <gtest/gtest.h>

#include <thread>

#include "platform/posix/reg-document.h"
#include "support/Scenario.h"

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

  std::string error;
  std::optional<platform::RegDocument> store = platform::RegDocument::Parse(
      first.Read("registry/HKEY_CURRENT_USER.reg"), "HKEY_CURRENT_USER", &error);
  ASSERT_TRUE(store) << error;
  for (const char* prefix : {"A", "B"}) {
    for (int i = 1; i <= kSections; ++i) {
      const std::string name = prefix + std::to_string(i);
      std::vector<std::string> key{"Software", "Shop"};
      if (i % 10 == 0) key.push_back(name);
      std::optional<platform::RegDocument::Value> value = store->GetValue(key, name);
      ASSERT_TRUE(value) << name << " is lost";
      EXPECT_EQ(static_cast<unsigned char>(value->data[0]), i) << name;
    }
  }
  EXPECT_FALSE(second.Exists("registry"));
}

// A store file edited into something the format does not allow stays as
// it is; the run goes on and logs nothing about it.
TEST(ScenarioRegistry, UnreadableStoreIsLeftAloneAndTheRunGoesOn) {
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

}  // namespace
