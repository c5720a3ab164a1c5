// The machine's mark of the newest signed update of a product: the rule that
// judges a script by it, the mark's file as a person may have edited or a
// fault may have left it, and the lock that keeps two runs from lowering it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "UpdateMark.h"
#include "platform/files.h"
#include "platform/run-lock.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

const std::string kA(64, 'a'), kB(64, 'b');

TUpdateMark Mark(const std::string& product, uint32_t sequence, const std::string& sha256) {
  return {{product, sequence}, sha256, "publisher.pem"};
}

TEST(UpdateMarkSequence, IsAPlainPositiveNumber) {
  EXPECT_EQ(ParseSequence("1"), 1u);
  EXPECT_EQ(ParseSequence("2147483647"), 2147483647u);
  for (const char* text :
       {"", "0", "01", "+1", "-1", " 1", "1 ", "$10", "0x10", "12a", "2147483648", "99999999999"})
    EXPECT_EQ(ParseSequence(text), std::nullopt) << "'" << text << "'";
}

struct RuleCase {
  const char* name;
  std::optional<TUpdateMark> mark;  // the machine's, before
  TUpdateMark offered;
  bool raises;
  std::string refusal;  // its start; empty: the script may run
};

void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.name;
}

const RuleCase kRuleCases[] = {
    {"FirstOfItsProduct", std::nullopt, Mark("shop", 1, kA), true, ""},
    {"Higher", Mark("shop", 2, kA), Mark("shop", 3, kB), true, ""},
    {"TheScriptApplied", Mark("shop", 2, kA), Mark("shop", 2, kA), false, ""},
    {"TheScriptAppliedItsDigestInCapitals", Mark("shop", 2, std::string(64, 'A')),
     Mark("shop", 2, kA), false, ""},
    {"AnotherScriptUnderTheSequence", Mark("shop", 2, kA), Mark("shop", 2, kB), false,
     "another script under the sequence of the update applied here: PRODUCT=shop SEQUENCE=2 was "
     "applied as the script of SHA-256 " +
         kA + ", this one is " + kB + " ("},
    {"Lower", Mark("shop", 2, kA), Mark("shop", 1, kA), false,
     "older than the update applied here: PRODUCT=shop SEQUENCE=1, and SEQUENCE=2 was applied ("},
    // A to z in either case name one product, as a path names one folder.
    {"TheProductInOtherLetters", Mark("Shop", 2, kA), Mark("shop", 1, kA), false,
     "older than the update applied here"},
    {"AnotherProduct", Mark("till", 5, kA), Mark("shop", 1, kB), true, ""},
};

class UpdateMarkRule : public testing::TestWithParam<RuleCase> {};

TEST_P(UpdateMarkRule, JudgesTheScriptAndRaisesTheMarkOnlyUpwards) {
  const RuleCase& c = GetParam();
  TempDir state;
  if (c.mark) {
    ASSERT_EQ(CheckSequence(state.path(), *c.mark).refusal, "");
  }
  const TMarkVerdict verdict = CheckSequence(state.path(), c.offered);
  EXPECT_EQ(verdict.raises, c.raises);
  EXPECT_TRUE(verdict.refusal.starts_with(c.refusal)) << verdict.refusal;
  EXPECT_EQ(verdict.refusal.empty(), c.refusal.empty()) << verdict.refusal;
  if (!c.refusal.empty()) {  // the file is named, for whoever must mend it
    EXPECT_NE(verdict.refusal.find("(" + verdict.path + ")"), std::string::npos);
  }
  // What the machine holds now: the offered script where it raised the
  // mark, else the mark as it was.
  const TMarkVerdict again = JudgeByMark(state.path(), c.offered);
  ASSERT_TRUE(again.mark.has_value());
  const TUpdateMark& now = c.raises ? c.offered : *c.mark;
  EXPECT_EQ(ReadFile(again.path), RenderMark(now));
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateMarkRule, testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateMarkFile, IsTextAPersonCanRead) {
  TempDir state;
  const TMarkVerdict verdict = CheckSequence(state.path(), Mark("shop", 7, kA));
  ASSERT_EQ(verdict.refusal, "");
  const std::string text = ReadFile(verdict.path);
  EXPECT_TRUE(text.starts_with("# upd: ")) << text;
  EXPECT_TRUE(text.ends_with("\nproduct=shop\nsequence=7\nsha256=" + kA + "\nkey=publisher.pem\n"))
      << text;
  // Nothing beside it once the run has let go: no temporary file, no lock.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state.path()), {}), 1);

  // Mended in an editor: CR LF, blank lines, comments of its own.
  WriteFile(verdict.path, "# put back by hand\r\n\r\nproduct=shop\r\nsequence=7\r\nsha256=" + kA +
                              "\r\nkey=\r\n");
  EXPECT_EQ(JudgeByMark(state.path(), Mark("shop", 7, kA)).refusal, "");
  EXPECT_TRUE(JudgeByMark(state.path(), Mark("shop", 6, kA)).refusal.starts_with("older"));
}

// A key's name comes from a file or a registry value: a line break in it
// must not break the mark.
TEST(UpdateMarkFile, AKeyNameWithALineBreakStaysOnItsLine) {
  TempDir state;
  TUpdateMark mark = Mark("shop", 1, kA);
  mark.keyName = "odd\nname.pem";
  ASSERT_EQ(CheckSequence(state.path(), mark).refusal, "");
  EXPECT_EQ(JudgeByMark(state.path(), mark).refusal, "");
}

struct DamageCase {
  const char* name;
  std::string text;    // the mark's file
  std::string damage;  // what the refusal says of it
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kLineOneUnknown = "line 1 is none of product=, sequence=, sha256= and key=";
const std::string kWhole = "product=shop\nsequence=2\nsha256=" + kA + "\nkey=k.pem\n";

const DamageCase kDamageCases[] = {
    {"Empty", "", "it has no product= line"},
    {"CutShort", kWhole.substr(0, 24), "it has no sha256= line"},
    {"SequenceNoNumber", "product=shop\nsequence=two\nsha256=" + kA + "\nkey=k.pem\n",
     "sequence=two is no whole number from 1 to 2147483647 in decimal digits without a leading "
     "zero"},
    {"SequenceZero", "product=shop\nsequence=0\nsha256=" + kA + "\nkey=k.pem\n",
     "sequence=0 is no whole number from 1 to 2147483647 in decimal digits without a leading zero"},
    {"DigestCut", "product=shop\nsequence=2\nsha256=abc\nkey=k.pem\n", "sha256=abc is no SHA-256"},
    {"UnknownLine", kWhole + "colour=red\n",
     "line 5 is none of product=, sequence=, sha256= and key="},
    {"LineWithoutEquals", "junk\n" + kWhole, kLineOneUnknown},
    {"NamesInCapitals", "PRODUCT=shop\n", kLineOneUnknown},
    {"GivenTwice", kWhole + "sequence=9\n", "line 5 gives sequence again"},
    {"ZeroBytes", std::string(100, '\0'), kLineOneUnknown},
    {"AnotherProduct", "product=till\nsequence=2\nsha256=" + kA + "\nkey=k.pem\n",
     "it is the mark of product till, not of shop"},
};

class UpdateMarkDamaged : public testing::TestWithParam<DamageCase> {};

TEST_P(UpdateMarkDamaged, RefusesEveryScriptOfItsProductAndStays) {
  const DamageCase& c = GetParam();
  TempDir state;
  const std::string path = JudgeByMark(state.path(), Mark("shop", 1, kA)).path;
  WriteFile(path, c.text);
  for (const uint32_t sequence : {1u, 2u, 3u}) {
    const TMarkVerdict verdict = CheckSequence(state.path(), Mark("shop", sequence, kA));
    EXPECT_EQ(verdict.refusal, "the update mark " + path + " is damaged: " + c.damage +
                                   "; no signed update of shop runs until it is mended or removed");
    EXPECT_FALSE(verdict.raises);
  }
  EXPECT_EQ(ReadFile(path), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateMarkDamaged, testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateMarkDamaged, WhatCannotBeReadIsRefusedUnread) {
  TempDir state;
  const std::string path = JudgeByMark(state.path(), Mark("shop", 1, kA)).path;
  std::filesystem::create_directory(path);
  EXPECT_TRUE(CheckSequence(state.path(), Mark("shop", 1, kA))
                  .refusal.starts_with("the update mark " + path + " cannot be read: "));
  std::filesystem::remove(path);
  WriteFile(path, std::string(1 << 20, '#'));
  const std::string refusal = CheckSequence(state.path(), Mark("shop", 1, kA)).refusal;
  EXPECT_TRUE(refusal.starts_with("the update mark " + path + " cannot be read: larger than "))
      << refusal;
}

// The mark is read under the lock and written before it is let go: a run
// that waited for another one judges by the mark that one left.
TEST(UpdateMarkLock, ARunThatWaitedJudgesByTheMarkLeftBeforeIt) {
  TempDir state;
  const std::string path = JudgeByMark(state.path(), Mark("shop", 1, kA)).path;
  auto held = std::make_unique<platform::RunLock>();
  std::string error;
  ASSERT_TRUE(held->Acquire(path + ".lock", 1s, &error)) << error;
  auto waiting = std::async(std::launch::async,
                            [&] { return CheckSequence(state.path(), Mark("shop", 2, kA)); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  ASSERT_TRUE(platform::SaveFileAtomically(path, RenderMark(Mark("shop", 3, kB)), &error)) << error;
  held.reset();
  const TMarkVerdict verdict = waiting.get();
  EXPECT_TRUE(
      verdict.refusal.starts_with("older than the update applied here: PRODUCT=shop "
                                  "SEQUENCE=2, and SEQUENCE=3 was applied"))
      << verdict.refusal;
  EXPECT_EQ(ReadFile(path), RenderMark(Mark("shop", 3, kB)));
}

}  // namespace
