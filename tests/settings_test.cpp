/*
 * Checks how a command line becomes run settings, seen from three sides: the lines logged when a
 * run starts, the fields of the global data, and the path spellings kept beside the capitals the
 * settings use. Tables of cases drive the log and the spelling tests. The log cases go through
 * RunFixture, so their expected lines carry placeholders that are filled in from its paths before
 * the comparison. The spelling and default-folder tests call ReadRunSettings directly with fixed
 * tool directories.
 */
#include <gtest/gtest.h>

#include "Text.h"
#include "support/RunFixture.h"

namespace {

// The search resumes behind the inserted text, so a replacement that holds the searched word is
// not replaced again. `from` must not be empty: it would be found at every position and the loop
// would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

// One command line and the whole log expected of it; a line added to the start log has to be added
// to the cases too.
struct SettingsCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> lines;  // {TOOL} tool directory, {PARENT} its parent
};

// The line that closes the settings block, 65 equals signs. It has to be defined ahead of kCases,
// which copies it while both are initialised in the order they stand here.
const std::string kSep(65, '=');

// With two or more arguments the log opens with one line for each, less one leading dash and with
// a to z raised: --s gives -S, a lone dash gives an empty line. With fewer none is listed and a
// lone -s sets nothing. Flags show as 0 or -1. W and Z split their value at the last slash into
// FAppDir and FCloseApplication: /Shop/shop.exe gives /SHOP/ and SHOP.EXE. The FAppDir line is
// expected only where neither of them gave a folder, hence eleven lines in ExampleOfElevenLines:
// four words, six settings and kSep.
const SettingsCase kCases[] = {
    {"NoArguments",
     {},
     {"FModeSilent: 0", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}", "FWaitToClose: 0",
      "FCloseApplication: ", "FRunAppAfterFinish: 0", "FAppDir: {PARENT}", kSep}},
    {"SingleArgumentIgnored",
     {"-s"},
     {"FModeSilent: 0", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}", "FWaitToClose: 0",
      "FCloseApplication: ", "FRunAppAfterFinish: 0", "FAppDir: {PARENT}", kSep}},
    {"ExampleOfElevenLines",
     {"-w", "/Shop/shop.exe", "-s", "-d"},
     {"W", "/SHOP/SHOP.EXE", "S", "D", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI",
      "FFileDir: {TOOL}", "FWaitToClose: -1", "FCloseApplication: SHOP.EXE",
      "FRunAppAfterFinish: -1", kSep}},
    {"SilentAndRestart",
     {"-s", "-d"},
     {"S", "D", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
      "FWaitToClose: 0", "FCloseApplication: ", "FRunAppAfterFinish: -1", "FAppDir: {PARENT}",
      kSep}},
    {"SilentLongName",
     {"-silent", "x"},
     {"SILENT", "X", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
      "FWaitToClose: 0", "FCloseApplication: ", "FRunAppAfterFinish: 0", "FAppDir: {PARENT}",
      kSep}},
    {"FileSwitchLast",
     {"-s", "-f"},
     {"S", "F", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
      "FWaitToClose: 0", "FCloseApplication: ", "FRunAppAfterFinish: 0", "FAppDir: {PARENT}",
      kSep}},
    {"FileWithoutDirectory",
     {"-f", "upd.ini", "-s"},
     {"F", "UPD.INI", "S", "FModeSilent: -1", "FconfigFile: UPD.INI", "FFileDir: {TOOL}",
      "FWaitToClose: 0", "FCloseApplication: ", "FRunAppAfterFinish: 0", "FAppDir: {PARENT}",
      kSep}},
    {"FileLongNameWithDirectory",
     {"-file", "/etc/x/Upd.ini"},
     {"FILE", "/ETC/X/UPD.INI", "FModeSilent: 0", "FconfigFile: /ETC/X/UPD.INI",
      "FFileDir: /ETC/X/", "FWaitToClose: 0", "FCloseApplication: ", "FRunAppAfterFinish: 0",
      "FAppDir: {PARENT}", kSep}},
    {"FBeatsFile",
     {"-file", "a.ini", "-f", "b.ini"},
     {"FILE", "A.INI", "F", "B.INI", "FModeSilent: 0", "FconfigFile: B.INI", "FFileDir: {TOOL}",
      "FWaitToClose: 0", "FCloseApplication: ", "FRunAppAfterFinish: 0", "FAppDir: {PARENT}",
      kSep}},
    {"WaitLast",
     {"-s", "-w"},
     {"S", "W", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
      "FWaitToClose: -1", "FCloseApplication: ", "FRunAppAfterFinish: 0", "FAppDir: {PARENT}",
      kSep}},
    {"WaitTakesNextEntryEvenASwitch",
     {"-w", "-s"},
     {"W", "S", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
      "FWaitToClose: -1", "FCloseApplication: S", "FRunAppAfterFinish: 0", "FAppDir: {PARENT}",
      kSep}},
    {"WaitBareNameKeepsDefaultAppDir",
     {"-w", "shop.exe", "-s"},
     {"W", "SHOP.EXE", "S", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
      "FWaitToClose: -1", "FCloseApplication: SHOP.EXE", "FRunAppAfterFinish: 0",
      "FAppDir: {PARENT}", kSep}},
    {"ZAppliesWhenWGaveNoName",
     {"-w", "/Shop/", "-z", "/Other/other.exe"},
     {"W", "/SHOP/", "Z", "/OTHER/OTHER.EXE", "FModeSilent: 0", "FconfigFile: {TOOL}UPDATE.INI",
      "FFileDir: {TOOL}", "FWaitToClose: -1", "FCloseApplication: OTHER.EXE",
      "FRunAppAfterFinish: 0", kSep}},
    {"ZIgnoredAfterW",
     {"-w", "/Shop/shop.exe", "-z", "/Other/other.exe"},
     {"W", "/SHOP/SHOP.EXE", "Z", "/OTHER/OTHER.EXE", "FModeSilent: 0",
      "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}", "FWaitToClose: -1",
      "FCloseApplication: SHOP.EXE", "FRunAppAfterFinish: 0", kSep}},
    {"ZAloneLeavesWaitOff",
     {"-z", "/Other/other.exe"},
     {"Z", "/OTHER/OTHER.EXE", "FModeSilent: 0", "FconfigFile: {TOOL}UPDATE.INI",
      "FFileDir: {TOOL}", "FWaitToClose: 0", "FCloseApplication: OTHER.EXE",
      "FRunAppAfterFinish: 0", kSep}},
    {"ValueEqualToSwitchCountsAsSwitch",
     {"-w", "d", "-s"},
     {"W", "D", "S", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
      "FWaitToClose: -1", "FCloseApplication: D", "FRunAppAfterFinish: -1", "FAppDir: {PARENT}",
      kSep}},
    {"DoubleDashLosesOneCharacterOnly",
     {"--s", "-d"},
     {"-S", "D", "FModeSilent: 0", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
      "FWaitToClose: 0", "FCloseApplication: ", "FRunAppAfterFinish: -1", "FAppDir: {PARENT}",
      kSep}},
    {"SwitchWithoutDash",
     {"s", "D"},
     {"S", "D", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
      "FWaitToClose: 0", "FCloseApplication: ", "FRunAppAfterFinish: -1", "FAppDir: {PARENT}",
      kSep}},
    {"LoneDashGivesEmptyLine",
     {"-", "-s"},
     {"", "S", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
      "FWaitToClose: 0", "FCloseApplication: ", "FRunAppAfterFinish: 0", "FAppDir: {PARENT}",
      kSep}},
    {"QuotedPathWithBlanksIsOneArgument",
     {"-w", "/Program Files/Shop/shop.exe", "-s"},
     {"W", "/PROGRAM FILES/SHOP/SHOP.EXE", "S", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI",
      "FFileDir: {TOOL}", "FWaitToClose: -1", "FCloseApplication: SHOP.EXE",
      "FRunAppAfterFinish: 0", kSep}},
    {"LettersBeyondAToZKeepTheirCase",
     {"-w", "/zółw/żaba", "-s"},
     {"W", "/ZółW/żABA", "S", "FModeSilent: -1", "FconfigFile: {TOOL}UPDATE.INI",
      "FFileDir: {TOOL}", "FWaitToClose: -1", "FCloseApplication: żABA", "FRunAppAfterFinish: 0",
      kSep}},
    {"AbsolutePathKeepsItsSlash",
     {"/s", "-d"},
     {"/S", "D", "FModeSilent: 0", "FconfigFile: {TOOL}UPDATE.INI", "FFileDir: {TOOL}",
      "FWaitToClose: 0", "FCloseApplication: ", "FRunAppAfterFinish: -1", "FAppDir: {PARENT}",
      kSep}},
};

class SettingsTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTest, OpeningLinesOfTheRunLog) {
  RunFixture run;
  const SettingsCase& c = GetParam();
  TGlobalData& data = run.Start(c.args);
  // path() ends in a slash, and the tool directory lies directly below this folder, so this is
  // what the default FAppDir must show.
  std::string parent = run.dir.path() + "Shop/";
  std::vector<std::string> expected;
  for (const std::string& line : c.lines)
    expected.push_back(ReplaceAll(ReplaceAll(line, "{TOOL}", run.ToolDir()), "{PARENT}", parent));
  EXPECT_EQ(data.FDebugInfo, expected);
}

// The case's name becomes the end of the test's name, as in
// CommandLines/SettingsTest.OpeningLinesOfTheRunLog/WaitLast, so names must be unique within the
// table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CommandLines, SettingsTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Same arguments as ExampleOfElevenLines, but read from the fields: FAppDir has no line in that
// log because -w gave the folder, and FRestartWindows has none in any case.
TEST(Settings, FieldsOfTheExampleRun) {
  RunFixture run;
  TGlobalData& data = run.Start({"-w", "/Shop/shop.exe", "-s", "-d"});
  EXPECT_TRUE(data.FModeSilent);
  EXPECT_TRUE(data.FWaitToClose);
  EXPECT_TRUE(data.FRunAppAfterFinish);
  EXPECT_FALSE(data.FRestartWindows);
  EXPECT_EQ(data.FAppDir, "/SHOP/");
  EXPECT_EQ(data.FCloseApplication, "SHOP.EXE");
  // Only typed words are raised, so the default script keeps the spelling of the tool directory.
  EXPECT_EQ(data.FconfigFile, run.ToolDir() + "UPDATE.INI");
  EXPECT_EQ(data.FParams, (std::vector<std::string>{"W", "/SHOP/SHOP.EXE", "S", "D"}));
}

// The start has already filled FDebugInfo when the sink is set, and those lines are not handed on
// to it later. An empty line counts like any other and must reach both the sink and the list.
TEST(Settings, SinkSeesOnlyLinesAddedAfterItWasSet) {
  RunFixture run;
  TGlobalData& data = run.Start({});
  std::vector<std::string> seen;
  data.FOnDebugInfo = [&](const std::string& line) { seen.push_back(line); };
  data.AddDebugInfo("one");
  data.AddDebugInfo("");
  EXPECT_EQ(seen, (std::vector<std::string>{"one", ""}));
  EXPECT_EQ(data.FDebugInfo.back(), "");
  EXPECT_EQ(data.FDebugInfo[data.FDebugInfo.size() - 2], "one");
}

// The application folder by default, from where the tool lies: the root
// folder is its own parent, never the current folder.
TEST(Settings, DefaultApplicationFolderIsTheParentOfTheToolFolder) {
  // Three depths: /opt/Shop/Update/ loses its last folder, /Update/ leaves the root, and the root
  // has nothing to lose.
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/Shop/Update/", "/opt/Shop/"}, {"/Update/", "/"}, {"/", "/"}};
  for (const auto& [toolDir, appDir] : cases) {
    std::vector<std::string> lines;
    EXPECT_EQ(ReadRunSettings({}, toolDir, &lines).FAppDir, appDir) << toolDir;
    // FAppDir is the last setting logged before the separator, hence the second line from the end.
    EXPECT_EQ(lines[lines.size() - 2], "FAppDir: " + appDir) << toolDir;
  }
}

// The paths the files are looked up under: the tool directory as the system
// gives it and the values of the switches in effect as they were typed.
struct SpellingCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> spellings;  // used, given
};

// Each case expects this pair first. Its second half must equal the tool directory that the test
// passes to ReadRunSettings.
const std::pair<std::string, std::string> kToolSpelling{"/OPT/SHOP/UPDATE/", "/opt/Shop/Update/"};

// A pair is expected only where capitals changed the text, so /SRV/APP/SHOP adds none. A path from
// -w or -z brings two, the file and its folder: /srv/App/shop also gives /SRV/APP/. A bare name
// and a script given with -f or -file bring one. Values not in effect bring nothing: a lone
// argument, /Shop/ when -z takes over, and the -z value beside a complete -w, even when -z comes
// first.
const SpellingCase kSpellingCases[] = {
    {"ToolDirectoryAlone", {}, {kToolSpelling}},
    {"SingleArgumentIgnored", {"/srv/App/shop"}, {kToolSpelling}},
    {"ApplicationAndItsFolder",
     {"-w", "/srv/App/shop", "-s"},
     {kToolSpelling, {"/SRV/APP/SHOP", "/srv/App/shop"}, {"/SRV/APP/", "/srv/App/"}}},
    {"TypedInCapitalsAlready", {"-w", "/SRV/APP/SHOP", "-s"}, {kToolSpelling}},
    {"BareName", {"-w", "shop", "-s"}, {kToolSpelling, {"SHOP", "shop"}}},
    {"ZInPlaceOfW",
     {"-w", "/Shop/", "-z", "/Other/other"},
     {kToolSpelling, {"/OTHER/OTHER", "/Other/other"}, {"/OTHER/", "/Other/"}}},
    {"ZIgnoredAfterW",
     {"-z", "/Other/other", "-w", "/Shop/shop"},
     {kToolSpelling, {"/SHOP/SHOP", "/Shop/shop"}, {"/SHOP/", "/Shop/"}}},
    {"Script",
     {"-f", "/etc/x/Upd.ini", "-s"},
     {kToolSpelling, {"/ETC/X/UPD.INI", "/etc/x/Upd.ini"}}},
    {"ScriptByItsLongSwitch", {"-file", "upd.ini", "-s"}, {kToolSpelling, {"UPD.INI", "upd.ini"}}},
};

class SpellingsTest : public testing::TestWithParam<SpellingCase> {};

TEST_P(SpellingsTest, PathsAsTheyWereGiven) {
  std::vector<std::string> lines;
  const TRunSettings s = ReadRunSettings(GetParam().args, "/opt/Shop/Update/", &lines);
  std::vector<std::pair<std::string, std::string>> spellings;
  for (const platform::Spelling& spelling : s.FSpellings)
    spellings.emplace_back(spelling.used, spelling.given);
  EXPECT_EQ(spellings, GetParam().spellings);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, SpellingsTest, testing::ValuesIn(kSpellingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
