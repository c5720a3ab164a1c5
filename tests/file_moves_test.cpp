/*
 * Checks the file changes in platform/files.h on real directories: moves that refuse an existing
 * destination, removal of files, the reasons given for failures, and saves that replace a file
 * whole. Most cases make the change and then compare contents and the directory's names, so a lost
 * or leftover file shows up as well as a wrong result. Moves between file systems need a tmpfs in
 * a private mount namespace; their checks run in a child that sends back its findings as text, and
 * they are skipped where no such mount can be made.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/files.h"
#include "support/MountNamespace.h"
#include "support/TempDir.h"

namespace {

// Names left in a directory, for spotting leftover temporary files.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename());
  // Directory iteration has no set order, so the names are sorted to compare with lists written in
  // sorted order.
  std::sort(names.begin(), names.end());
  return names;
}

using NameList = std::vector<std::string>;

TEST(MoveFileNoReplace, MovesWithinADirectoryAndIntoAnother) {
  TempDir dir;
  WriteFile(dir / "a", "A");
  std::filesystem::create_directory(dir / "sub");
  EXPECT_TRUE(platform::MoveFileNoReplace(dir / "a", dir / "b"));
  EXPECT_TRUE(platform::MoveFileNoReplace(dir / "b", dir / "sub/c"));
  EXPECT_EQ(ReadFile(dir / "sub/c"), "A");
  EXPECT_EQ(Names(dir.path()), NameList{"sub"});
}

TEST(MoveFileNoReplace, NeverReplacesAnExistingDestination) {
  TempDir dir;
  WriteFile(dir / "new", "NEW");
  WriteFile(dir / "old", "OLD");
  WriteFile(dir / "Other", "OTHER");
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "new", dir / "old"));
  // The file system here tells case apart; the tool's names do not.
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "new", dir / "OTHER"));
  // A refused move must leave both sides alone: the source keeps its name and content too.
  EXPECT_EQ(ReadFile(dir / "new"), "NEW");
  EXPECT_EQ(ReadFile(dir / "old"), "OLD");
  EXPECT_EQ(ReadFile(dir / "Other"), "OTHER");
}

TEST(MoveFileNoReplace, MissingSourceOrTargetFolderOrAFolderToMoveFails) {
  TempDir dir;
  std::filesystem::create_directories(dir / "folder/inner");
  WriteFile(dir / "file", "F");
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "missing", dir / "to"));
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "folder", dir / "to"));
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "file", dir / "missing-folder/to"));
  // Neither "to" nor "missing-folder" may appear: a failed move creates no target and does not
  // make the missing folder.
  EXPECT_EQ(Names(dir.path()), (NameList{"file", "folder"}));
  EXPECT_TRUE(PathExists(dir / "folder/inner"));
}

TEST(MoveFileNoReplace, PathsAreMatchedWithoutRegardToCase) {
  TempDir dir;
  WriteFile(dir / "Shop/Update/Shop.Exe", "NEW");
  EXPECT_TRUE(platform::MoveFileNoReplace(dir / "SHOP/UPDATE/SHOP.EXE", dir / "SHOP/shop.exe"));
  EXPECT_EQ(ReadFile(dir / "Shop/shop.exe"), "NEW");  // a new last name is kept as given
  EXPECT_FALSE(PathExists(dir / "Shop/Update/Shop.Exe"));
}

TEST(RemoveFile, RemovesFilesOnly) {
  TempDir dir;
  WriteFile(dir / "File", "x");
  std::filesystem::create_directory(dir / "empty");
  EXPECT_TRUE(platform::RemoveFile(dir / "FILE"));
  EXPECT_FALSE(platform::RemoveFile(dir / "empty"));
  EXPECT_FALSE(platform::RemoveFile(dir / "missing"));
  EXPECT_EQ(Names(dir.path()), NameList{"empty"});
}

// A failure hands the caller the system's reason, which the caller may show
// beside its own message.
TEST(FileChanges, FailuresTellTheSystemsReason) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  WriteFile(dir / "other", "y");
  std::filesystem::create_directory(dir / "folder");
  // Each change is meant to fail and leave the directory as it was, which lets the cases share one
  // directory in whatever order they stand.
  const struct {
    const char* what;
    std::function<bool(std::string*)> change;
    const char* reason;
  } cases[] = {
      {"move onto a file",
       [&](std::string* e) { return platform::MoveFileNoReplace(dir / "file", dir / "other", e); },
       "File exists"},
      {"move of nothing",
       [&](std::string* e) { return platform::MoveFileNoReplace(dir / "none", dir / "new", e); },
       "No such file or directory"},
      {"move of a folder",
       [&](std::string* e) { return platform::MoveFileNoReplace(dir / "folder", dir / "new", e); },
       "Is a directory"},
      {"removal of nothing",
       [&](std::string* e) { return platform::RemoveFile(dir / "none", e); },
       "No such file or directory"},
      {"removal of a folder", [&](std::string* e) { return platform::RemoveFile(dir / "folder", e); },
       "Is a directory"},
      {"folder below a file",
       [&](std::string* e) { return platform::ForceDirectories(dir / "file/sub", e); },
       "File exists"},
  };
  for (const auto& c : cases) {
    // A fresh string for each case keeps one case's reason from passing for the next one's.
    std::string reason;
    EXPECT_FALSE(c.change(&reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
  EXPECT_EQ(ReadFile(dir / "other"), "y");
}

// The moves below cross onto a tmpfs mounted in a private namespace; they run
// in a child, which reports what it found before the mount goes.
class MoveAcrossTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir / "mnt");
    // The size decides the outcome of the moves: 100000 bytes fit on the 1m tmpfs but not on the
    // 16k one. The mode and the 2001 time set below are ones a newly made copy would not get by
    // itself.
    WriteFile(dir / "src", std::string(100000, 's'));
    chmod((dir / "src").c_str(), 0750);
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    // This has to follow the write, which would set the modification time to now.
    utimensat(AT_FDCWD, (dir / "src").c_str(), times, 0);
  }
  // Runs body with a tmpfs of the given size on dir/mnt; false, with the
  // reason in skipped, when no namespace or mount could be made.
  bool Across(const std::string& size, const std::function<std::string()>& body) {
    // The body returns text instead of using EXPECT, because a failure recorded in the child would
    // not reach the parent's test result. An empty report means that its checks passed.
    NamespaceRun run = InMountNamespace([&]() -> std::string {
      std::string failure = MountTmpfs(dir / "mnt", size);
      return failure.empty() ? body() : "cannot mount: " + failure;
    });
    // The prefix separates a machine that cannot mount, which skips the test, from a failed check.
    // A body that makes a mount of its own must use the same prefix.
    if (!run.made || run.report.rfind("cannot mount: ", 0) == 0) {
      skipped = "no private mount namespace with a tmpfs here: " + run.report;
      return false;
    }
    // A failed check is recorded here, yet the result is still true, so the caller goes on to its
    // own checks instead of skipping.
    EXPECT_EQ(run.report, "");
    return true;
  }

  TempDir dir;
  std::string skipped;
};

// Gives an empty string when ok, so results can be joined: two failures read "mode not kept; time
// not kept; ".
std::string Check(bool ok, const std::string& what) {
  return ok ? "" : what + "; ";
}

TEST_F(MoveAcrossTest, CopiesWithModeAndTimeThenRemovesTheSource) {
  auto moveAcross = [&] {
    std::string r = Check(platform::MoveFileNoReplace(dir / "SRC", dir / "mnt/dst"), "move failed");
    // Zeroed so that a failed stat shows up as a wrong mode and time, not as leftover memory.
    struct stat st {};
    stat((dir / "mnt/dst").c_str(), &st);
    r += Check(ReadFile(dir / "mnt/dst") == std::string(100000, 's'), "content differs");
    // The mask drops the file type bits and leaves the permissions with setuid, setgid and sticky.
    r += Check((st.st_mode & 07777) == 0750, "mode not kept");
    r += Check(st.st_mtim.tv_sec == 1000000000, "time not kept");
    r += Check(Names(dir / "mnt") == NameList{"dst"}, "something else left beside it");
    return r;
  };
  if (!Across("1m", moveAcross)) GTEST_SKIP() << skipped;
  // The source lies outside the tmpfs, so the parent can still look for it once the child and its
  // mount are gone.
  EXPECT_FALSE(PathExists(dir / "src"));
}

TEST_F(MoveAcrossTest, ExistingDestinationIsKept) {
  auto moveOnto = [&] {
    // Written inside the body because the tmpfs exists only there; a file put in dir/mnt
    // beforehand would be hidden by the mount.
    WriteFile(dir / "mnt/dst", "OLD");
    std::string r = Check(!platform::MoveFileNoReplace(dir / "src", dir / "mnt/dst"), "moved");
    r += Check(ReadFile(dir / "mnt/dst") == "OLD", "destination replaced");
    r += Check(Names(dir / "mnt") == NameList{"dst"}, "temporary file left");
    return r;
  };
  if (!Across("1m", moveOnto)) GTEST_SKIP() << skipped;
  EXPECT_EQ(ReadFile(dir / "src"), std::string(100000, 's'));
}

TEST_F(MoveAcrossTest, FullTargetLeavesTheSourceAndNoTemporaryFile) {
  auto moveTooMuch = [&] {
    std::string r = Check(!platform::MoveFileNoReplace(dir / "src", dir / "mnt/dst"), "moved");
    r += Check(Names(dir / "mnt").empty(), "something left on the full file system");
    return r;
  };
  // 16k runs out partway through the 100000 bytes, so the copy fails after it has begun and has
  // something to clear away.
  if (!Across("16k", moveTooMuch)) GTEST_SKIP() << skipped;
  EXPECT_EQ(ReadFile(dir / "src"), std::string(100000, 's'));
}

TEST_F(MoveAcrossTest, SourceThatCannotBeRemovedIsNoMove) {
  // The source's folder is a read-only bind mount: the copy can be made but
  // the source cannot go, so the copy goes again.
  std::filesystem::create_directory(dir / "ro");
  // Must be written before the bind mount makes the folder read-only.
  WriteFile(dir / "ro/src", "RO");
  auto moveFromReadOnly = [&]() -> std::string {
    const std::string failure = BindReadOnly(dir / "ro");
    if (!failure.empty()) return "cannot mount: " + failure;
    std::string r = Check(!platform::MoveFileNoReplace(dir / "ro/src", dir / "mnt/dst"), "moved");
    r += Check(Names(dir / "mnt").empty(), "copy left behind");
    r += Check(ReadFile(dir / "ro/src") == "RO", "source lost");
    return r;
  };
  if (!Across("1m", moveFromReadOnly)) GTEST_SKIP() << skipped;
}

// A file written whole removes the temporary files of it that a run cut
// short left beside it, never one that its writer still holds, nor a
// temporary file of another file.
TEST(SaveFileAtomically, RemovesLeftoverTemporaryFilesNotInUse) {
  TempDir dir;
  const std::string path = dir / "shop.ini";
  WriteFile(path, "old");
  // The leftovers that count are the file's name, ".tmp" and six characters. Of these five only
  // "shop.ini.tmpAb12Cd" goes: "Held01" is locked below, "shop.inf" is another file, "Longer1" has
  // seven characters and the last name has none.
  for (const char* name : {"shop.ini.tmpAb12Cd", "shop.ini.tmpHeld01", "shop.inf.tmpAb12Cd",
                           "shop.ini.tmpLonger1", "shop.ini.tmp"})
    WriteFile(dir / name, "left");
  const int held = ::open((dir / "shop.ini.tmpHeld01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file, not to the process, so it also stands against a second
  // open made by the save in this same process.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  std::string error;
  ASSERT_TRUE(platform::SaveFileAtomically(path, "new", &error)) << error;
  ::close(held);
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(Names(dir.path()), (NameList{"shop.inf.tmpAb12Cd", "shop.ini", "shop.ini.tmp",
                                         "shop.ini.tmpHeld01", "shop.ini.tmpLonger1"}));
}

}  // namespace
