// Signed update scripts: a machine that trusts a key runs only a script that
// key signed, unchanged, whose new files are bound to it by SHA256; one that
// trusts no key runs every script as before. A refused script changes
// nothing: the running application stays, no operation runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/signature.h"
#include "support/CheckRun.h"
#include "support/Command.h"
#include "support/Scenario.h"
#include "support/Sleeper.h"
#include "support/Strace.h"
#include "support/Trust.h"
#include "support/Wine.h"

namespace {

std::string Flipped(std::string text, size_t at) {
  text[at] = static_cast<char>(text[at] ^ 1);
  return text;
}

enum class After {
  kNothing,
  kScriptByteChanged,
  kSignatureByteChanged,
  kSignatureEmptied,
  kSignatureRemoved,
  kSignatureOfAnotherScript,
  kNewFileChanged,
  kChecksumRemovedAndSignedAnyway,
};

struct SignatureCase {
  const char* name;
  std::vector<std::string> trusted;   // the keys the machine trusts
  std::optional<std::string> signer;  // the key that signs; none: unsigned
  After after;
  std::optional<std::string> refusal;  // the reason's start; none: the script runs
  bool replaced = true;                // the new file went in place
};

void PrintTo(const SignatureCase& c, std::ostream* os) {
  *os << c.name;
}

const SignatureCase kCases[] = {
    {"NoTrustedKeyUnsigned", {}, std::nullopt, After::kNothing, std::nullopt},
    {"NoTrustedKeySigned", {}, "a", After::kNothing, std::nullopt},
    {"NoTrustedKeyBrokenSignature", {}, "a", After::kSignatureByteChanged, std::nullopt},
    {"SignedByTrustedKey", {"a"}, "a", After::kNothing, std::nullopt},
    {"KeyOfOpensslEcparam", {"b"}, "b", After::kNothing, std::nullopt},
    {"KeyOfOpensslGenpkey", {"c"}, "c", After::kNothing, std::nullopt},
    {"OneOfTwoTrustedKeys", {"a", "c"}, "c", After::kNothing, std::nullopt},
    {"SignedByAnotherKey", {"a"}, "b", After::kNothing, "not signed by a trusted key"},
    {"SignatureMissing", {"a"}, std::nullopt, After::kNothing, "not signed: no signature file"},
    {"ScriptByteChanged", {"a"}, "a", After::kScriptByteChanged, "not signed by a trusted key"},
    {"SignatureByteChanged",
     {"a"},
     "a",
     After::kSignatureByteChanged,
     "not signed by a trusted key"},
    {"SignatureEmpty", {"a"}, "a", After::kSignatureEmptied, "not signed by a trusted key"},
    {"SignatureFileRemoved", {"a"}, "a", After::kSignatureRemoved, "not signed: no signature file"},
    {"SignatureOfAnotherScript",
     {"a"},
     "a",
     After::kSignatureOfAnotherScript,
     "not signed by a trusted key"},
    {"SignedCopyWithoutChecksum",
     {"a"},
     "a",
     After::kChecksumRemovedAndSignedAnyway,
     "signed, but COPY without SHA256 in [OPER1]"},
    // The signature binds the new file through its checksum: the copy is
    // refused, the rest of the script runs.
    {"NewFileChangedAfterSigning", {"a"}, "a", After::kNewFileChanged, std::nullopt, false},
};

void Tamper(const Scenario& s, const SignatureCase& c) {
  const std::string script = "app/update/UPDATE.INI";
  const std::string signature = script + ".sig";
  switch (c.after) {
    case After::kNothing:
      break;
    case After::kScriptByteChanged:
      s.Write(script, Flipped(s.Read(script), s.Read(script).size() - 2));
      break;
    case After::kSignatureByteChanged:
      s.Write(signature, Flipped(s.Read(signature), 40));
      break;
    case After::kSignatureEmptied:
      s.Write(signature, "");
      break;
    case After::kSignatureRemoved:
      std::remove(s.Path(signature).c_str());
      break;
    case After::kSignatureOfAnotherScript: {
      const std::string mine = s.Read(script);
      s.Write(script, mine + "; another script\n");
      Sign(s, *c.signer);
      s.Write(script, mine);
      break;
    }
    case After::kNewFileChanged:
      s.Write("app/update/shop", Flipped(kNew, 3));
      break;
    case After::kChecksumRemovedAndSignedAnyway: {
      // upd-check refuses to sign it, so the key signs through the library.
      std::string text = s.Read(script);
      const size_t at = text.find("SHA256=");
      text.erase(at, text.find('\n', at) + 1 - at);
      s.Write(script, text);
      std::string raw, error;
      ASSERT_TRUE(platform::SignData(ReadFile(TheKeys().Private(*c.signer)), text, &raw, &error))
          << error;
      s.Write(signature, raw);
      break;
    }
  }
}

class SignatureScenario : public testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureScenario, RunsOnlyWhatATrustedKeySigned) {
  const SignatureCase& c = GetParam();
  Scenario s;
  s.Write("app/shop", "OLD");
  LayOut(s);
  if (c.signer) Sign(s, *c.signer);
  Tamper(s, c);
  const Trust trust(s, c.trusted);
  Sleeper application(s.Path("app/sleeper"));
  const Scenario::Result r = s.Run({"-w", "{APP}sleeper", "-s", "-d"}, trust.env());
  const std::vector<std::string> log = s.LogLines();
  auto logged = [&](const std::string& start) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.starts_with(s.Expand(start)); });
  };

  if (c.refusal) {
    const std::string refused = "Script refused: {TOOL}UPDATE.INI: " + *c.refusal;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("ESignatureError: " + s.Expand(refused)), std::string::npos)
        << r.stderrText;
    EXPECT_TRUE(logged("----:CheckSignature: " + refused));
    EXPECT_TRUE(application.StillRunning());
    EXPECT_FALSE(logged("Proc:WaitForClose-Enter:"));
    EXPECT_EQ(s.Read("app/shop"), "OLD");
    EXPECT_EQ(s.Read("app/update/shop").size(), kNew.size());
    EXPECT_EQ(s.ReadIni("app/shop.ini"), "");
    return;
  }
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(application.WasKilled());
  EXPECT_EQ(
      logged("----:CheckSignature: Script accepted: {TOOL}UPDATE.INI, signed by trusted key "),
      !c.trusted.empty());
  EXPECT_FALSE(logged("----:CheckSignature: Script refused"));
  EXPECT_EQ(s.Read("app/shop"), c.replaced ? kNew : "OLD");
  EXPECT_EQ(logged("----:ProcessOperationCopy: SHA256 mismatch:"), !c.replaced);
  EXPECT_EQ(s.ReadIni("app/shop.ini"), c.replaced ? "[Main]\nVersionUpdate=2.0\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SignatureScenario, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SignatureCase>& info) {
                           return std::string(info.param.name);
                         });

// The run reads the script from the bytes it checked: a script that a
// section of its own rewrites runs on as it was signed.
TEST(SignatureScenario, TheRunReadsTheCheckedBytes) {
  Scenario s;
  s.Write("app/update/UPDATE.INI",
          "[UPDATE]\nPRODUCT=shop\nSEQUENCE=1\n"
          "[OPER1]\nTYP=INI\nFILE=update/UPDATE.INI\nSECTION=OPER2\nPARAM=VALUE\nVALUE=changed\n"
          "[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=signed\n");
  Sign(s, "a");
  const Trust trust(s, {"a"});
  const Scenario::Result r = s.Run({"-s", "-x"}, trust.env());
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.ReadIni("app/shop.ini"), "[Main]\nVersion=signed\n");
  // The file itself was written, as the signed script asked.
  EXPECT_NE(s.ReadIni("app/update/UPDATE.INI").find("VALUE=changed"), std::string::npos);
}

// The script is read once, for the check, and not looked at again: the run
// reads those bytes, so a file swapped in after the check never runs. (An
// unsigned run reads it as it is at each reading.)
TEST(SignatureScenario, TheScriptIsReadOnceForTheCheck) {
  if (UnderWine()) GTEST_SKIP() << "the calls traced are those of the Linux program";
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  Scenario s;
  s.Write("app/shop", "OLD");
  LayOut(s);
  Sign(s, "a");
  const Trust trust(s, {"a"});
  std::map<std::string, std::string> env = trust.env();
  env.insert(kTracedEnvironment.begin(), kTracedEnvironment.end());
  const Scenario::Result r =
      s.RunThrough({"timeout", "60", "strace", "-qq", "-o", s.Path("trace.txt"), "-P",
                    s.Path("app/update/UPDATE.INI"), "-e", "trace=%file,%desc"},
                   {"-s", "-x"}, env);
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("app/shop"), kNew);
  const std::vector<TracedCall> calls = ParseTrace(s.Read("trace.txt"));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const TracedCall& call) { return call.name.starts_with("open"); }),
            1)
      << s.Read("trace.txt");
  EXPECT_EQ(calls.back().name, "close") << s.Read("trace.txt");
}

// A trusted key that cannot be used makes the machine accept nothing.
TEST(SignatureScenario, AnUnreadableTrustedKeyRefusesEveryScript) {
  Scenario s;
  s.Write("app/shop", "OLD");
  LayOut(s);
  Sign(s, "a");
  const Trust trust(s, {"a"});
  if (UnderWine())
    WineSession::Get().Run({"reg", "add", kTrustedKeysKey, "/v", "broken", "/t", "REG_SZ", "/d",
                            "bm90IGEga2V5", "/f", "/reg:64"});
  else
    s.Write("trust/broken.pem", "not a key\n");
  const Scenario::Result r = s.Run({"-s", "-x"}, trust.env());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find("ESignatureError: " +
                              s.Expand("Script refused: {TOOL}UPDATE.INI: trusted key ")),
            std::string::npos)
      << r.stderrText << s.Read("app/update/log.dat");
  EXPECT_EQ(s.Read("app/shop"), "OLD");
}

}  // namespace
