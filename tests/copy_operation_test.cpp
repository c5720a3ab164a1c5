#include <gtest/gtest.h>

#include "support/CopyRun.h"
#include "support/ZoneGuard.h"

namespace {

using Lines = std::vector<std::string>;

TEST(CopyOperation, ReplacementLogsEveryStepAndLeavesOnlyTheNewFile) {
  CopyRun c;
  WriteFile(c.Tool("shop"), "NEW");
  WriteFile(c.App("shop"), "OLD");
  // The new file is the older one: ages are logged, never compared.
  ASSERT_TRUE(SetModified(c.Tool("shop"), 315532800));  // 1980-01-01 00:00:00
  ASSERT_TRUE(SetModified(c.App("shop"), 1710498031));  // 2024-03-15 10:20:31
  ZoneGuard zone("UTC0");
  EXPECT_TRUE(c.Copy("TYP=COPY\nFILE=shop\n"));
  EXPECT_EQ(c.log,
            c.ExpandAll({"PROC:ProcessOperationCopy: OPER1", "****:CheckRestart: 0",
                         "LShutDownApp=", "LFileName=shop", "checking fileDate",
                         "FileNew:{SRC}shop", "FileOld:{APP}shop",
                         "File:{SRC}shop  FileAge:2162688", "File:{APP}shop  FileAge:1483690639",
                         "RenameFile", "LOldFile:{APP}shop", "LNewFile:{SRC}shop", "Operacja OK"}));
  EXPECT_EQ(ReadFile(c.App("shop")), "NEW");
  EXPECT_FALSE(PathExists(c.Tool("shop")));
  EXPECT_FALSE(PathExists(c.App("_shop")));
}

TEST(CopyOperation, FirstInstallationNeedsNoOldFile) {
  CopyRun c;
  WriteFile(c.Tool("plugin.so"), "NEW");
  EXPECT_TRUE(c.Copy("FILE=plugin.so\n"));
  EXPECT_EQ(c.Tail(5),
            c.ExpandAll({"File:{APP}plugin.so  FileAge:-1", "RenameFile", "LOldFile:{APP}plugin.so",
                         "LNewFile:{SRC}plugin.so", "Operacja OK"}));
  EXPECT_EQ(ReadFile(c.App("plugin.so")), "NEW");
  EXPECT_FALSE(PathExists(c.Tool("plugin.so")));
}

TEST(CopyOperation, MissingNewFileChangesNothing) {
  CopyRun c;
  WriteFile(c.App("shop"), "OLD");
  EXPECT_TRUE(c.Copy("FILE=shop\n"));
  ASSERT_EQ(c.log.size(), 10u);
  EXPECT_EQ(c.log[7], c.Expand("File:{SRC}shop  FileAge:-1"));
  EXPECT_EQ(c.log.back(), c.Expand("Source not found:{SRC}shop"));
  EXPECT_EQ(ReadFile(c.App("shop")), "OLD");
}

// Names beside the old file that a backup could have. "_" and the name may
// be the application's own file, or what a run cut short left: the old file
// then waits under a name only the tool gives a backup, and whatever had the
// name stays. Only once its new file is gone (a run cut short after putting
// it in place) is a backup beside the old file a leftover, which goes.
struct LeftoverCase {
  const char* name;
  bool newFile;                               // the new file lies beside the tool
  std::map<std::string, std::string> before;  // below the application folder
  Lines tail;
  std::map<std::string, std::string> after;  // "new": the new file; "": gone
};

class LeftoverBackupTest : public testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftoverBackupTest, Replacement) {
  const LeftoverCase& t = GetParam();
  CopyRun c;
  if (t.newFile) WriteFile(c.Tool("shop"), "NEW");
  for (const auto& [path, content] : t.before) WriteFile(c.App(path), content);
  EXPECT_TRUE(c.Copy("FILE=shop\n"));
  EXPECT_EQ(c.Tail(t.tail.size()), c.ExpandAll(t.tail));
  for (const auto& [path, content] : t.after) {
    if (content.empty())
      EXPECT_FALSE(PathExists(path == "new" ? c.Tool("shop") : c.App(path))) << path;
    else
      EXPECT_EQ(ReadFile(path == "new" ? c.Tool("shop") : c.App(path)), content) << path;
  }
}

const Lines kMoves = {"RenameFile", "LOldFile:{APP}shop", "LNewFile:{SRC}shop"};

Lines Then(std::initializer_list<std::string> more) {
  Lines lines = kMoves;
  lines.insert(lines.end(), more);
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftoverBackupTest,
    testing::Values(
        LeftoverCase{"BesideTheOldFileStays",
                     true,
                     {{"shop", "OLD"}, {"_shop", "OWN"}},
                     Then({"Operacja OK"}),
                     {{"shop", "NEW"}, {"_shop", "OWN"}, {"_shop.upd-old", ""}, {"new", ""}}},
        LeftoverCase{"InAnotherLetterCaseStays",
                     true,
                     {{"shop", "OLD"}, {"_SHOP", "OWN"}},
                     Then({"Operacja OK"}),
                     {{"shop", "NEW"}, {"_SHOP", "OWN"}, {"_shop.upd-old", ""}}},
        LeftoverCase{"WithoutTheOldFileStays",
                     true,
                     {{"_shop", "LEFTOVER"}},
                     Then({"Operacja OK"}),
                     {{"shop", "NEW"}, {"_shop", "LEFTOVER"}, {"new", ""}}},
        LeftoverCase{"FolderInTheBackupsPlaceStays",
                     true,
                     {{"shop", "OLD"}, {"_shop/inner", "x"}},
                     Then({"Operacja OK"}),
                     {{"shop", "NEW"}, {"_shop/inner", "x"}, {"new", ""}}},
        // Beside the old file, a backup under a name of the tool's own is
        // what a run cut short left: it goes.
        LeftoverCase{"ReservedNameBesideTheOldFileGoes",
                     true,
                     {{"shop", "OLD"}, {"_shop", "OWN"}, {"_shop.upd-old", "LEFTOVER"}},
                     {"Leftover backup removed:{APP}_shop.upd-old", "RenameFile",
                      "LOldFile:{APP}shop", "LNewFile:{SRC}shop", "Operacja OK"},
                     {{"shop", "NEW"}, {"_shop", "OWN"}, {"_shop.upd-old", ""}}},
        // New file gone: "_shop" may be what the cut run left of the old
        // file, or the application's own; it stays either way.
        LeftoverCase{"NewFileGoneUnderscoreNameStays",
                     false,
                     {{"shop", "NEW"}, {"_shop", "OLD"}},
                     {"Source not found:{SRC}shop"},
                     {{"shop", "NEW"}, {"_shop", "OLD"}}},
        // A cut run that found "_shop" taken left its backup under the
        // tool's name: that one goes, "_shop" is the application's own.
        LeftoverCase{"NewFileGoneReservedLeftoverGoesOwnFileStays",
                     false,
                     {{"shop", "NEW"}, {"_shop", "OWN"}, {"_shop.upd-old", "OLD"}},
                     {"Source not found:{SRC}shop", "Leftover backup removed:{APP}_shop.upd-old"},
                     {{"shop", "NEW"}, {"_shop", "OWN"}, {"_shop.upd-old", ""}}},
        // Without the old file a backup is the only copy left.
        LeftoverCase{"NewFileGoneWithoutTheOldFileStays",
                     false,
                     {{"_shop", "OLD"}},
                     {"Source not found:{SRC}shop"},
                     {{"_shop", "OLD"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyOperation, FileThatIsTheNewFileItselfEndsWhereItWas) {
  CopyRun c;
  WriteFile(c.Tool("shop"), "NEW");
  const auto before = c.Tree();
  EXPECT_TRUE(c.Copy("FILE=Update/shop\n"));
  EXPECT_EQ(c.Tail(4), c.ExpandAll({"RenameFile", "LOldFile:{APP}Update/shop", "LNewFile:{SRC}shop",
                                    "Error restore File"}));
  EXPECT_EQ(c.Tree(), before);
}

TEST(CopyOperation, MissingTargetFolderIsCreatedWithItsParents) {
  CopyRun c;
  WriteFile(c.Tool("x.so"), "NEW");
  EXPECT_TRUE(c.Copy("FILE=lib/plugins/x.so\n"));
  EXPECT_EQ(c.log.back(), c.Expand("Operacja OK"));
  EXPECT_EQ(ReadFile(c.App("lib/plugins/x.so")), "NEW");
}

TEST(CopyOperation, EmptyTargetFolderFailsBeforeAnythingMoves) {
  CopyRun c;
  WriteFile(c.Tool("shop"), "NEW");
  GlobalData->FAppDir = "";  // a tool in the root folder has no application folder
  const auto before = c.Tree();
  EXPECT_TRUE(c.Copy("FILE=shop\n"));
  EXPECT_EQ(c.Tail(4), c.ExpandAll({"RenameFile", "LOldFile:shop", "LNewFile:{SRC}shop",
                                    "Error restore File"}));
  EXPECT_EQ(c.Tree(), before);
}

// The target folder, seen through the FileOld line. No new file lies beside
// the tool, so every case stops before anything on disk is touched.
struct TargetCase {
  const char* name;
  std::vector<std::string> args;
  const char* file;
  const char* fileOld;
};

class TargetFolderTest : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetFolderTest, FileOldLine) {
  const TargetCase& t = GetParam();
  CopyRun c(t.args);
  c.Copy(std::string("FILE=") + t.file + "\n");
  ASSERT_EQ(c.log.size(), 10u);
  EXPECT_EQ(c.log[6], c.Expand(std::string("FileOld:") + t.fileOld));
  EXPECT_EQ(c.log.back().find(c.Expand("Source not found:")), 0u);
}

const std::vector<std::string> kDefault = {"-s", "-x"};

INSTANTIATE_TEST_SUITE_P(
    Files, TargetFolderTest,
    testing::Values(
        TargetCase{"NoFolder", kDefault, "x.so", "{APP}x.so"},
        TargetCase{"Relative", kDefault, "sub/x.so", "{APP}sub/x.so"},
        TargetCase{"OneCharacterRelative", kDefault, "a/x.so", "{APP}a/x.so"},
        TargetCase{"TwoCharacterRelative", kDefault, "ab/x.so", "{APP}ab/x.so"},
        TargetCase{"Parent", kDefault, "../x.so", "{APP}../x.so"},
        TargetCase{"Absolute", kDefault, "/opt/shop/x.so", "/opt/shop/x.so"},
        TargetCase{"Root", kDefault, "/x.so", "/x.so"},
        TargetCase{"NetworkStyle", kDefault, "//server/share/x.so", "//server/share/x.so"},
        // Backslashes and colons are ordinary characters of a name here.
        TargetCase{"WindowsNetworkPathIsAName", kDefault, "\\\\SERVER\\SHARE\\X.DLL",
                   "{APP}\\\\SERVER\\SHARE\\X.DLL"},
        TargetCase{"WindowsDrivePathIsAName", kDefault, "C:\\PROG\\X.DLL", "{APP}C:\\PROG\\X.DLL"},
        TargetCase{"NetworkApplicationFolderOnce",
                   {"-w", "//server/share/app/shop", "-s"},
                   "x.so",
                   "//SERVER/SHARE/APP/x.so"},
        TargetCase{"NetworkApplicationFolderWithRelative",
                   {"-w", "//server/share/app/shop", "-s"},
                   "b/x.so",
                   "//SERVER/SHARE/APP/b/x.so"}),
    [](const auto& info) { return std::string(info.param.name); });

// The result by name: only the two special applications report a failure.
enum class Situation { Replaced, NewFileMissing, MoveFails };

struct ResultCase {
  const char* name;
  const char* file;
  Situation situation;
  bool result;
};

class CopyResultTest : public testing::TestWithParam<ResultCase> {};

TEST_P(CopyResultTest, ResultByName) {
  const ResultCase& r = GetParam();
  CopyRun c;
  const std::string file = r.file;
  const std::string folder = file.substr(0, file.rfind('/') + 1);
  const std::string name = file.substr(folder.size());
  WriteFile(c.App(file), "OLD");
  if (r.situation != Situation::NewFileMissing) WriteFile(c.Tool(name), "NEW");
  // A folder in the place of every name a backup could have keeps the old
  // file where it is.
  if (r.situation == Situation::MoveFails)
    for (const std::string suffix :
         {"", ".upd-old", ".upd-old2", ".upd-old3", ".upd-old4", ".upd-old5", ".upd-old6",
          ".upd-old7", ".upd-old8", ".upd-old9"})
      WriteFile(c.App(folder + "_" + name + suffix + "/inner"), "x");
  EXPECT_EQ(c.Copy("FILE=" + file + "\n"), r.result);
  EXPECT_EQ(ReadFile(c.App(file)), r.situation == Situation::Replaced ? "NEW" : "OLD");
}

INSTANTIATE_TEST_SUITE_P(
    Names, CopyResultTest,
    testing::Values(
        ResultCase{"SpecialReplaced", "tormexa.exe", Situation::Replaced, true},
        ResultCase{"OtherSpecialReplaced", "BRISKULA.EXE", Situation::Replaced, true},
        ResultCase{"SpecialMissing", "Tormexa.Exe", Situation::NewFileMissing, false},
        ResultCase{"OtherSpecialMissing", "briskula.exe", Situation::NewFileMissing, false},
        ResultCase{"SpecialMoveFails", "TORMEXA.EXE", Situation::MoveFails, false},
        ResultCase{"OtherSpecialMoveFails", "bRISKULA.eXE", Situation::MoveFails, false},
        ResultCase{"SpecialInAFolder", "bin/tormexa.exe", Situation::NewFileMissing, false},
        ResultCase{"OrdinaryMissing", "shop.exe", Situation::NewFileMissing, true},
        ResultCase{"OrdinaryMoveFails", "shop.exe", Situation::MoveFails, true},
        ResultCase{"SimilarNameIsOrdinary", "tormexa.exe.bak", Situation::NewFileMissing, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyOperation, SameSectionTwiceFindsNoSourceTheSecondTime) {
  CopyRun c;
  WriteFile(c.Tool("Tormexa.exe"), "NEW");
  EXPECT_TRUE(c.Copy("FILE=tormexa.exe\n"));
  EXPECT_FALSE(c.Copy("FILE=tormexa.exe\n"));
  EXPECT_EQ(c.log.back(), c.Expand("Source not found:{SRC}tormexa.exe"));
  EXPECT_EQ(ReadFile(c.App("tormexa.exe")), "NEW");
}

// Bad FILE values: the operation logs its way through, nothing on disk is
// lost or moved, and the result stays true for these ordinary names.
struct BadCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // relative to the temp root
  std::string keys;
  Lines tail;
};

class BadFileTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadFileTest, NothingIsLost) {
  const BadCase& b = GetParam();
  CopyRun c;
  for (const auto& [path, content] : b.files) WriteFile(c.run.dir / path, content);
  const auto before = c.Tree();
  EXPECT_TRUE(c.Copy(b.keys));
  EXPECT_EQ(c.Tail(b.tail.size()), c.ExpandAll(b.tail));
  EXPECT_EQ(c.Tree(), before);
}

const std::string kLong(300, 'n');
const std::string kLongest(255, 'n');  // the longest name: its backup name is one too long

INSTANTIATE_TEST_SUITE_P(
    Values, BadFileTest,
    testing::Values(
        BadCase{"FileKeyMissing",
                {},
                "TYP=COPY\n",
                {"LFileName=", "checking fileDate", "FileNew:{SRC}", "FileOld:{APP}",
                 "File:{SRC}  FileAge:-1", "File:{APP}  FileAge:-1", "Source not found:{SRC}"}},
        BadCase{"FileEmpty",
                {},
                "FILE=\n",
                {"LFileName=", "checking fileDate", "FileNew:{SRC}", "FileOld:{APP}",
                 "File:{SRC}  FileAge:-1", "File:{APP}  FileAge:-1", "Source not found:{SRC}"}},
        BadCase{"FolderBesideTheTool",
                {{"Shop/Update/data/inner", "x"}},
                "FILE=data\n",
                {"File:{SRC}data  FileAge:-1", "File:{APP}data  FileAge:-1",
                 "Source not found:{SRC}data"}},
        BadCase{
            "EndsInADelimiter",
            {{"Shop/Update/data", "NEW"}},
            "FILE=data/\n",
            {"LFileName=", "checking fileDate", "FileNew:{SRC}", "FileOld:{APP}data/",
             "File:{SRC}  FileAge:-1", "File:{APP}data/  FileAge:-1", "Source not found:{SRC}"}},
        BadCase{"FolderInTheApplication",
                {{"Shop/Update/data", "NEW"}, {"Shop/data/inner", "x"}},
                "FILE=data\n",
                {"File:{APP}data  FileAge:-1", "RenameFile", "LOldFile:{APP}data",
                 "LNewFile:{SRC}data", "Error restore File"}},
        BadCase{"NameTooLong", {}, "FILE=" + kLong + "\n", {"Source not found:{SRC}" + kLong}},
        BadCase{"BackupNameTooLong",
                {{"Shop/Update/" + kLongest, "NEW"}, {"Shop/" + kLongest, "OLD"}},
                "FILE=" + kLongest + "\n",
                {"RenameFile", "LOldFile:{APP}" + kLongest, "LNewFile:{SRC}" + kLongest,
                 "Error restore File"}},
        BadCase{"FolderNameTooLong",
                {{"Shop/Update/shop", "NEW"}},
                "FILE=" + kLong + "/shop\n",
                {"RenameFile", "LOldFile:{APP}" + kLong + "/shop", "LNewFile:{SRC}shop",
                 "Error restore File"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// SOURCE names where the new file lies below the tool folder, so that two
// new files of one name can lie there; a value that leads elsewhere is
// refused with nothing moved, and the copy counts as failed.
struct SourceCase {
  const char* name;
  std::string source;
  bool placed;
  Lines tail;
};

void PrintTo(const SourceCase& c, std::ostream* os) {
  *os << c.name;
}

class SourceTest : public testing::TestWithParam<SourceCase> {};

TEST_P(SourceTest, Copy) {
  const SourceCase& t = GetParam();
  CopyRun c;
  WriteFile(c.Tool("de/strings.dll"), "NEW");
  WriteFile(c.Tool("strings.dll"), "BESIDE");
  WriteFile(c.App("de/strings.dll"), "OLD");
  EXPECT_EQ(c.Copy("FILE=de/strings.dll\nSOURCE=" + t.source + "\n"), t.placed);
  EXPECT_EQ(c.Tail(t.tail.size()), c.ExpandAll(t.tail));
  EXPECT_EQ(ReadFile(c.App("de/strings.dll")), t.placed ? "NEW" : "OLD");
  EXPECT_EQ(PathExists(c.Tool("de/strings.dll")), !t.placed);
  EXPECT_EQ(ReadFile(c.Tool("strings.dll")), "BESIDE");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceTest,
    testing::Values(
        SourceCase{"BelowTheToolFolder",
                   "de/strings.dll",
                   true,
                   {"LOldFile:{APP}de/strings.dll", "LNewFile:{SRC}de/strings.dll", "Operacja OK"}},
        SourceCase{
            "ClimbingOutIsRefused",
            "../Update/de/strings.dll",
            false,
            {"LFileName=strings.dll", "SOURCE refused, it has a .. part:../Update/de/strings.dll"}},
        SourceCase{"DotDotInsideIsRefused",
                   "de/../de/strings.dll",
                   false,
                   {"SOURCE refused, it has a .. part:de/../de/strings.dll"}},
        SourceCase{"AbsoluteIsRefused",
                   "/tmp/strings.dll",
                   false,
                   {"SOURCE refused, it is no path below the update folder:/tmp/strings.dll"}},
        SourceCase{"FolderIsRefused", "de/", false, {"SOURCE refused, it names a folder:de/"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
