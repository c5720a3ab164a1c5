// The lookup without regard to case keeps what it learned of a directory
// between calls while a run keeps its caches; these cases check that it
// never answers from a stale picture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Text.h"
#include "platform/caches.h"
#include "platform/files.h"
#include "platform/posix/name-index.h"
#include "platform/posix/resolve.h"
#include "platform/profile.h"
#include "support/TempDir.h"

namespace {

TEST(NameHashes, HoldsEachOccurrenceUntilItIsRemoved) {
  platform::NameHashes names;
  EXPECT_FALSE(names.MayContain("A"));
  for (int i = 0; i < 1000; ++i) names.Add(std::to_string(i) + "N");
  names.Add("A");
  names.Add("A");
  names.Remove("A");
  EXPECT_TRUE(names.MayContain("A"));
  names.Remove("A");
  EXPECT_FALSE(names.MayContain("A"));
  names.Remove("A");  // nothing held: nothing happens
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(names.MayContain(std::to_string(i) + "N"));
}

// The lookups of a run, which keep what they learn.
class KeptLookups : public testing::Test {
 protected:
  const platform::RunCaches caches_;
};

TEST_F(KeptLookups, SeeChangesMadeByOthersAndByItself) {
  TempDir dir;
  for (int i = 0; i < 50; ++i) WriteFile(dir / std::to_string(i), "");
  WriteFile(dir / "Data", "");
  EXPECT_EQ(platform::ResolveCase(dir / "DATA"), dir / "Data");
  EXPECT_EQ(platform::ResolveCase(dir / "MISSING"), dir / "MISSING");

  // Made behind its back: a second name of the kind leaves neither taken, an
  // exact one is taken at once, a new one is found.
  WriteFile(dir / "DAta", "");
  WriteFile(dir / "missing", "");
  EXPECT_EQ(platform::ResolveCase(dir / "DATA"), dir / "DATA");
  EXPECT_EQ(platform::ResolveCase(dir / "MISSING"), dir / "missing");
  WriteFile(dir / "DATA", "");
  EXPECT_EQ(platform::ResolveCase(dir / "DATA"), dir / "DATA");
  std::filesystem::remove(dir / "DATA");
  EXPECT_EQ(platform::ResolveCase(dir / "data"), dir / "data");

  // Its own moves and removals.
  ASSERT_TRUE(platform::MoveFileNoReplace(dir / "DAta", dir / "Other"));
  EXPECT_EQ(platform::ResolveCase(dir / "DATA"), dir / "Data");
  EXPECT_EQ(platform::ResolveCase(dir / "OTHER"), dir / "Other");
  ASSERT_TRUE(platform::RemoveFile(dir / "OTHER"));
  EXPECT_EQ(platform::ResolveCase(dir / "OTHER"), dir / "OTHER");
  std::string error;
  ASSERT_TRUE(platform::SaveFileAtomically(dir / "Saved", "x", &error));
  EXPECT_EQ(platform::ResolveCase(dir / "SAVED"), dir / "Saved");
  ASSERT_TRUE(platform::ForceDirectories(dir / "Sub/Deeper/"));
  EXPECT_EQ(platform::ResolveCase(dir / "SUB/DEEPER/FILE"), dir / "Sub/Deeper/FILE");
}

// A change of its own marks a directory as changed; where another process
// changed it before that, unseen, the kept picture of it is not carried
// over, or a second name that matches would stay hidden behind the first.
TEST_F(KeptLookups, OwnChangeAfterAnUnseenOneDoesNotHideIt) {
  TempDir dir;
  WriteFile(dir / "Data", "");
  WriteFile(dir / "other", "");
  EXPECT_EQ(platform::ResolveCase(dir / "DATA"), dir / "Data");
  WriteFile(dir / "DAta", "");
  // Past the moment in which changes of others may go unseen.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(platform::RemoveFile(dir / "other"));
  bool ambiguous = false;
  EXPECT_EQ(platform::ResolveCase(dir / "DATA", nullptr, &ambiguous), dir / "DATA");
  EXPECT_TRUE(ambiguous);
}

// The folder of a path is remembered as resolved: a folder that another
// process renames, replaces by another letter case or turns into a file is
// looked up afresh.
TEST_F(KeptLookups, FolderRememberedUntilItIsNoLongerThere) {
  namespace fs = std::filesystem;
  TempDir dir;
  fs::create_directories(dir / "Data");
  WriteFile(dir / "Data/a.txt", "");
  EXPECT_EQ(platform::ResolveCase(dir / "DATA/A.TXT"), dir / "Data/a.txt");
  EXPECT_EQ(platform::ResolveCase(dir / "DATA/NEW.TXT"), dir / "Data/NEW.TXT");

  fs::rename(dir / "Data", dir / "old");
  fs::create_directories(dir / "data");
  WriteFile(dir / "data/A.txt", "");
  EXPECT_EQ(platform::ResolveCase(dir / "DATA/A.TXT"), dir / "data/A.txt");

  fs::remove_all(dir / "data");
  WriteFile(dir / "data", "");
  EXPECT_EQ(platform::ResolveCase(dir / "DATA/A.TXT"), dir / "data/A.TXT");
}

// Which entry a name is taken for: the one spelled exactly so first; else
// the one equal to it without regard to case; none where several are.
struct LookupCase {
  const char* name;
  std::vector<std::string> files;  // below the folder
  std::string asked, found;
  bool ambiguous;
};

class LookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, TakesTheExactNameElseTheOnlyVariant) {
  const LookupCase& c = GetParam();
  TempDir dir;
  for (const std::string& file : c.files) WriteFile(dir / file, file);
  struct stat entry;
  auto expectFound = [&](const char* when) {
    bool ambiguous = !c.ambiguous;
    EXPECT_EQ(platform::ResolveCase(dir / c.asked, &entry, &ambiguous), dir / c.found) << when;
    EXPECT_EQ(ambiguous, c.ambiguous) << when;
  };
  expectFound("read from the folders, no caches kept");
  const platform::RunCaches caches;
  expectFound("first asked in a run");
  // Asked again, the directories' kept pictures must answer the same.
  expectFound("asked again in the run");
}

INSTANTIATE_TEST_SUITE_P(
    Names, LookupTest,
    testing::Values(
        LookupCase{"ExactFolderBesideItsVariant", {"app/x", "App/x"}, "app/x", "app/x", false},
        LookupCase{"TheOtherExactFolder", {"app/x", "App/x"}, "App/x", "App/x", false},
        LookupCase{"ExactFileBesideItsVariants", {"Data", "DATA", "data"}, "DATA", "DATA", false},
        LookupCase{"OnlyVariant", {"Data"}, "DATA", "Data", false},
        LookupCase{
            "OnlyVariantOfEachComponent", {"App/Sub/File"}, "APP/SUB/FILE", "App/Sub/File", false},
        LookupCase{"TwoVariantsOfTheFile", {"Data", "DAta"}, "DATA", "DATA", true},
        LookupCase{"TwoVariantsOfAFolder", {"app/x", "App/x"}, "APP/x", "APP/x", true},
        LookupCase{"VariantsDeeperThanAnExactFolder",
                   {"app/Sub/f", "app/SUB/f"},
                   "app/sub/f",
                   "app/sub/f",
                   true},
        LookupCase{"OneVariantInsideTheExactFolder",
                   {"app/Sub/f", "App/sub/f"},
                   "app/SUB/F",
                   "app/Sub/f",
                   false},
        LookupCase{"NoMatch", {"Data"}, "Other", "Other", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing that writes makes one more name beside several that match: it
// would be a third spelling, and neither of the others the one written.
TEST_F(KeptLookups, WritersMakeNoNameWhereSeveralMatch) {
  namespace fs = std::filesystem;
  TempDir dir;
  WriteFile(dir / "Data", "1");
  WriteFile(dir / "DAta", "2");
  WriteFile(dir / "Lib/x", "3");
  WriteFile(dir / "LIB/x", "4");
  WriteFile(dir / "new", "5");
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = entries();
  std::string error;
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "new", dir / "DATA"));
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "new", dir / "lib/x"));
  EXPECT_FALSE(platform::SaveFileAtomically(dir / "data", "6", &error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(platform::ForceDirectories(dir / "LiB/sub/"));
  EXPECT_FALSE(platform::WriteProfileString(dir / "DATA", "S", "K", "V"));
  EXPECT_FALSE(platform::FileExists(dir / "DATA"));
  EXPECT_EQ(platform::FileAge(dir / "DATA"), -1);
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(ReadFile(dir / "Data") + ReadFile(dir / "DAta"), "12");
}

// The folders a run names are looked up as the user spelled them, however
// the run writes them; their case variants are never taken for them.
TEST_F(KeptLookups, NamedFoldersAreTakenAsSpelled) {
  TempDir dir;
  WriteFile(dir / "app/update/x", "mine");
  WriteFile(dir / "App/update/x", "other");
  const std::string upper = UpperAZ(dir.path());
  // Unnamed, the folder is one of two that match, so none is taken.
  EXPECT_EQ(platform::ResolveCase(upper + "APP/UPDATE/x"), dir / "APP/UPDATE/x");
  {
    const platform::NamedPaths named({{upper + "APP/UPDATE/", dir / "app/update/"}});
    EXPECT_EQ(platform::ResolveCase(upper + "APP/UPDATE/x"), dir / "app/update/x");
    EXPECT_EQ(platform::ResolveCase(upper + "APP/UPDATE/NEW"), dir / "app/update/NEW");
    EXPECT_EQ(platform::ResolveCase(upper + "APP/UPDATE"), dir / "app/update");
    EXPECT_TRUE(platform::ForceDirectories(upper + "APP/UPDATE/"));
    EXPECT_EQ(ReadFile(platform::ResolveCase(upper + "APP/UPDATE/X")), "mine");
    // Beside the named folder the run still names nothing.
    EXPECT_EQ(platform::ResolveCase(upper + "APP/x"), dir / "APP/x");
  }
  EXPECT_EQ(platform::ResolveCase(upper + "APP/UPDATE/x"), dir / "APP/UPDATE/x");
}

struct SpellingCase {
  const char* name;
  std::string path, expected;
};

class AsGivenTest : public testing::TestWithParam<SpellingCase> {};

TEST_P(AsGivenTest, SpellsTheLongestWholeFolderItBeginsWith) {
  const platform::NamedPaths named({{"/A/APP/", "/a/App/"},
                                    {"/A/APP/UPDATE/", "/a/App/update/"},
                                    {"/A/APP/", "/a/app/"},
                                    {"/A/APP/SHOP", "/a/App/Shop"},
                                    {"/B/", "/bb/"}});
  EXPECT_EQ(named.AsGiven(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AsGivenTest,
    testing::Values(SpellingCase{"FileInTheFolder", "/A/APP/X", "/a/App/X"},
                    SpellingCase{"LongerFolderFirst", "/A/APP/UPDATE/X", "/a/App/update/X"},
                    SpellingCase{"FolderWithoutItsSlash", "/A/APP", "/a/App"},
                    SpellingCase{"WholePath", "/A/APP/SHOP", "/a/App/Shop"},
                    SpellingCase{"BelowTheWholePath", "/A/APP/SHOP/X", "/a/App/Shop/X"},
                    SpellingCase{"NoWholeComponent", "/A/APPLE", "/A/APPLE"},
                    SpellingCase{"NotANameOfThePath", "/A/APP/SHOPPING", "/a/App/SHOPPING"},
                    SpellingCase{"AnotherCase", "/a/app/X", "/a/app/X"},
                    SpellingCase{"SpellingOfAnotherLength", "/B/X", "/B/X"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
