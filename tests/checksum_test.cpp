#include "Checksum.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/hash.h"
#include "support/TempDir.h"

namespace {

std::string Letters(size_t size) {
  std::string text(size, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

struct DigestCase {
  const char* name;
  std::string content;
  const char* digest;  // as sha256sum prints it
};

class FileSha256Test : public testing::TestWithParam<DigestCase> {};

TEST_P(FileSha256Test, GivesTheDigestOfTheWholeFile) {
  const DigestCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "file", c.content);
  platform::Sha256Digest digest;
  std::string error;
  ASSERT_TRUE(platform::FileSha256(dir / "file", &digest, &error)) << error;
  EXPECT_EQ(Sha256Text(digest), c.digest);
}

// The block the file is read in is 128 KiB: files of none, one exactly, and
// more than two.
INSTANTIATE_TEST_SUITE_P(
    Files, FileSha256Test,
    testing::Values(DigestCase{"Empty", "",
                               "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                    DigestCase{"Abc", "abc",
                               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                    DigestCase{"OneWholeBlock", Letters(131072),
                               "da341b6a03d876404107d63a5d82a53610d19f7e2b6cbc8a49a7e63fa83ee82c"},
                    DigestCase{"OverTwoBlocks", Letters(300000),
                               "c6d3b1ba3f99cc6c2ec9b02182bcb40f959d8494357d7c20886e649414b40a4f"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file as upd finds it: a name in another letter case finds it too.
TEST(FileSha256, NameInAnotherLetterCaseFindsTheFile) {
  TempDir dir;
  WriteFile(dir / "Shop", "abc");
  platform::Sha256Digest digest;
  std::string error;
  ASSERT_TRUE(platform::FileSha256(dir / "SHOP", &digest, &error)) << error;
  EXPECT_EQ(Sha256Text(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Anything but a readable regular file fails with the reason; a pipe is
// refused at once rather than waited on.
TEST(FileSha256, NoRegularFileFailsWithTheReason) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* error;
  };
  for (const Case c : {Case{"missing", "No such file or directory"},
                       {"folder", "Is a directory"},
                       {"pipe", "not a regular file"}}) {
    platform::Sha256Digest digest;
    std::string error;
    EXPECT_FALSE(platform::FileSha256(dir / c.name, &digest, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(Sha256Text, TellsDigestsFromOtherValues) {
  const std::string digest = "c6d3b1ba3f99cc6c2ec9b02182bcb40f959d8494357d7c20886e649414b40a4f";
  struct Case {
    std::string text;
    bool isDigest;
  };
  for (const Case& c : {Case{digest, true},
                        {"C6D3B1BA3F99CC6C2EC9B02182BCB40F959D8494357D7C20886E649414B40A4F", true},
                        {"C6d3B1ba3f99cc6c2ec9b02182bcb40f959d8494357d7c20886e649414b40A4f", true},
                        {digest.substr(1), false},
                        {digest + "0", false},
                        {digest.substr(0, 63) + "g", false},
                        {digest.substr(0, 31) + " " + digest.substr(32), false},
                        {"0x" + digest.substr(2), false},
                        {"", false}})
    EXPECT_EQ(IsSha256Text(c.text), c.isDigest) << c.text;
}

}  // namespace
