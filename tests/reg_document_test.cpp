/*
 * Checks the registry store that is kept as REGEDIT4 text: parsing it, changing it and rendering
 * it again. Tables of cases drive most of the tests: each case parses a text under a given root
 * key, applies its changes and compares the whole rendering with the expected bytes, so that a
 * stray change anywhere in the text shows. The remaining tests cover lookup without regard to
 * case, values that must survive a trip through the text, and texts that Parse must refuse with an
 * error. Key paths are given below the root, and an empty path means the root itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/posix/reg-document.h"
#include "support/TempDir.h"

namespace {

using platform::RegDocument;
using platform::SplitKeyPath;

// The registry's own type numbers for text, binary data and a 32-bit number.
constexpr uint32_t kSz = 1, kBinary = 3, kDword = 4;

std::string Data(const std::string& path) {
  return ReadFile(std::string(UPD_TEST_DATA) + "/" + path);
}

// The data of a text value includes its closing zero, as the registry stores it: "2" becomes two
// bytes. Without it the value would count as text that lacks its end, a case ValuesRoundTrip
// covers separately.
RegDocument::Value Sz(const std::string& name, const std::string& text) {
  return {name, kSz, text + '\0'};
}

// One change to a store: a value set, or a key created when type is 0.
struct Change {
  // Below the root, with backslashes between the names; "" is the root itself.
  const char* path;
  RegDocument::Value value;
};

// The empty value leaves the type at 0, which the edit test takes as the sign to call CreateKey
// instead of SetValue.
Change Create(const char* path) {
  return {path, {}};
}

// The root is an empty list of names, so an empty path is answered here and never reaches
// SplitKeyPath.
std::vector<std::string> KeyPath(const std::string& path) {
  return path.empty() ? std::vector<std::string>{} : SplitKeyPath(path);
}

struct EditCase {
  const char* fixture;  // <fixture>.reg, expected afterwards: <fixture>.expected.reg
  // Handed to Parse as the root of the store; the paths in changes leave it out.
  const char* root;
  std::vector<Change> changes;
};

// GoogleTest finds this by its argument's type and prints the fixture's name in messages, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.fixture;
}

// Two tests share this suite, so a fixture added to the table runs through both: the edits it
// lists, and the adding and taking away of keys it does not mention.
class RegDocumentEditTest : public testing::TestWithParam<EditCase> {};

// Whatever a change does not touch stays byte for byte: comments, blank
// lines, line ends, spacing, the order of keys and values.
TEST_P(RegDocumentEditTest, KeepsAllElseByteForByte) {
  const EditCase& c = GetParam();
  std::string error;
  std::optional<RegDocument> doc =
      RegDocument::Parse(Data(std::string("registry/") + c.fixture + ".reg"), c.root, &error);
  ASSERT_TRUE(doc) << error;
  // The changes run in order on one document, so a later one may build on a key an earlier one
  // made.
  for (const Change& change : c.changes) {
    if (change.value.type == 0)
      doc->CreateKey(KeyPath(change.path));
    else
      doc->SetValue(KeyPath(change.path), change.value);
  }
  EXPECT_EQ(doc->Render(), Data(std::string("registry/") + c.fixture + ".expected.reg"));
}

// Paths differ in case from one change to the next on purpose, as in SOFTWARE\shop\New and then
// Software\Shop\New: both must reach the same key. A value named "" is the key's default value.
// Binary data with zeros in it gives its length, because a bare literal would end at the first
// zero; "\x78\0\0\0" with length 4 is the little-endian number 120. The "empty" fixture also takes
// data that does not suit its type, such as a dword of three bytes.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RegDocumentEditTest,
    testing::Values(
        EditCase{"handedited",
                 "HKEY_CURRENT_USER",
                 {{"software\\SHOP", Sz("version", "2.0")},
                  {"Software\\Shop", {"Build", kDword, std::string("\x78\0\0\0", 4)}},
                  Create("SOFTWARE\\shop\\New"),
                  {"Software\\Shop\\New", Sz("", "")}}},
        EditCase{"exported",
                 "HKEY_LOCAL_MACHINE",
                 {{"SOFTWARE\\Shop", Sz("B", "2")},
                  Create("Software\\Other"),
                  Create("software\\other"),
                  {"", {"Top", kDword, std::string("\1\0\0\0", 4)}}}},
        EditCase{"noeol", "HKEY_USERS", {{"x", Sz("B", "2")}}},
        EditCase{
            "duplicates", "HKEY_CURRENT_USER", {{"DUP", Sz("v", "new")}, {"dup", Sz("x", "2")}}},
        EditCase{"implicit",
                 "HKEY_CURRENT_USER",
                 {{"deep\\below", {"v", kDword, std::string("\2\0\0\0", 4)}}, Create("DEEP\\New")}},
        EditCase{"empty",
                 "HKEY_CURRENT_CONFIG",
                 {Create("A\\B"),
                  {"A\\B", Sz("", "plain \"quoted\" C:\\path\ttab \xc5\xbc")},
                  {"A\\B", Sz("Lines", "one\r\ntwo")},
                  {"A\\B", {"Float", kBinary, std::string("\0\0\0\0\0\0\x14\x40", 8)}},
                  {"A\\B", {"Blob", kBinary, std::string(40, '\xab')}},
                  {"A\\B", {"Odd", kDword, "abc"}},
                  {"A\\B", {"Empty", kBinary, ""}},
                  {"A\\B", {"name]with=\"marks\"\\", 11, "x"}}}}),
    [](const auto& info) { return std::string(info.param.fixture); });

struct DeleteCase {
  const char* name;
  std::string before;
  // Run on the parsed document; its result is compared with changed.
  std::function<bool(RegDocument&)> change;
  bool changed;  // what the change returns
  // The same text as before when the change is refused, so a refusal must leave no trace.
  std::string after;
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
  *os << c.name;
}

class RegDocumentDeleteTest : public testing::TestWithParam<DeleteCase> {};

// A deletion takes out its own lines and nothing else, byte for byte.
TEST_P(RegDocumentDeleteTest, TakesOutOnlyItsOwnLines) {
  const DeleteCase& c = GetParam();
  std::string error;
  std::optional<RegDocument> doc = RegDocument::Parse(c.before, "HKEY_CURRENT_USER", &error);
  ASSERT_TRUE(doc) << error;
  // The change has to run before the rendering below, which shows its effect.
  EXPECT_EQ(c.change(*doc), c.changed);
  EXPECT_EQ(doc->Render(), c.after);
}

// The returned function keeps the two pointers, not copies of the text, so pass string literals or
// other text that lasts until the test runs.
std::function<bool(RegDocument&)> DeleteValue(const char* path, const char* name) {
  return [=](RegDocument& doc) { return doc.DeleteValue(KeyPath(path), name); };
}
// Succeeds only for a key that has a header, no values and no keys below it; the cases below try
// each of these refusals.
std::function<bool(RegDocument&)> DeleteKey(const char* path) {
  return [=](RegDocument& doc) { return doc.DeleteEmptyKey(KeyPath(path)); };
}

// Ends right after the header of K, so lines a case appends belong to that key.
const std::string kKeyK = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RegDocumentDeleteTest,
    testing::Values(
        DeleteCase{"Value", kKeyK + "; note\n\"a\"=\"1\"\n  \"B\" = \"2\"\n\n",
                   DeleteValue("k", "b"), true, kKeyK + "; note\n\"a\"=\"1\"\n\n"},
        DeleteCase{"DefaultValue", kKeyK + "@=\"d\"\n\"a\"=\"1\"\n", DeleteValue("K", ""), true,
                   kKeyK + "\"a\"=\"1\"\n"},
        DeleteCase{"HexOverSeveralLines", kKeyK + "\"h\"=hex:01,\\\n  02\n\"a\"=\"1\"\n",
                   DeleteValue("K", "H"), true, kKeyK + "\"a\"=\"1\"\n"},
        DeleteCase{"ValueUnderEveryHeader",
                   kKeyK + "\"v\"=\"1\"\n[HKEY_CURRENT_USER\\k]\n\"V\"=\"2\"\n",
                   DeleteValue("K", "v"), true, kKeyK + "[HKEY_CURRENT_USER\\k]\n"},
        DeleteCase{"MissingValue", kKeyK + "\"a\"=\"1\"\n", DeleteValue("K", "b"), false,
                   kKeyK + "\"a\"=\"1\"\n"},
        DeleteCase{"ValueOfAMissingKey", kKeyK + "\"a\"=\"1\"\n", DeleteValue("L", "a"), false,
                   kKeyK + "\"a\"=\"1\"\n"},
        // The lines below a dropped header join the key before it.
        DeleteCase{"EmptyKey",
                   "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"1\"\n\n[HKEY_CURRENT_USER\\K]\n"
                   "; about K\n\n[HKEY_CURRENT_USER\\L]\n",
                   DeleteKey("k"), true,
                   "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"1\"\n\n; about K\n\n"
                   "[HKEY_CURRENT_USER\\L]\n"},
        DeleteCase{"FirstKey", kKeyK + "; about K\n", DeleteKey("K"), true,
                   "REGEDIT4\n\n; about K\n"},
        DeleteCase{"EveryHeaderOfTheKey", kKeyK + "[HKEY_CURRENT_USER\\k]\n", DeleteKey("K"), true,
                   "REGEDIT4\n\n"},
        DeleteCase{"KeyWithAValue", kKeyK + "\"a\"=\"1\"\n", DeleteKey("K"), false,
                   kKeyK + "\"a\"=\"1\"\n"},
        DeleteCase{"KeyWithAValueUnderItsSecondHeader", kKeyK + "[HKEY_CURRENT_USER\\k]\n@=\"\"\n",
                   DeleteKey("K"), false, kKeyK + "[HKEY_CURRENT_USER\\k]\n@=\"\"\n"},
        DeleteCase{"KeyWithAKeyBelow", kKeyK + "[HKEY_CURRENT_USER\\K\\Sub]\n", DeleteKey("K"),
                   false, kKeyK + "[HKEY_CURRENT_USER\\K\\Sub]\n"},
        DeleteCase{"KeyOnlyImplied", "REGEDIT4\n\n[HKEY_CURRENT_USER\\A\\B]\n", DeleteKey("A"),
                   false, "REGEDIT4\n\n[HKEY_CURRENT_USER\\A\\B]\n"},
        DeleteCase{"MissingKey", kKeyK, DeleteKey("L"), false, kKeyK},
        DeleteCase{"Root", "REGEDIT4\n\n[HKEY_CURRENT_USER]\n", DeleteKey(""), false,
                   "REGEDIT4\n\n[HKEY_CURRENT_USER]\n"},
        // Deleting a key never deletes its parent: one that only it implied
        // gets a header of its own in its place.
        DeleteCase{"ParentStays", "REGEDIT4\n\n[HKEY_CURRENT_USER\\A\\B\\C]\n; c\n",
                   DeleteKey("a\\b\\c"), true, "REGEDIT4\n\n[HKEY_CURRENT_USER\\A\\B]\n; c\n"},
        DeleteCase{"ParentImpliedByAnother",
                   "REGEDIT4\n\n[HKEY_CURRENT_USER\\A\\B]\n\n[HKEY_CURRENT_USER\\A\\C]\n",
                   DeleteKey("A\\B"), true, "REGEDIT4\n\n\n[HKEY_CURRENT_USER\\A\\C]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a run adds to a store and then takes away again leaves it byte for
// byte as it was: the undo of an update that made keys and values.
TEST_P(RegDocumentEditTest, AddedKeysAndValuesTakenAwayLeaveItAsItWas) {
  const EditCase& c = GetParam();
  std::string error;
  std::optional<RegDocument> doc =
      RegDocument::Parse(Data(std::string("registry/") + c.fixture + ".reg"), c.root, &error);
  ASSERT_TRUE(doc) << error;
  // Compared with the document's own rendering, so this test depends only on the changes made
  // here.
  const std::string before = doc->Render();
  const std::vector<std::string> made[] = {{"Made"}, {"Made", "Deeper"}};
  // A fixture that already had this key would make the deletions below take away something of its
  // own.
  ASSERT_FALSE(doc->HasKey(made[0]));
  // The deeper key is set first, so Made exists only by implication until the next line gives it a
  // value.
  doc->SetValue(made[1], Sz("v", "1"));
  doc->SetValue(made[0], Sz("", "d"));
  ASSERT_NE(doc->Render(), before);
  // Refused while the key still has its value.
  EXPECT_FALSE(doc->DeleteEmptyKey(made[1]));
  EXPECT_TRUE(doc->DeleteValue(made[1], "V"));
  EXPECT_TRUE(doc->DeleteValue(made[0], ""));
  EXPECT_FALSE(doc->DeleteEmptyKey(made[0])) << "a key below it is left";
  // The deeper key must go first; its parent stays until it is deleted by name.
  EXPECT_TRUE(doc->DeleteEmptyKey(made[1]));
  EXPECT_TRUE(doc->DeleteEmptyKey(made[0]));
  EXPECT_EQ(doc->Render(), before);
}

TEST(RegDocumentTest, KeysAreFoundWithoutRegardToCase) {
  std::string error;
  std::optional<RegDocument> doc =
      RegDocument::Parse("REGEDIT4\n\n[hkey_current_user\\A\\B\\C]\n", "HKEY_CURRENT_USER", &error);
  ASSERT_TRUE(doc) << error;
  EXPECT_TRUE(doc->HasKey({}));
  // No header names A alone, but the one for A\B\C implies it, and that counts as having the key.
  EXPECT_TRUE(doc->HasKey({"a"}));
  EXPECT_TRUE(doc->HasKey({"A", "b", "c"}));
  EXPECT_FALSE(doc->HasKey({"A", "B", "C", "D"}));
  // Paths start at the root, so B is not found merely because it lies under A.
  EXPECT_FALSE(doc->HasKey({"B"}));
  // False means the key was there already, even if only implied; true means it was made.
  EXPECT_FALSE(doc->CreateKey({"a", "B"}));
  EXPECT_TRUE(doc->CreateKey({"a", "B", "x"}));
}

// Everything the store is handed comes back as it went in.
TEST(RegDocumentTest, ValuesRoundTrip) {
  std::string everyByte;
  for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
  // Names must differ, since all the values go into one key and a later one would replace an
  // earlier one of the same name. They hold the characters the text format uses itself: quotes,
  // backslashes, brackets, equals signs and line ends. The high text leaves out byte 0, which
  // would put a zero inside it; szWithZeros tries that on its own. Data too short or unfinished
  // for its type must come back with its exact bytes, not padded or completed.
  const std::vector<RegDocument::Value> values = {
      Sz("", "default"),
      Sz("@", "an at sign is a name"),
      Sz("[x]=\"y\"\\z;", "a\\b\"c"),
      Sz("controls", "bell\a, esc\x1b, del\x7f, cr\r, lf\n"),
      Sz("high", everyByte.substr(1)),
      Sz("empty", ""),
      Sz("huge", std::string(100000, 'h')),
      {"binary", kBinary, everyByte},
      {"hugeBinary", kBinary, std::string(100000, '\x5a')},
      {"dword", kDword, std::string("\xff\xff\xff\xff", 4)},
      {"shortDword", kDword, "\x01"},
      {"szWithoutZero", kSz, "abc"},
      {"szWithZeros", kSz, std::string("a\0b\0", 4)},
      {"otherType", 0x7fffffff, "\x01\x02"},
  };
  RegDocument doc("HKEY_CLASSES_ROOT");
  // The key's name has a closing bracket, an equals sign and quotes in it, which must not end the
  // header early.
  for (const RegDocument::Value& v : values) doc.SetValue({"K]ey=", "\"x\""}, v);
  std::string error;
  std::optional<RegDocument> again = RegDocument::Parse(doc.Render(), "HKEY_CLASSES_ROOT", &error);
  // Only the start of the text is shown, as the huge values would swamp the message.
  ASSERT_TRUE(again) << error << "\n" << doc.Render().substr(0, 2000);
  for (const RegDocument::Value& v : values) {
    std::optional<RegDocument::Value> got = again->GetValue({"k]EY=", "\"X\""}, v.name);
    ASSERT_TRUE(got) << v.name;
    EXPECT_EQ(got->type, v.type) << v.name;
    // The strings compare by length and content, so zeros inside the data and at its end count
    // too.
    EXPECT_EQ(got->data, v.data) << v.name;
  }
}

struct BadCase {
  const char* name;
  // The whole file as Parse gets it, not just the line that is wrong.
  std::string text;
};

class RegDocumentRefusesTest : public testing::TestWithParam<BadCase> {};

// A file edited into something else is never taken for a store: writing it
// back would lose what the edit meant.
TEST_P(RegDocumentRefusesTest, Parse) {
  std::string error;
  EXPECT_FALSE(RegDocument::Parse(GetParam().text, "HKEY_CURRENT_USER", &error));
  EXPECT_FALSE(error.empty());
}

// A valid beginning with a key open, so that a case which appends one bad line can only be refused
// for that line.
const std::string kHead = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n";

// Gives the same bytes on every run: 0, 138, 25 and so on. As 251 is prime and does not divide
// 7919, all values from 0 to 250 appear before the sequence repeats.
std::string Garbage() {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += static_cast<char>((i * 7919) % 251);
  return text;
}

// Many cases are one step from valid text: HKEY_CURRENT_USERS merely begins with the root's name,
// 123456789 has one digit more than a dword's eight, and the backslash in C:\Temp is not doubled.
// RegeditLater has the right first line, but below a blank one. KeyDeletion and ValueDeletion are
// instructions to a registry import, not contents of a store.
INSTANTIATE_TEST_SUITE_P(
    Nonsense, RegDocumentRefusesTest,
    testing::Values(BadCase{"Binary", Garbage()}, BadCase{"RegeditLater", "\r\n" + kHead},
                    BadCase{"Version5", "Windows Registry Editor Version 5.00\r\n"},
                    BadCase{"Utf16", std::string("\xff\xfeR\0E\0", 6)},
                    BadCase{"OtherRoot", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"},
                    BadCase{"RootPrefix", "REGEDIT4\r\n[HKEY_CURRENT_USERS\\K]\r\n"},
                    BadCase{"KeyDeletion", "REGEDIT4\r\n[-HKEY_CURRENT_USER\\K]\r\n"},
                    BadCase{"EmptyKeyName", "REGEDIT4\r\n[HKEY_CURRENT_USER\\a\\\\b]\r\n"},
                    BadCase{"TrailingBackslash", "REGEDIT4\r\n[HKEY_CURRENT_USER\\a\\]\r\n"},
                    BadCase{"LongKeyName",
                            "REGEDIT4\r\n[HKEY_CURRENT_USER\\" + std::string(256, 'k') + "]\r\n"},
                    BadCase{"UnclosedHeader", "REGEDIT4\r\n[HKEY_CURRENT_USER\\K\r\n"},
                    BadCase{"ValueBeforeKey", "REGEDIT4\r\n\"a\"=\"b\"\r\n"},
                    BadCase{"ValueDeletion", kHead + "\"a\"=-\r\n"},
                    BadCase{"StrayQuote", kHead + "\"a=\"b\"\r\n"},
                    BadCase{"NoEquals", kHead + "\"a\" \"b\"\r\n"},
                    BadCase{"UnclosedText", kHead + "\"a\"=\"b\r\n"},
                    BadCase{"UnknownEscape", kHead + "\"a\"=\"C:\\Temp\"\r\n"},
                    BadCase{"TextThenMore", kHead + "\"a\"=\"b\" c\r\n"},
                    BadCase{"LongDword", kHead + "\"a\"=dword:123456789\r\n"},
                    BadCase{"DecimalDword", kHead + "\"a\"=dword:12g\r\n"},
                    BadCase{"EmptyDword", kHead + "\"a\"=dword:\r\n"},
                    BadCase{"OddHex", kHead + "\"a\"=hex:0,01\r\n"},
                    BadCase{"HexTrailingComma", kHead + "\"a\"=hex:01,\r\n"},
                    BadCase{"HexPastTheEnd", kHead + "\"a\"=hex:01,\\\r\n"},
                    BadCase{"HexType", kHead + "\"a\"=hex(q):01\r\n"},
                    BadCase{"UnknownKind", kHead + "\"a\"=qword:01\r\n"},
                    BadCase{"Junk", kHead + "junk\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
