#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/process.h"

namespace {

// Matching by full path takes the image path from the snapshot entry; it
// must be the process's own, and a reading by id must read it afresh.
TEST(ProcessSnapshot, AnEntryCarriesTheImagePathOfItsOwnProcess) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto snapshot = platform::TakeProcessSnapshot();
  ASSERT_TRUE(snapshot.has_value());
  const uint32_t id = platform::CurrentProcessId();
  int found = 0;
  for (const platform::ProcessEntry& entry : *snapshot) {
    if (entry.id != id) continue;
    ++found;
    ASSERT_TRUE(entry.imagePath.has_value());
    EXPECT_EQ(*entry.imagePath, self);
    EXPECT_EQ(entry.exeFile, std::filesystem::path(self).filename().string());
  }
  EXPECT_EQ(found, 1);
  for (int reading = 0; reading < 2; ++reading) {
    std::string path, error;
    EXPECT_TRUE(platform::ReadProcessImagePath(id, &path, &error)) << error;
    EXPECT_EQ(path, self) << "reading " << reading;
  }
  std::string path, error;
  EXPECT_FALSE(platform::ReadProcessImagePath(0xFFFFFFF0u, &path, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
