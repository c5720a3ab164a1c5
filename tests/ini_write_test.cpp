/*
 * Writes entries through TIniFile::WriteString and checks the bytes, names and attributes left on
 * disk. The WriteCase table starts from stored fixtures and compares with stored results, while
 * the other tests build their files in a TempDir. Listing shows whether a write left anything
 * beside its target, and ExpectWriteFails handles writes that must throw. Two tests alternate
 * reads and writes to catch stale parsed copies, and the last one compares the readable entries of
 * damaged and huge files before and after a write.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "Errors.h"
#include "IniFile.h"
#include "platform/common/ini-engine.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(UPD_TEST_DATA) + "/ini-write/";

struct WriteCase {
  const char* name;
  const char* fixture;  // empty: the file does not exist yet
  const char* section;
  const char* key;
  const char* value;
  const char* expected;
};

// gtest finds this by the argument's type; without it a failure would print the row as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class IniWriteTest : public testing::TestWithParam<WriteCase> {};

// The file afterwards is compared byte for byte with the expected one, and
// the value must read back by the names it was written with.
TEST_P(IniWriteTest, FileAfterTheWrite) {
  const WriteCase& c = GetParam();
  TempDir dir;
  const std::string path = dir / "target.ini";
  if (*c.fixture) fs::copy_file(kData + c.fixture, path);

  TIniFile ini(path);
  ini.WriteString(c.section, c.key, c.value);

  const std::string expected = ReadFile(kData + c.expected);
  // No row expects an empty file, so empty text here stops the test before it could match an
  // equally empty target.
  ASSERT_FALSE(expected.empty()) << c.expected;
  EXPECT_EQ(ReadFile(path), expected) << c.name;
  EXPECT_EQ(ini.ReadString(c.section, c.key, "<missing>"), c.value) << c.name;
}

// Values here have no blanks at their ends, because the test compares what it reads back with the
// value exactly as given. No name generator is passed, so the tests are numbered by position.
INSTANTIATE_TEST_SUITE_P(
    Writes, IniWriteTest,
    testing::Values(
        WriteCase{"replace", "app.ini", "Main", "Version", "2.0", "replace.expected.ini"},
        WriteCase{"replaceKeepsTheTextBeforeTheValue", "app.ini", "Main", "Name", "New Shop",
                  "replace-spaced.expected.ini"},
        WriteCase{"newKeyAfterTheLastKey", "app.ini", "Main", "Build", "7", "new-key.expected.ini"},
        // As the profile functions do: the blanks before a name go, those after it stay.
        WriteCase{"newKeyNamedWithBlanksAround", "app.ini", " Main ", "  Build\t", "7",
                  "new-key-blanks.expected.ini"},
        WriteCase{"newKeyInTheLastSection", "app.ini", "Colours", "Border", "grey",
                  "new-key-last-section.expected.ini"},
        WriteCase{"newSectionAtTheEnd", "app.ini", "Paths", "Data", "/var/shop",
                  "new-section.expected.ini"},
        WriteCase{"namesInAnotherCase", "app.ini", "MAIN", "version", "3.0",
                  "other-case.expected.ini"},
        WriteCase{"emptyValue", "app.ini", "Main", "Version", "", "empty-value.expected.ini"},
        WriteCase{"emptyKey", "app.ini", "Main", "", "x", "empty-key.expected.ini"},
        WriteCase{"emptySection", "app.ini", "", "k", "v", "empty-section.expected.ini"},
        WriteCase{"crlfReplace", "crlf.ini", "Main", "Version", "2.0", "crlf-replace.expected.ini"},
        WriteCase{"crlfNewKey", "crlf.ini", "Main", "Build", "7", "crlf-new-key.expected.ini"},
        WriteCase{"crlfNewSection", "crlf.ini", "Paths", "Data", "/var/shop",
                  "crlf-new-section.expected.ini"},
        WriteCase{"crOnlyNewKey", "cr-only.ini", "Main", "Build", "7",
                  "cr-only-new-key.expected.ini"},
        WriteCase{"crOnlyNewSection", "cr-only.ini", "Paths", "Data", "/var/shop",
                  "cr-only-new-section.expected.ini"},
        WriteCase{"unterminatedLastLineNewKey", "unterminated.ini", "Main", "Build", "7",
                  "unterminated-new-key.expected.ini"},
        WriteCase{"unterminatedLastLineNewSection", "unterminated.ini", "Paths", "Data",
                  "/var/shop", "unterminated-new-section.expected.ini"},
        WriteCase{"sectionWithoutKeys", "header-only.ini", "Empty", "k", "v",
                  "header-only.expected.ini"},
        WriteCase{"firstOfTwoEqualSections", "duplicate.ini", "MAIN", "Later", "y",
                  "duplicate.expected.ini"},
        WriteCase{"lineWithoutEquals", "no-equals.ini", "Main", "flag", "on",
                  "no-equals.expected.ini"},
        WriteCase{"missingFileIsCreated", "", "Main", "Version", "2.0",
                  "missing-file.expected.ini"}));

// Sorted because a directory iterator promises no order. Links to folders are listed but not
// entered, so link.ini adds one path and not the contents of its target.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Passes only if the exception names the path in the very spelling given. ADD_FAILURE records
// without leaving, so a caller's loop goes on to its next case; an exception of another type is
// not caught here.
void ExpectWriteFails(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& value) {
  try {
    TIniFile(path).WriteString(section, key, value);
    ADD_FAILURE() << "no failure for " << path << " [" << section << "] " << key;
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
}

TEST(IniWriteFailure, WhereNoFileCanBeWrittenNothingIsCreated) {
  TempDir dir;
  fs::create_directories(dir / "place.ini");
  WriteFile(dir / "place.ini/inside", "kept");
  WriteFile(dir / "plain", "kept");
  fs::create_directory_symlink(dir / "place.ini", dir / "link.ini");
  // Opening a FIFO normally waits for its other end, so a write that opened this one would hang
  // the test instead of failing it.
  ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0644), 0);
  const std::vector<std::string> before = Listing(dir.path());

  for (const std::string& path : {dir / "no/such/dir.ini", dir / "place.ini", dir / "plain/x.ini",
                                  dir / "link.ini", dir / "fifo.ini"})
    ExpectWriteFails(path, "Main", "Version", "2.0");

  EXPECT_EQ(Listing(dir.path()), before);
  EXPECT_EQ(ReadFile(dir / "plain"), "kept");
  EXPECT_EQ(ReadFile(dir / "place.ini/inside"), "kept");
}

// Texts that would break the file's lines, or could not be found again by
// their names, are refused; the file stays as it was.
TEST(IniWriteFailure, TextsThatCannotBeOneEntryAreRefused) {
  struct Refused {
    const char* section;
    const char* key;
    const char* value;
  };
  // The first value would add a section of its own after its line break. A closing bracket would
  // end the section's header early and an equals sign the key. A key that starts with an opening
  // bracket, or with a semicolon once its blank is trimmed, would read as a header or a comment.
  const Refused cases[] = {
      {"Main", "Version", "2.0\n[Evil]\nk=v"},
      {"Main", "Version", "2.0\r"},
      {"Main", "Ver\nsion", "2.0"},
      {"Ma\r\nin", "Version", "2.0"},
      {"Main]x", "Version", "2.0"},
      {"Main", "Version=x", "2.0"},
      {"Main", "[Main", "2.0"},
      {"Main", " ;Version", "2.0"},
  };
  TempDir dir;
  const std::string path = dir / "app.ini";
  fs::copy_file(kData + "app.ini", path);
  const std::string original = ReadFile(path);
  for (const Refused& c : cases) ExpectWriteFails(path, c.section, c.key, c.value);
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{path});
}

TEST(IniWrite, TargetPathIsResolvedWithoutRegardToCase) {
  TempDir dir;
  WriteFile(dir / "Sub/Shop.ini", "[Main]\nVersion=1.0\n");
  std::string upper = dir.path() + "SUB/";
  TIniFile(upper + "SHOP.INI").WriteString("Main", "Version", "2.0");
  // No entry matches New.ini in another case, so the file is created with the spelling given, but
  // inside the existing Sub.
  TIniFile(upper + "New.ini").WriteString("Main", "Version", "3.0");
  EXPECT_EQ(ReadFile(dir / "Sub/Shop.ini"), "[Main]\nVersion=2.0\n");
  EXPECT_EQ(ReadFile(dir / "Sub/New.ini"), "[Main]\nVersion=3.0\n");
  EXPECT_EQ(Listing(dir.path()),
            (std::vector<std::string>{dir / "Sub", dir / "Sub/New.ini", dir / "Sub/Shop.ini"}));
}

TEST(IniWrite, ReplacedFileKeepsModeOwnerAndLink) {
  TempDir dir;
  const std::string real = dir / "real.ini";
  WriteFile(real, "[Main]\nVersion=1.0\n");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  const bool chowned = chown(real.c_str(), 4321, 4321) == 0;  // only as root
  fs::create_symlink(real, dir / "link.ini");

  TIniFile(dir / "link.ini").WriteString("Main", "Version", "2.0");

  // A rename onto the link's own name would leave a regular file there and the old text in
  // real.ini.
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(ReadFile(real), "[Main]\nVersion=2.0\n");
  struct stat st;
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (chowned) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
  }
}

// A replaced file can come back with the inode of a copy read before (freed
// inodes are handed out again at once) and, where timestamps are coarse,
// with its size and time too. Every reading must still see the last write.
TEST(IniWrite, ReadingsSeeEveryWriteEvenWhenTheFileLooksTheSame) {
  TempDir dir;
  const std::string path = dir / "app.ini";
  const TIniFile ini(path);
  for (int round = 0; round < 20; ++round) {
    ini.WriteString("Main", "Version", "1");
    ASSERT_EQ(ini.ReadString("Main", "Version", ""), "1");
    struct stat read;
    ASSERT_EQ(stat(path.c_str(), &read), 0);
    // Two writes are needed: writing 2 replaces the file that was just read and frees its inode,
    // so that writing 3 can be given the same inode. Each value is one character long, which keeps
    // the size equal too.
    ini.WriteString("Main", "Version", "2");
    ini.WriteString("Main", "Version", "3");
    // Puts back the modification time seen at the read and leaves the access time alone, which
    // completes the likeness.
    const timespec times[2] = {{0, UTIME_OMIT}, read.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_EQ(ini.ReadString("Main", "Version", ""), "3") << "round " << round;
  }
}

// The same for a file read under another name than the one written: a link
// to it, or its name in other letter case. A write keeps the parsed copies
// of other files (the script's), never one of the file it replaced.
TEST(IniWrite, ReadingsUnderAnotherNameSeeEveryWrite) {
  for (const char* alias : {"link.ini", "APP.INI"}) {
    SCOPED_TRACE(alias);
    TempDir dir;
    const std::string path = dir / "app.ini";
    WriteFile(path, "[Main]\nVersion=0\n");
    // Nothing is created for APP.INI: the reader must find app.ini by ignoring case.
    if (alias == std::string("link.ini")) fs::create_symlink(path, dir / alias);
    // Two objects hold two paths to one file, so a parsed copy reached through the reader's path
    // must go stale when the writer writes.
    const TIniFile writer(path), reader(dir / alias);
    for (int round = 0; round < 10; ++round) {
      writer.WriteString("Main", "Version", "1");
      ASSERT_EQ(reader.ReadString("Main", "Version", ""), "1");
      struct stat read;
      ASSERT_EQ(stat(path.c_str(), &read), 0);
      writer.WriteString("Main", "Version", "2");
      writer.WriteString("Main", "Version", "3");
      const timespec times[2] = {{0, UTIME_OMIT}, read.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      ASSERT_EQ(reader.ReadString("Main", "Version", ""), "3") << "round " << round;
    }
  }
}

// A write puts its text in a file beside the user's and renames that over
// it. Nothing of that may show: not in the file, its mode and owner, another
// name of it, or the folder, at any moment between writes.
TEST(IniWrite, RepeatedWritesLeaveTheFileAsWrittenAndNothingBeside) {
  TempDir dir;
  const std::string path = dir / "app.ini";
  // The long Name makes the file over 5000 bytes, so the later write of a short one would leave a
  // tail if it merely overlaid the old text.
  WriteFile(path, "[Main]\nVersion=1.0\nName=" + std::string(5000, 'n') + "\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const bool chowned = chown(path.c_str(), 4321, 4321) == 0;  // only as root
  const TIniFile ini(path);
  for (int i = 0; i < 5; ++i) {
    ini.WriteString("Main", "Version", std::to_string(i));
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{path}) << "after write " << i;
  }
  ini.WriteString("Main", "Name", "short");
  EXPECT_EQ(ReadFile(path), "[Main]\nVersion=4\nName=short\n");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{path});
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (chowned) {
    EXPECT_EQ(st.st_uid, 4321u);
  }
}

TEST(IniWrite, AFileWithAnotherNameIsNeverWrittenOver) {
  TempDir dir;
  const std::string path = dir / "app.ini", other = dir / "other-name.ini";
  WriteFile(path, "[Main]\nVersion=1.0\n");
  // Both names share one inode until the first write, which must give app.ini a file of its own;
  // writing in place would change other-name.ini too.
  fs::create_hard_link(path, other);
  const TIniFile ini(path);
  for (int i = 0; i < 3; ++i) ini.WriteString("Main", "Version", std::to_string(i));
  EXPECT_EQ(ReadFile(path), "[Main]\nVersion=2\n");
  EXPECT_EQ(ReadFile(other), "[Main]\nVersion=1.0\n");
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{path, other}));
}

TEST(IniWrite, TextsEndAtTheirFirstZeroByte) {
  TempDir dir;
  TIniFile ini(dir / "app.ini");
  // The lengths are given because a string built from a bare literal would already stop at the
  // zero byte.
  ini.WriteString(std::string("Main\0x", 6), std::string("Key\0y", 5), std::string("ab\0cd", 5));
  EXPECT_EQ(ReadFile(dir / "app.ini"), "[Main]\nKey=ab\n");
}

using Entries = std::map<std::pair<std::string, std::string>, std::string>;

// Every entry that a reading can reach: the first section of each name and
// the first key of each name in it.
Entries ReadableEntries(const std::string& path) {
  const platform::IniDocument doc = platform::IniDocument::Parse(ReadFile(path));
  const TIniFile ini(path);
  Entries entries;
  for (const auto& section : doc.sections()) {
    // FindSection gives the first section of a name, so a different address means a later
    // duplicate, whose entries no reading reaches.
    if (doc.FindSection(section.name) != &section) continue;
    for (const auto& entry : section.entries)
      if (platform::IniDocument::FindEntry(section, entry.key) == &entry)
        entries[{platform::AnsiUpperCase(section.name), entry.upperKey}] =
            ini.ReadString(section.name, entry.key, "");
  }
  return entries;
}

TEST(IniWriteBadInput, NothingReadableIsLost) {
  std::string binary;
  // 7919 is odd, so each run of 256 steps yields each byte value once, zero and line breaks
  // included. The largest product, 199999 * 7919, is about 1.58 billion and fits a 32-bit int.
  for (int i = 0; i < 200000; ++i) binary += static_cast<char>((i * 7919) % 256);
  std::string everyByte;  // all but the line breaks and the zero
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') everyByte += static_cast<char>(b);
  const std::string files[] = {
      ReadFile(kData + "app.ini"),
      binary,
      binary + "\n[Main]\nVersion=1.0",
      "[Main]\nVersion=" + std::string(1 << 20, 'v') + "\n[Other]\nk=v\n",
      "[[[[]]]]\n]\n[\n=\n==\n[Main]\n=x\n",
      "[Main]\rVersion=1.0\r\r\nk=a\rb\n\r",
  };
  struct Entry {
    std::string section, key, value;
  };
  // The section taken from everyByte stops before the closing bracket, and the key is the 20 bytes
  // from backslash to the letter o, which hold no equals sign, so both are names a write accepts.
  const Entry writes[] = {
      {"Main", "Version", std::string(1 << 20, 'x')},
      {"Main", "Bytes", everyByte},
      {everyByte.substr(0, everyByte.find(']')), "k", "v"},
      {"Other", everyByte.substr(everyByte.find('[') + 1, 20), everyByte},
  };
  int n = 0;
  for (const std::string& file : files) {
    for (const Entry& w : writes) {
      // n counts file and write pairs: with 4 writes, n = 9 is file 2 and write 1. The message is
      // built at once, so n may grow right after.
      SCOPED_TRACE("file " + std::to_string(n / std::size(writes)) + ", write " +
                   std::to_string(n % std::size(writes)));
      ++n;
      TempDir dir;
      const std::string path = dir / "app.ini";
      WriteFile(path, file);
      Entries expected = ReadableEntries(path);
      const TIniFile ini(path);
      ini.WriteString(w.section, w.key, w.value);
      // A reading returns the trimmed text as ProfileValue leaves it, not the raw bytes passed in.
      const std::string stored = platform::ProfileValue(platform::TrimBlanks(w.value));
      EXPECT_EQ(ini.ReadString(w.section, w.key, "<missing>"), stored);
      // The names are trimmed and upper-cased to match the map's keys, so an entry already there
      // is overwritten instead of being listed twice.
      expected[{platform::AnsiUpperCase(platform::TrimBlanks(w.section)),
                platform::AnsiUpperCase(platform::TrimBlanks(w.key))}] = stored;
      EXPECT_EQ(ReadableEntries(path), expected);
      // Covers bytes the map cannot show, such as lines that are no entry. The new Version text
      // has 1 << 20 characters, as many as the longest one it replaces, so a smaller file would
      // mean lost bytes.
      EXPECT_GE(ReadFile(path).size(), file.size());
    }
  }
}

}  // namespace
