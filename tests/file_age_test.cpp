/*
 * Checks platform::FileAge, which packs a file's last write time, read in the local zone, into a
 * 32-bit date and time. A table sets known UTC times under a chosen zone and compares the packed
 * number; the other tests cover names without a file, links and letter case.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/files.h"
#include "support/TempDir.h"
#include "support/ZoneGuard.h"

namespace {

struct AgeCase {
  const char* name;
  const char* zone;
  int64_t modified;  // seconds since 1970, UTC
  // The high half is years since 1980, month and day; the low half is hours, minutes and seconds
  // halved. For 2024-03-15 10:20:31 that is 22639 * 65536 + 21135 = 1483690639. Seven bits of year
  // end at 2107, and -1 means no age.
  int32_t age;
};

class FileAgeTest : public testing::TestWithParam<AgeCase> {};

TEST_P(FileAgeTest, PacksTheLocalLastWriteTime) {
  const AgeCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "file", "x");
  if (!SetModified(dir / "file", c.modified))
    GTEST_SKIP() << "this file system cannot hold the time " << c.modified;
  // The zone affects only the reading, since the time was set in UTC.
  ZoneGuard zone(c.zone);
  EXPECT_EQ(platform::FileAge(dir / "file"), c.age);
}

INSTANTIATE_TEST_SUITE_P(
    Times, FileAgeTest,
    testing::Values(
        AgeCase{"FirstMomentOf1980", "UTC0", 315532800, 0x00210000},
        AgeCase{"LastMomentOf1979", "UTC0", 315532799, -1},
        AgeCase{"OddSecondsRoundDown", "UTC0", 1710498031, 1483690639},  // 2024-03-15 10:20:31
        AgeCase{"HighBitOfTheDateMakesItNegative", "UTC0", 2335219200, -2145320960},  // 2044
        AgeCase{"LastMomentOf2107", "UTC0", 4354819199, -6307971},
        AgeCase{"FirstMomentOf2108", "UTC0", 4354819200, -1},
        // 1979-12-31 23:00 UTC is 1980-01-01 01:00 two hours east.
        AgeCase{"LocalTimeDecides", "XYZ-2", 315529200, 0x00210800}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileAge, NoFileGivesMinusOne) {
  TempDir dir;
  WriteFile(dir / "sub/file", "x");
  EXPECT_EQ(platform::FileAge(dir / "missing"), -1);
  EXPECT_EQ(platform::FileAge(dir / "sub"), -1);
  EXPECT_EQ(platform::FileAge(dir / "sub/"), -1);
  // Linux file systems commonly limit a name to 255 bytes, so the lookup itself fails here.
  EXPECT_EQ(platform::FileAge(dir / std::string(300, 'n')), -1);
}

// A link counts as the file it points at: its own time does not.
TEST(FileAge, LinkGivesItsTargetsAge) {
  TempDir dir;
  WriteFile(dir / "target", "x");
  ASSERT_TRUE(SetModified(dir / "target", 1710498031));
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "missing").c_str(), (dir / "dangling").c_str()), 0);
  ZoneGuard zone("UTC0");
  EXPECT_EQ(platform::FileAge(dir / "link"), 1483690639);
  EXPECT_EQ(platform::FileAge(dir / "LINK"), 1483690639);
  EXPECT_EQ(platform::FileAge(dir / "dangling"), -1);
}

TEST(FileAge, NameIsMatchedWithoutRegardToCase) {
  TempDir dir;
  WriteFile(dir / "Sub/File", "x");
  ASSERT_TRUE(SetModified(dir / "Sub/File", 1710498031));
  ZoneGuard zone("UTC0");
  EXPECT_EQ(platform::FileAge(dir / "SUB/FILE"), 1483690639);
}

}  // namespace
