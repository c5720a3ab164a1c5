// No going back by replay: a machine that trusts keys keeps a mark of the
// newest signed update of each product it applied, and refuses an older one,
// signed by the same key, before it closes any application; the same
// sequence runs again only as the very script recorded. Without a trusted
// key PRODUCT and SEQUENCE change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "RunState.h"
#include "platform/signature.h"
#include "support/CheckRun.h"
#include "support/Scenario.h"
#include "support/Sleeper.h"
#include "support/Strace.h"
#include "support/Trust.h"
#include "support/Wine.h"

namespace {

namespace fs = std::filesystem;

// One signed update of a product: it puts "<product> <version>" in place as
// app/<product> and writes the version entry into app/<product>.ini.
struct Release {
  std::string product;
  std::optional<int> sequence;  // none: signed without one (upd-check refuses to)
  std::string version;
  std::string content() const { return product + " " + version; }
};

const Release kShop1{"shop", 1, "1.0"};
const Release kShop2{"shop", 2, "2.0"};
const Release kShop2Changed{"shop", 2, "2.1"};  // one byte of the script differs
const Release kShopUnnumbered{"shop", std::nullopt, "3.0"};
const Release kTill1{"till", 1, "1.0"};

// Lays the release out in app/update/, its checksum written, signed by key a.
void Offer(const Scenario& s, const Release& r) {
  s.Write("app/update/" + r.product, r.content());
  std::string script = "[UPDATE]\nPRODUCT=" + r.product + "\n";
  if (r.sequence) script += "SEQUENCE=" + std::to_string(*r.sequence) + "\n";
  script += "[OPER1]\nTYP=COPY\nFILE=" + r.product + "\n[OPER2]\nTYP=INI\nFILE=" + r.product +
            ".ini\nSECTION=Main\nPARAM=VersionUpdate\nVALUE=" + r.version + "\n";
  s.Write("app/update/UPDATE.INI", script);
  ASSERT_EQ(RunUpdCheck({"--hash", s.Path("app/update/UPDATE.INI")}, s.Path("")).exitCode, 0);
  if (r.sequence) {
    Sign(s, "a");
    return;
  }
  std::string signature, error;
  ASSERT_TRUE(platform::SignData(ReadFile(TheKeys().Private("a")), s.Read("app/update/UPDATE.INI"),
                                 &signature, &error))
      << error;
  s.Write("app/update/UPDATE.INI.sig", signature);
}

// The file name of a product's mark in the state folder.
std::string MarkName(const std::string& product) {
  std::string name, error;
  EXPECT_TRUE(StateFileName(product, &name, &error)) << error;
  return name + ".mark";
}

// What a run may change: the application's files (its program aside) and
// the state folder (a lock that a killed run left there aside).
std::map<std::string, std::string> Files(const Scenario& s) {
  std::map<std::string, std::string> files;
  for (const char* folder : {"app", "state"}) {
    if (!s.Exists(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(s.Path(folder))) {
      const std::string relative = fs::relative(entry.path(), s.Path("")).string();
      if (entry.is_regular_file() && !relative.starts_with("app/update/") &&
          relative != "app/sleeper" && !relative.ends_with(".lock"))
        files[relative] = s.Read(relative);
    }
  }
  return files;
}

bool Logged(const Scenario& s, const std::string& start) {
  const std::vector<std::string> log = s.LogLines();
  return std::any_of(log.begin(), log.end(),
                     [&](const std::string& line) { return line.starts_with(s.Expand(start)); });
}

std::map<std::string, std::string> RunEnvironment(const Trust& trust, bool traced) {
  std::map<std::string, std::string> env = trust.env();
  if (traced) env.insert(kTracedEnvironment.begin(), kTracedEnvironment.end());
  return env;
}

const std::vector<std::string> kSwitches = {"-w", "{APP}sleeper", "-s"};

struct Step {
  Release offered;
  // The reason's start after "Script refused: {TOOL}UPDATE.INI: ", where
  // {MARK} stands for the product's mark; none: the script runs.
  std::optional<std::string> refusal = std::nullopt;
  bool damageTheMark = false;  // before the run
};

// Offers the step's release to a machine whose application (app/sleeper)
// runs, and checks what the run did: the release in place and the mark at
// its sequence, or nothing changed and the application left running.
void Take(const Scenario& s, const Trust& trust, bool trusted, const Step& step) {
  const Release& r = step.offered;
  SCOPED_TRACE("offered " + r.content());
  Offer(s, r);
  const std::string mark = "state/" + MarkName(r.product);
  // As a failing disk may leave it.
  if (step.damageTheMark) s.Write(mark, std::string(16, '\0'));
  const auto before = Files(s);
  Sleeper application(s.Path("app/sleeper"));
  const Scenario::Result run = s.Run(kSwitches, RunEnvironment(trust, false));

  if (step.refusal) {
    std::string reason = *step.refusal;
    if (const size_t at = reason.find("{MARK}"); at != std::string::npos)
      reason.replace(at, 6, "{ROOT}state{/}" + MarkName(r.product));
    const std::string refused = s.Expand("Script refused: {TOOL}UPDATE.INI: " + reason);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.stderrText.find("ESignatureError: " + refused), std::string::npos)
        << run.stderrText;
    EXPECT_TRUE(Logged(s, "----:CheckSignature: " + refused)) << s.Read("app/update/log.dat");
    EXPECT_TRUE(application.StillRunning());
    EXPECT_FALSE(Logged(s, "Proc:WaitForClose-Enter:"));
    EXPECT_EQ(Files(s), before);
    return;
  }
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_TRUE(application.WasKilled());
  EXPECT_EQ(s.Read("app/" + r.product), r.content());
  EXPECT_EQ(s.ReadIni("app/" + r.product + ".ini"), "[Main]\nVersionUpdate=" + r.version + "\n");
  EXPECT_EQ(Logged(s, "----:CheckSequence: PRODUCT=" + r.product +
                          " SEQUENCE=" + std::to_string(r.sequence.value_or(0)) + ", "),
            trusted);
  if (trusted) {
    EXPECT_NE(s.Read(mark).find("\nsequence=" + std::to_string(*r.sequence) + "\n"),
              std::string::npos)
        << s.Read(mark);
  }
}

struct SequenceCase {
  const char* name;
  bool trusted;
  std::vector<Step> steps;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kOlder = "older than the update applied here: PRODUCT=shop SEQUENCE=1, and ";

const SequenceCase kCases[] = {
    {"OlderAfterNewer",
     true,
     {{kShop1},
      {kShop2},
      {kShop1, kOlder + "SEQUENCE=2 was applied ({MARK})"},
      // The same update again: a quiet success.
      {kShop2}}},
    {"AnotherScriptUnderTheSameSequence",
     true,
     {{kShop2},
      {kShop2Changed,
       "another script under the sequence of the update applied here: PRODUCT=shop SEQUENCE=2 "
       "was applied as the script of SHA-256 "}}},
    {"SignedWithoutASequence",
     true,
     {{kShopUnnumbered, "signed, but without SEQUENCE in [UPDATE]"}}},
    {"TwoProductsSideBySide",
     true,
     {{kShop2}, {kTill1}, {kShop1, kOlder + "SEQUENCE=2 was applied ({MARK})"}, {kTill1}}},
    {"DamagedMark",
     true,
     {{kShop1},
      {kShop2,
       "the update mark {MARK} is damaged: line 1 is none of product=, sequence=, sha256= and "
       "key=; no signed update of shop runs until it is mended or removed",
       true}}},
    {"NoTrustedKey", false, {{kShop2}, {kShop1}}},
};

class SequenceScenario : public testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceScenario, NoOlderUpdateRunsWhereANewerOneWasApplied) {
  const SequenceCase& c = GetParam();
  Scenario s;
  s.Write("app/shop", "OLD");
  const Trust trust(s, c.trusted ? std::vector<std::string>{"a"} : std::vector<std::string>{});
  for (const Step& step : c.steps) Take(s, trust, c.trusted, step);
  if (!c.trusted) {
    EXPECT_FALSE(s.Exists("state"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SequenceScenario, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed once its mark is written, before its first change: the run that
// died leaves the machine at its sequence all the same, so the older update
// is still refused, and the killed one runs again.
TEST(SequenceKill, AKillAfterTheMarkLetsNoOlderUpdateThrough) {
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  // The first call of a complete run that changes the application's folder
  // once the mark's files were last touched.
  std::optional<TracedCall> point;
  {
    Scenario twin;
    twin.Write("app/shop", "OLD");
    const Trust trust(twin, {"a"});
    Offer(twin, kShop2);
    const Scenario::Result r = twin.RunThrough(StraceWrapper(twin.Path("trace.txt")), kSwitches,
                                               RunEnvironment(trust, true));
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const std::vector<TracedCall> calls = ParseTrace(twin.Read("trace.txt"));
    const auto last = std::find_if(calls.rbegin(), calls.rend(), [](const TracedCall& call) {
      return call.line.find(".mark") != std::string::npos;
    });
    ASSERT_NE(last, calls.rend()) << "no call on the mark";
    for (auto it = last.base(); it != calls.end() && !point; ++it)
      if (ChangesFiles(*it) && it->line.find(twin.Path("app/")) != std::string::npos &&
          it->line.find(twin.Path("app/update/")) == std::string::npos)
        point = *it;
    ASSERT_TRUE(point) << "no change of the application after the mark";
  }

  Scenario s;
  s.Write("app/shop", "OLD");
  const Trust trust(s, {"a"});
  Offer(s, kShop2);
  const Scenario::Result killed = s.RunThrough(StraceWrapper(s.Path("trace.txt"), KillAt(*point)),
                                               kSwitches, RunEnvironment(trust, true));
  ASSERT_EQ(killed.exitCode, 128 + 9) << "not killed at " << point->line << "\n"
                                      << killed.stderrText;
  EXPECT_EQ(s.Read("app/shop"), "OLD");
  EXPECT_NE(s.Read("state/" + MarkName("shop")).find("\nsequence=2\n"), std::string::npos);

  Take(s, trust, true, {kShop1, kOlder + "SEQUENCE=2 was applied ({MARK})"});
  Take(s, trust, true, {kShop2});
}

}  // namespace
