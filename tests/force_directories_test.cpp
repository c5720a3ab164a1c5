/*
 * Checks that ForceDirectories builds missing folder chains, returns false when the system
 * refuses, and throws EInOutError for an empty path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Errors.h"
#include "platform/files.h"
#include "support/TempDir.h"

namespace {

TEST(ForceDirectories, CreatesEveryMissingParent) {
  TempDir dir;
  EXPECT_TRUE(platform::ForceDirectories(dir / "a/b/c/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(platform::ForceDirectories(dir / "a/b/c"));  // present, with or without '/'
  // Here a/b already exists, so just the last folder is new.
  EXPECT_TRUE(platform::ForceDirectories(dir / "a/b/d"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/d"));
}

TEST(ForceDirectories, RootIsPresent) {
  EXPECT_TRUE(platform::ForceDirectories("/"));
  EXPECT_TRUE(platform::ForceDirectories("//"));
}

TEST(ForceDirectories, ExistingFoldersAreFoundWithoutRegardToCase) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Mixed");
  EXPECT_TRUE(platform::ForceDirectories(dir / "MIXED/New/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Mixed/New"));
  // New must land inside Mixed, with no second folder in the requested spelling.
  EXPECT_FALSE(PathExists(dir / "MIXED"));
}

TEST(ForceDirectories, FailureIsReportedNotRaised) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  // A regular file stands where a parent folder is needed, and it must survive unchanged.
  EXPECT_FALSE(platform::ForceDirectories(dir / "file/sub/"));
  EXPECT_EQ(ReadFile(dir / "file"), "x");
  // 300 bytes exceed the usual 255-byte limit on one file name.
  EXPECT_FALSE(platform::ForceDirectories(dir / std::string(300, 'n') + "/"));
}

TEST(ForceDirectories, EmptyPathRaisesWithAMessage) {
  try {
    platform::ForceDirectories("");
    FAIL() << "no failure raised";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()), "");
  }
}

}  // namespace
