/*
 * Writes scripts into a temporary folder, has ListProfile list them, and checks the sections, keys
 * and line numbers it hands back. The tests of content go through List, which expects success;
 * those of file lookup and failure call ListProfile themselves, since they need to choose the name
 * or see the error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/profile.h"
#include "support/TempDir.h"

namespace {

using platform::ProfileKey;
using platform::ProfileSection;

// A failed listing is reported here but does not stop the calling test, so callers check the
// section count before they index into the result.
std::vector<ProfileSection> List(const std::string& text) {
  TempDir dir;
  WriteFile(dir / "script.ini", text);
  std::vector<ProfileSection> sections;
  std::string error;
  EXPECT_TRUE(platform::ListProfile(dir / "script.ini", &sections, &error)) << error;
  return sections;
}

// Every header and key line in file order, as the readings see them, with
// what the readings leave out: later duplicates, lines without '=', the
// length past the cut.
TEST(ProfileList, ListsEveryLineWithItsNumber) {
  // One character more than the 2047 a value keeps.
  const std::string longValue(2048, 'v');
  auto sections = List(
      "; comment\n"
      "orphan=before any section\n"
      "[ OPER1 ]\r\n"
      "  TYP = COPY  \r\n"
      "Quoted=\" padded \"\n"
      "\n"
      "typ=again\n"
      "no equals here\n"
      "[oper1]\n"
      "Long=" +
      longValue +
      "\n"
      "Exact=\"" +
      std::string(2047, 'e') + "\"\n");
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].name, "") << "the lines before the first header";
  EXPECT_EQ(sections[0].line, 0u);
  ASSERT_EQ(sections[0].keys.size(), 1u);
  EXPECT_EQ(sections[0].keys[0].line, 2u);
  // With the nameless section gone, index 0 is OPER1 and index 1 is oper1, which stays separate
  // though only case differs.
  sections.erase(sections.begin());

  EXPECT_EQ(sections[0].name, "OPER1");
  EXPECT_EQ(sections[0].line, 3u);
  ASSERT_EQ(sections[0].keys.size(), 4u);

  const ProfileKey& typ = sections[0].keys[0];
  EXPECT_EQ(typ.name, "TYP");
  EXPECT_EQ(typ.stored, "COPY");
  EXPECT_EQ(typ.line, 4u);
  const ProfileKey& quoted = sections[0].keys[1];
  EXPECT_EQ(quoted.stored, "\" padded \"");
  EXPECT_EQ(quoted.value, " padded ");
  EXPECT_EQ(sections[0].keys[2].name, "typ");
  EXPECT_EQ(sections[0].keys[2].line, 7u);
  const ProfileKey& bare = sections[0].keys[3];
  EXPECT_EQ(bare.name, "no equals here");
  EXPECT_FALSE(bare.hasEquals);
  EXPECT_TRUE(bare.value.empty());

  EXPECT_EQ(sections[1].name, "oper1");
  EXPECT_EQ(sections[1].line, 9u);
  const ProfileKey& longKey = sections[1].keys[0];
  EXPECT_TRUE(longKey.cut);
  EXPECT_EQ(longKey.value.size(), 2047u);
  EXPECT_EQ(longKey.stored.size(), 2048u);
  // Stored with its quotes the text has 2049 characters, but the value inside has 2047 and just
  // fits.
  EXPECT_FALSE(sections[1].keys[1].cut) << "the quotes do not count";
  EXPECT_EQ(sections[1].keys[1].line, 11u);
}

TEST(ProfileList, EmptyFileHasNoSection) {
  // Not even the nameless section is listed when no line fills it.
  EXPECT_TRUE(List("").empty());
}

TEST(ProfileList, FindsTheFileAsTheReadingsDo) {
  TempDir dir;
  WriteFile(dir / "Update.ini", "[OPER1]\nTYP=COPY\n");
  std::vector<ProfileSection> sections;
  std::string error;
  ASSERT_TRUE(platform::ListProfile(dir / "UPDATE.INI", &sections, &error)) << error;
  EXPECT_EQ(sections.size(), 1u);
}

TEST(ProfileList, UnreadableFileSaysWhy) {
  TempDir dir;
  // A name that exists but is a folder must fail as a missing one does.
  std::filesystem::create_directories(dir / "folder.ini");
  for (const char* name : {"missing.ini", "folder.ini"}) {
    std::vector<ProfileSection> sections;
    std::string error;
    EXPECT_FALSE(platform::ListProfile(dir / name, &sections, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

// A script saved with a byte-order mark is listed as the readings read it:
// the text after the mark, with the same names, values and line numbers.
TEST(ProfileList, ScriptWithAByteOrderMarkIsListedAsItIsRead) {
  const std::string text = "[OPER1]\r\nTYP=COPY\r\nFILE=\"shop\"\r\n";
  std::string utf16 = "\xFF\xFE";
  // Plain ASCII becomes little-endian UTF-16 by adding a zero byte after each character.
  for (char c : text) utf16 += std::string{c, '\0'};
  for (const std::string& bytes : {"\xEF\xBB\xBF" + text, utf16}) {
    const auto sections = List(bytes);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, "OPER1");
    EXPECT_EQ(sections[0].line, 1u);
    ASSERT_EQ(sections[0].keys.size(), 2u);
    EXPECT_EQ(sections[0].keys[0].name, "TYP");
    EXPECT_EQ(sections[0].keys[1].value, "shop");
    EXPECT_EQ(sections[0].keys[1].line, 3u);
  }
}

}  // namespace
