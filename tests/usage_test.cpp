// A command line that asks for help or the version is answered, and every
// other one is left to the run.
#include "Usage.h"

#include <gtest/gtest.h>

namespace {

struct RequestCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> beginning;  // of the answer; none: the update runs
};

class RequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, OnlyASingleRequestIsAnswered) {
  const std::optional<std::string> answer = AnswerToRequest(GetParam().args);
  ASSERT_EQ(answer.has_value(), GetParam().beginning.has_value());
  if (answer) {
    EXPECT_EQ(answer->substr(0, GetParam().beginning->size()), *GetParam().beginning);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, RequestTest,
    testing::Values(RequestCase{"Help", {"--help"}, "usage: upd [-s]"},
                    RequestCase{"Version", {"--version"}, "upd " UPD_EXPECTED_VERSION "\n"},
                    // '/' begins every absolute path here, not switches.
                    RequestCase{"SlashQuestionMarkIsNoSwitchHere", {"/?"}, std::nullopt},
                    RequestCase{"OtherLetterCase", {"--HELP"}, std::nullopt},
                    RequestCase{"SingleSwitch", {"-s"}, std::nullopt},
                    RequestCase{"AmongOtherArguments", {"--help", "-s"}, std::nullopt},
                    RequestCase{"NoArguments", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Usage, NamesEverySwitchAndTheManual) {
  const std::string usage = *AnswerToRequest({"--help"});
  for (const char* part : {"-s, -silent", "-f, -file", "-w PROGRAM", "-z PROGRAM", "-d ",
                           "UPDATE.INI", "log.dat", "man upd"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
