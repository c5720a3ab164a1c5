// The lookup without regard to case keeps what it learned of a directory
// between calls; these cases check that it never answers from a stale picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/posix/name-index.h"
#include "platform/posix/resolve.h"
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

TEST(ResolveCase, SeesChangesMadeByOthersAndByItself) {
  TempDir dir;
  for (int i = 0; i < 50; ++i) WriteFile(dir / std::to_string(i), "");
  WriteFile(dir / "Data", "");
  EXPECT_EQ(platform::ResolveCase(dir / "DATA"), dir / "Data");
  EXPECT_EQ(platform::ResolveCase(dir / "MISSING"), dir / "MISSING");

  // Made behind its back: a name that sorts first now wins, a new one is found.
  WriteFile(dir / "DAta", "");
  WriteFile(dir / "missing", "");
  EXPECT_EQ(platform::ResolveCase(dir / "DATA"), dir / "DAta");
  EXPECT_EQ(platform::ResolveCase(dir / "MISSING"), dir / "missing");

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

// The folder of a path is remembered as resolved: a folder that another
// process renames, replaces by another letter case or turns into a file is
// looked up afresh.
TEST(ResolveCase, FolderRememberedUntilItIsNoLongerThere) {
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

}  // namespace
