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
  // Stops the case on a mismatch, so that beginning is dereferenced below only when it is there.
  ASSERT_EQ(answer.has_value(), GetParam().beginning.has_value());
  if (answer) {
    // Only the start is compared, which lets "usage: upd [-s]" stand for the whole help text;
    // substr cuts a shorter answer without throwing, and the comparison then fails.
    EXPECT_EQ(answer->substr(0, GetParam().beginning->size()), *GetParam().beginning);
  }
}

// A request counts at any place in the line, even where -w would take it as its value, and in any
// letter case. The first one decides: --version before --help gives the version. The short name
// takes one dash only, so --h is left to the run.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RequestTest,
    testing::Values(RequestCase{"Help", {"--help"}, "usage: upd [-s]"},
                    RequestCase{"Version", {"--version"}, "upd " UPD_EXPECTED_VERSION "\n"},
                    // '/' begins every absolute path here, not switches.
                    RequestCase{"SlashQuestionMarkIsNoSwitchHere", {"/?"}, std::nullopt},
                    RequestCase{"SlashHelpAmongOthersIsNoSwitchHere", {"/help", "-s"},
                                std::nullopt},
                    RequestCase{"OtherLetterCase", {"--HELP"}, "usage: upd [-s]"},
                    RequestCase{"OneDash", {"-Help"}, "usage: upd [-s]"},
                    RequestCase{"H", {"-s", "-H"}, "usage: upd [-s]"},
                    RequestCase{"QuestionMark", {"-?", "-s"}, "usage: upd [-s]"},
                    RequestCase{"OneDashVersion", {"-s", "-VERSION"}, "upd " UPD_EXPECTED_VERSION},
                    RequestCase{"FirstRequestDecides", {"--version", "--help"}, "upd "},
                    RequestCase{"AfterASwitch", {"-s", "--help"}, "usage: upd [-s]"},
                    RequestCase{"AmongOtherArguments", {"--help", "-s"}, "usage: upd [-s]"},
                    RequestCase{"AsAValue", {"-w", "-h"}, "usage: upd [-s]"},
                    // Only the words themselves: not a path or a switch that holds them.
                    RequestCase{"WordWithoutPrefix", {"help", "-s"}, std::nullopt},
                    RequestCase{"LongerWord", {"-helper", "-s"}, std::nullopt},
                    RequestCase{"PathEndingInHelp", {"-w", "/opt/--help"}, std::nullopt},
                    RequestCase{"TwoDashesShortName", {"--h", "-s"}, std::nullopt},
                    RequestCase{"SingleSwitch", {"-s"}, std::nullopt},
                    RequestCase{"NoArguments", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Usage, NamesEverySwitchAndTheManual) {
  // The dereference needs an answer to be there, which the Help case above checks.
  const std::string usage = *AnswerToRequest({"--help"});
  // The blank in "-d " keeps a longer word that merely begins with -d from matching.
  for (const char* part : {"-s, -silent", "-f, -file", "-w PROGRAM", "-z PROGRAM", "-d ",
                           "UPDATE.INI", "log.dat", "man upd"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  // Without the line end a shell's prompt would follow on the last line of the help.
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
