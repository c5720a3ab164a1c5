#include <gtest/gtest.h>

#include <filesystem>

#include "platform/caches.h"
#include "platform/files.h"
#include "platform/posix/resolve.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct RemoveCase {
  const char* name;
  std::vector<std::string> folders, files;  // made below the temporary folder first
  const char* link;                         // made as a link to "target/" unless null
  const char* asked;
  bool existed;                        // what DirectoryExists said of it beforehand
  bool removed;                        // what RemoveEmptyDirectory returns
  std::vector<std::string> remaining;  // entries that must still be there
  std::vector<std::string> gone;       // entries that must not
};

void PrintTo(const RemoveCase& c, std::ostream* os) {
  *os << c.name;
}

class RemoveEmptyDirectoryTest : public testing::TestWithParam<RemoveCase> {};

// Only an empty folder goes; whatever else stands at the path stays, and
// nothing there at all counts as gone.
TEST_P(RemoveEmptyDirectoryTest, RemovesOnlyAnEmptyFolder) {
  const RemoveCase& c = GetParam();
  const platform::RunCaches caches;  // so that what the lookups keep is put to the test
  TempDir dir;
  for (const std::string& folder : c.folders) fs::create_directories(dir / folder);
  for (const std::string& file : c.files) WriteFile(dir / file, "x");
  if (c.link) fs::create_directory_symlink(dir / "target", dir / c.link);

  EXPECT_EQ(platform::DirectoryExists(dir / c.asked), c.existed);
  std::string error;
  EXPECT_EQ(platform::RemoveEmptyDirectory(dir / c.asked, &error), c.removed) << error;
  EXPECT_EQ(error.empty(), c.removed) << error;
  for (const std::string& entry : c.remaining)
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / entry))) << entry << " went";
  for (const std::string& entry : c.gone)
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / entry))) << entry << " stayed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveEmptyDirectoryTest,
    testing::Values(
        RemoveCase{"Empty", {"sub"}, {}, nullptr, "sub", true, true, {}, {"sub"}},
        RemoveCase{"TrailingSlash", {"sub"}, {}, nullptr, "sub/", true, true, {}, {"sub"}},
        RemoveCase{"OtherLetterCase", {"Sub"}, {}, nullptr, "SUB", true, true, {}, {"Sub"}},
        RemoveCase{
            "ExactNameFirst", {"sub", "SUB"}, {}, nullptr, "SUB", true, true, {"sub"}, {"SUB"}},
        RemoveCase{"HoldsAFile", {"sub"}, {"sub/f"}, nullptr, "sub", true, false, {"sub/f"}, {}},
        RemoveCase{
            "HoldsAFolder", {"sub/deeper"}, {}, nullptr, "sub", true, false, {"sub/deeper"}, {}},
        RemoveCase{"Missing", {}, {}, nullptr, "missing", false, true, {}, {}},
        RemoveCase{"MissingParent", {}, {}, nullptr, "no/such", false, true, {}, {}},
        RemoveCase{"AFileInItsPlace", {}, {"f"}, nullptr, "f", false, false, {"f"}, {}},
        // A link is no folder to remove, though it leads to one.
        RemoveCase{"LinkToAnEmptyFolder",
                   {"target"},
                   {},
                   "link",
                   "link",
                   true,
                   false,
                   {"link", "target"},
                   {}},
        // Several names match and none exactly: none is taken, so nothing
        // is there as far as the lookups go.
        RemoveCase{"SeveralVariants",
                   {"Sub", "sUB"},
                   {},
                   nullptr,
                   "SUB",
                   false,
                   true,
                   {"Sub", "sUB"},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder removed and made again in another letter case is found as it is
// now, though the run's lookups had seen the old one.
TEST(RemoveEmptyDirectory, LookupsOfTheRunLearnOfIt) {
  const platform::RunCaches caches;
  TempDir dir;
  fs::create_directories(dir / "Sub");
  EXPECT_EQ(platform::ResolveCase(dir / "SUB"), dir / "Sub");
  ASSERT_TRUE(platform::RemoveEmptyDirectory(dir / "SUB"));
  EXPECT_EQ(platform::ResolveCase(dir / "SUB"), dir / "SUB");
  ASSERT_TRUE(platform::ForceDirectories(dir / "SUB/"));
  EXPECT_TRUE(fs::is_directory(dir / "SUB"));
  EXPECT_FALSE(fs::exists(dir / "Sub"));
}

}  // namespace
