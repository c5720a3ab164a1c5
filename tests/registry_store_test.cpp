/*
 * Tests the registry kept in REGEDIT4 text files, from choosing a root key's file to reading,
 * changing and deleting keys and values in it. RegistryLocationTest checks the path chosen for
 * different environments. RegistryStoreTest gives each test a store in its own temporary
 * directory, works on it through RegistryKey and the free functions, and then looks at the raw
 * bytes or the parsed document. A recurring rule is that a refused operation returns false, gives
 * a reason and leaves the file as it was. Two tests fork child processes, one for concurrent
 * writers and one for a full disk.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/caches.h"
#include "platform/posix/reg-store.h"
#include "platform/registry.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"

namespace {

using platform::RegistryKey;
using platform::RegistryType;

constexpr uint32_t kHkcr = 0x80000000u, kHkcu = 0x80000001u, kHklm = 0x80000002u;

struct LocationCase {
  const char* name;
  // nullopt stands for a variable that is not set, an empty string for one that is set to nothing;
  // the table has cases for both.
  std::optional<std::string> registryDir, xdgDataHome, home;
  uint32_t root;
  const char* expected;  // empty: no place
};

class RegistryLocationTest : public testing::TestWithParam<LocationCase> {};

TEST_P(RegistryLocationTest, FilePath) {
  const LocationCase& c = GetParam();
  // All three variables are fixed for each case, so the environment of the machine running the
  // tests cannot influence the path.
  EnvGuard dir("UPD_REGISTRY_DIR", c.registryDir), xdg("XDG_DATA_HOME", c.xdgDataHome),
      home("HOME", c.home);
  std::string error;
  EXPECT_EQ(platform::RegistryFilePath(c.root, &error), c.expected);
  // An error text must be there exactly when no path is expected, so a success that leaves a
  // message behind fails as well.
  EXPECT_EQ(error.empty(), *c.expected != '\0') << error;
}

// UPD_REGISTRY_DIR wins for every root key tested. Without it, HKEY_CURRENT_USER goes below
// XDG_DATA_HOME if that is an absolute path, else below .local/share in HOME, while the
// machine-wide roots go to /var/lib whatever the user's variables say. An unknown root number has
// no path even when the directory is given.
INSTANTIATE_TEST_SUITE_P(
    Environments, RegistryLocationTest,
    testing::Values(LocationCase{"VariableHoldsEveryRoot", "/x/reg", "/data", "/home/u", kHklm,
                                 "/x/reg/HKEY_LOCAL_MACHINE.reg"},
                    LocationCase{"VariableWithSlash", "/x/reg/", "/data", "/home/u", kHkcu,
                                 "/x/reg/HKEY_CURRENT_USER.reg"},
                    LocationCase{"EmptyVariableCountsAsUnset", "", "/data", "/home/u", kHkcu,
                                 "/data/upd/registry/HKEY_CURRENT_USER.reg"},
                    LocationCase{"UserDataHome", std::nullopt, "/data", "/home/u", kHkcu,
                                 "/data/upd/registry/HKEY_CURRENT_USER.reg"},
                    LocationCase{"RelativeDataHomeIsIgnored", std::nullopt, "rel", "/home/u", kHkcu,
                                 "/home/u/.local/share/upd/registry/HKEY_CURRENT_USER.reg"},
                    LocationCase{"HomeFallback", std::nullopt, std::nullopt, "/home/u", kHkcu,
                                 "/home/u/.local/share/upd/registry/HKEY_CURRENT_USER.reg"},
                    LocationCase{"MachineWide", std::nullopt, "/data", "/home/u", kHklm,
                                 "/var/lib/upd/registry/HKEY_LOCAL_MACHINE.reg"},
                    LocationCase{"ClassesRoot", std::nullopt, "/data", "/home/u", kHkcr,
                                 "/var/lib/upd/registry/HKEY_CLASSES_ROOT.reg"},
                    LocationCase{"UsersAndConfig", std::nullopt, std::nullopt, "/home/u",
                                 0x80000005u, "/var/lib/upd/registry/HKEY_CURRENT_CONFIG.reg"},
                    LocationCase{"NoSuchRoot", "/x/reg", "/data", "/home/u", 0x80000004u, ""},
                    LocationCase{"SmallNumber", "/x/reg", "/data", "/home/u", 1u, ""}),
    [](const auto& info) { return std::string(info.param.name); });

class RegistryStoreTest : public testing::Test {
 protected:
  std::string File(const char* root = "HKEY_CURRENT_USER") const {
    return dir / (std::string("reg/") + root + ".reg");
  }
  // A file that cannot be read is reported here with the reason, and the caller then gets an empty
  // optional.
  std::optional<platform::RegDocument> Read(uint32_t root = kHkcu) const {
    std::string error;
    std::optional<platform::RegDocument> doc = platform::ReadRegistryFile(root, &error);
    EXPECT_TRUE(doc) << error;
    return doc;
  }

  // Must stay ahead of registryDir: members are initialized in the order of their declaration, and
  // the guard's initializer reads dir.
  TempDir dir;
  EnvGuard registryDir{"UPD_REGISTRY_DIR", dir / "reg"};
};

TEST_F(RegistryStoreTest, OpenWithCreationMakesTheStoreAndTheKeys) {
  RegistryKey key;
  std::string error;
  // The trailing backslash adds no key: the file below has blocks for Software and Shop only. They
  // are there before any value is set, so opening with creation writes by itself.
  ASSERT_TRUE(key.Open(kHklm, "Software\\Shop\\", true, &error)) << error;
  EXPECT_EQ(ReadFile(File("HKEY_LOCAL_MACHINE")),
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Shop]\r\n");
  // The length is given because the data holds NUL bytes; without it the string would end after
  // the first byte. The four bytes are the number 1 in little-endian order.
  ASSERT_TRUE(key.SetValue("v", RegistryType::kDword, std::string("\1\0\0\0", 4), &error)) << error;
  EXPECT_TRUE(Read(kHklm)->GetValue({"SOFTWARE", "shop"}, "V"));
}

// Writes reuse what they parsed last only while the file still holds what
// they left in it: an edit by hand between two writes survives the second.
TEST_F(RegistryStoreTest, EditBetweenTwoWritesIsKept) {
  // Has to live until the end of the test, or the writes below would not go through the cache that
  // the test is about.
  const platform::RunCaches caches;  // which keep what a write parsed
  RegistryKey key;
  std::string error;
  ASSERT_TRUE(key.Open(kHkcu, "Shop", true, &error)) << error;
  ASSERT_TRUE(key.SetValue("a", RegistryType::kString, std::string("1\0", 2), &error)) << error;
  // The line is appended at the end of the file, where the Shop block is the last one, so byhand
  // becomes a value of Shop.
  std::string edited = ReadFile(File()) + "\"byhand\"=\"x\"\r\n";
  WriteFile(File(), edited);
  ASSERT_TRUE(key.SetValue("b", RegistryType::kString, std::string("2\0", 2), &error)) << error;
  const std::optional<platform::RegDocument> doc = Read();
  EXPECT_TRUE(doc->GetValue({"Shop"}, "a"));
  EXPECT_TRUE(doc->GetValue({"Shop"}, "byhand"));
  EXPECT_TRUE(doc->GetValue({"Shop"}, "b"));
  // A file replaced by one that cannot be parsed is still refused.
  WriteFile(File(), "not a store");
  // A write that trusted its earlier parse would replace the foreign text with the old keys; the
  // refusal shows that the file's present content counts.
  EXPECT_FALSE(key.SetValue("c", RegistryType::kString, std::string("3\0", 2), &error));
  EXPECT_EQ(ReadFile(File()), "not a store");
}

TEST_F(RegistryStoreTest, OpeningWithoutCreationNeedsTheKey) {
  RegistryKey key;
  std::string error;
  // Opening without creation must fail without leaving so much as an empty file.
  EXPECT_FALSE(key.Open(kHkcu, "Missing", false, &error));
  EXPECT_FALSE(key.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(File()));
  ASSERT_TRUE(key.Open(kHkcu, "A\\B", true, &error)) << error;
  // Creating A\B made A as well, and it is found in the other case. The empty path below stands
  // for the root key itself.
  EXPECT_TRUE(key.Open(kHkcu, "a", false, &error)) << error;
  EXPECT_TRUE(key.Open(kHkcu, "", false, &error)) << error;
}

TEST_F(RegistryStoreTest, RefusedOpenKeepsTheKeyThatWasOpen) {
  RegistryKey key;
  std::string error;
  ASSERT_TRUE(key.Open(kHkcu, "Good", true, &error)) << error;
  // A leading backslash, a lone backslash, a control character and a line break each make the path
  // invalid, even with creation allowed.
  for (const char* bad : {"\\a", "\\", "ctl\x01", "x\\y\nz"}) {
    EXPECT_FALSE(key.Open(kHkcu, bad, true, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  // An unknown root key is refused although the path is good, and root 0 is refused even with the
  // empty path.
  EXPECT_FALSE(key.Open(0x80000009u, "Good", true, &error));
  EXPECT_FALSE(key.Open(0, "", false, &error));
  // The handle still refers to Good after all the refusals, so the value has to land there.
  ASSERT_TRUE(key.SetValue("still", RegistryType::kString, std::string("x\0", 2), &error)) << error;
  EXPECT_TRUE(Read()->GetValue({"Good"}, "still"));
  // A doubled backslash would be the trace of a key with an empty name, left by one of the refused
  // paths.
  EXPECT_EQ(Read()->Render().find("\\\\"), std::string::npos);
}

// Key paths are read as the registry reads them (Wine's RegCreateKeyExA
// shows it): empty names between backslashes are skipped, wherever they stand
// after the first name.
TEST_F(RegistryStoreTest, EmptyNamesInAKeyPathAreSkipped) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Software\\QA\\\\x", {"Software", "QA", "x"}},
      {"Software\\QA\\\\\\y", {"Software", "QA", "y"}},
      {"Software\\\\\\\\QA2", {"Software", "QA2"}},
      {"Software\\trail\\\\", {"Software", "trail"}},
      {"Software\\trail2\\", {"Software", "trail2"}},
  };
  // The paths share one store and each gets a fresh RegistryKey, so the check after the loop
  // covers what all of them left.
  for (const auto& [path, parts] : cases) {
    RegistryKey key;
    std::string error;
    ASSERT_TRUE(key.Open(kHkcu, path, true, &error)) << path << ": " << error;
    // One NUL byte is the stored form of an empty text. It also puts no backslash into the file,
    // so the search below can only hit key names.
    ASSERT_TRUE(key.SetValue("v", RegistryType::kString, std::string("\0", 1), &error)) << error;
    EXPECT_TRUE(Read()->GetValue(parts, "v")) << path;
  }
  EXPECT_EQ(Read()->Render().find("\\\\"), std::string::npos) << "an empty key name was stored";
}

TEST_F(RegistryStoreTest, NamesItCannotHoldAreRefused) {
  RegistryKey key;
  std::string error;
  // This key was never opened; the last check repeats the attempt on one that was closed again.
  EXPECT_FALSE(key.SetValue("x", RegistryType::kString, std::string("\0", 1), &error));
  ASSERT_TRUE(key.Open(kHkcu, "K", true, &error)) << error;
  const std::string before = ReadFile(File());
  EXPECT_FALSE(key.SetValue("line\nbreak", RegistryType::kString, std::string("\0", 1), &error));
  EXPECT_FALSE(key.SetValue("cr\r", RegistryType::kString, std::string("\0", 1), &error));
  // One character more than the 16383 that the Windows registry allows for a value name.
  EXPECT_FALSE(key.SetValue(std::string(16384, 'n'), RegistryType::kString, "", &error));
  EXPECT_EQ(ReadFile(File()), before);
  key.Close();
  EXPECT_FALSE(key.SetValue("x", RegistryType::kString, std::string("\0", 1), &error));
}

// What a store file holds that the format does not allow is never lost to a
// write: the write fails and the file stays byte for byte.
TEST_F(RegistryStoreTest, UnreadableFileIsNeverWritten) {
  // The backslash before dir is not a valid escape. It stands on the fourth line, counting the
  // blank second one, and the error must name that line.
  const std::string nonsense = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"C:\\dir\"\r\n";
  WriteFile(File(), nonsense);
  RegistryKey key;
  std::string error;
  EXPECT_FALSE(key.Open(kHkcu, "New", true, &error));
  EXPECT_NE(error.find("line 4"), std::string::npos) << error;
  // Opening the root key itself succeeds although the file cannot be parsed, since there is
  // nothing to create. The refusal then has to come from SetValue.
  ASSERT_TRUE(key.Open(kHkcu, "", true, &error)) << error;
  EXPECT_FALSE(key.SetValue("b", RegistryType::kString, std::string("\0", 1), &error));
  EXPECT_EQ(ReadFile(File()), nonsense);
  // A single entry means that the failed writes left no temporary file beside the store.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "reg"), {}), 1);
}

TEST_F(RegistryStoreTest, DirectoryInTheFilesPlace) {
  // Makes a directory with the very name of the store file, parents included.
  std::filesystem::create_directories(File());
  RegistryKey key;
  std::string error;
  EXPECT_FALSE(key.Open(kHkcu, "K", true, &error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  ASSERT_TRUE(key.Open(kHkcu, "", true, &error));
  EXPECT_FALSE(key.SetValue("v", RegistryType::kString, std::string("\0", 1), &error));
  EXPECT_TRUE(std::filesystem::is_empty(File()));
}

TEST_F(RegistryStoreTest, FileInTheDirectorysPlace) {
  // With a plain file named reg, the store's directory cannot be made, and that file must not be
  // replaced.
  WriteFile(dir / "reg", "not a directory");
  RegistryKey key;
  std::string error;
  EXPECT_FALSE(key.Open(kHkcu, "K", true, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFile(dir / "reg"), "not a directory");
}

TEST_F(RegistryStoreTest, ValuesReadAndDeleted) {
  RegistryKey key;
  std::string error;
  std::optional<platform::RegistryValue> value;
  ASSERT_TRUE(key.Open(kHkcu, "Shop", true, &error)) << error;
  // A missing value is an answer, not a failure: the call returns true and leaves the optional
  // empty. False is kept for a closed key or an unreadable store, as the end of this test shows.
  EXPECT_TRUE(key.GetValue("Version", &value, &error)) << error;
  EXPECT_FALSE(value);
  ASSERT_TRUE(key.SetValue("Version", RegistryType::kString, std::string("2.0\0", 4), &error));
  ASSERT_TRUE(key.GetValue("VERSION", &value, &error)) << error;
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, RegistryType::kString);
  // The data comes back with its terminating NUL, four bytes for the three characters of 2.0.
  EXPECT_EQ(value->data, std::string("2.0\0", 4));

  ASSERT_TRUE(key.DeleteValue("version", &error)) << error;
  ASSERT_TRUE(key.GetValue("Version", &value, &error)) << error;
  EXPECT_FALSE(value);
  const std::string after = ReadFile(File());
  EXPECT_TRUE(key.DeleteValue("Version", &error)) << "a missing value counts as deleted: " << error;
  // Deleting a value that is already gone leaves the bytes of the file as they were.
  EXPECT_EQ(ReadFile(File()), after);

  // Closed, or a store that cannot be read: no answer, and nothing written.
  WriteFile(File(), "not a store");
  EXPECT_FALSE(key.GetValue("Version", &value, &error));
  EXPECT_FALSE(key.DeleteValue("Version", &error));
  EXPECT_EQ(ReadFile(File()), "not a store");
  key.Close();
  EXPECT_FALSE(key.GetValue("Version", &value, &error));
  EXPECT_FALSE(key.DeleteValue("Version", &error));
}

// A type the tool never writes comes back as its number, with its bytes.
TEST_F(RegistryStoreTest, ValueOfAnyTypeIsReadAsStored) {
  WriteFile(File(), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"m\"=hex(7):61,00,00\r\n");
  RegistryKey key;
  std::string error;
  std::optional<platform::RegistryValue> value;
  ASSERT_TRUE(key.Open(kHkcu, "k", false, &error)) << error;
  ASSERT_TRUE(key.GetValue("M", &value, &error)) << error;
  ASSERT_TRUE(value);
  // Compared as a number, because the type in the file need not have a name in RegistryType.
  EXPECT_EQ(static_cast<uint32_t>(value->type), 7u);
  EXPECT_EQ(value->data, std::string("a\0\0", 3));
}

// Nothing missing is written: a store that is not there stays so.
TEST_F(RegistryStoreTest, DeletingWhatIsMissingWritesNothing) {
  std::string error;
  // Starts as the opposite of the expected answer, so the check below fails if the call never sets
  // it.
  bool exists = true;
  EXPECT_TRUE(platform::RegistryKeyExists(kHkcu, "Shop", &exists, &error)) << error;
  EXPECT_FALSE(exists);
  // Deleting a key that is not there counts as success, as it does for values.
  EXPECT_TRUE(platform::DeleteEmptyRegistryKey(kHkcu, "Shop", &error)) << error;
  RegistryKey root;
  ASSERT_TRUE(root.Open(kHkcu, "", false, &error)) << error;
  EXPECT_TRUE(root.DeleteValue("v", &error)) << error;
  // Not even the store's directory may have been created by the calls above.
  EXPECT_FALSE(PathExists(dir / "reg"));
}

// One deletion and the state of the store after it. Both lists are looked up with
// RegistryKeyExists, and an empty list checks nothing.
struct KeyDeleteCase {
  const char* name;
  const char* path;
  bool deleted;                            // what DeleteEmptyRegistryKey returns
  std::vector<const char*> existingAfter;  // keys there afterwards
  std::vector<const char*> missingAfter;   // keys not there afterwards
};

void PrintTo(const KeyDeleteCase& c, std::ostream* os) {
  *os << c.name;
}

// Takes the store directory and the helpers from RegistryStoreTest and adds only the parameter,
// since that fixture is already a testing::Test.
class RegistryKeyDeleteTest : public RegistryStoreTest,
                              public testing::WithParamInterface<KeyDeleteCase> {};

// The store: Shop holds a value and the keys Empty and Full, Full a value.
TEST_P(RegistryKeyDeleteTest, OnlyAnEmptyKeyGoes) {
  const KeyDeleteCase& c = GetParam();
  // Software has no block of its own and exists only through the paths below it. The two comment
  // lines are there so that a refused deletion can be seen to keep them too.
  const std::string store =
      "REGEDIT4\r\n\r\n; by hand\r\n[HKEY_CURRENT_USER\\Software\\Shop]\r\n\"v\"=\"1\"\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Shop\\Empty]\r\n; kept\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Shop\\Full]\r\n@=dword:00000001\r\n";
  WriteFile(File(), store);
  std::string error;
  EXPECT_EQ(platform::DeleteEmptyRegistryKey(kHkcu, c.path, &error), c.deleted) << error;
  EXPECT_EQ(error.empty(), c.deleted) << error;
  // A refusal must not even rewrite the file in another layout, hence the comparison of the raw
  // bytes.
  if (!c.deleted) {
    EXPECT_EQ(ReadFile(File()), store);
  }
  for (const char* path : c.existingAfter) {
    bool exists = false;
    // The return value says whether the question could be answered, and exists holds the answer;
    // both are checked.
    EXPECT_TRUE(platform::RegistryKeyExists(kHkcu, path, &exists, &error)) << error;
    EXPECT_TRUE(exists) << path;
  }
  for (const char* path : c.missingAfter) {
    bool exists = true;
    EXPECT_TRUE(platform::RegistryKeyExists(kHkcu, path, &exists, &error)) << error;
    EXPECT_FALSE(exists) << path;
  }
}

// Deletion ignores case and extra backslashes, as opening does. A value or a key below is enough
// for a refusal, and so is naming the root key or starting the path with a backslash. A key that
// does not exist counts as deleted.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryKeyDeleteTest,
    testing::Values(
        KeyDeleteCase{"Empty",
                      "software\\SHOP\\empty",
                      true,
                      {"Software\\Shop", ""},
                      {"Software\\Shop\\Empty"}},
        KeyDeleteCase{"EmptyWithBackslashes",
                      "Software\\\\Shop\\Empty\\",
                      true,
                      {"Software\\Shop"},
                      {"Software\\Shop\\Empty"}},
        KeyDeleteCase{"HoldsAValue", "Software\\Shop\\Full", false, {"Software\\Shop\\Full"}, {}},
        KeyDeleteCase{"HoldsKeys", "Software\\Shop", false, {"Software\\Shop"}, {}},
        KeyDeleteCase{"ImpliedWithKeysBelow", "Software", false, {"Software"}, {}},
        KeyDeleteCase{
            "Missing", "Software\\Shop\\None", true, {"Software\\Shop"}, {"Software\\Shop\\None"}},
        KeyDeleteCase{"TheRoot", "", false, {""}, {}},
        KeyDeleteCase{"NoKeyPath", "\\Software", false, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A store edited by hand keeps every other line when a value and a key go.
TEST_F(RegistryStoreTest, HandEditedStoreKeepsItsOtherLines) {
  const std::string original = ReadFile(std::string(UPD_TEST_DATA) + "/registry/handedited.reg");
  WriteFile(File(), original);
  RegistryKey key;
  std::string error;
  ASSERT_TRUE(key.Open(kHkcu, "Software\\Shop", false, &error)) << error;
  ASSERT_TRUE(key.DeleteValue("date", &error)) << error;
  // Other still holds Keep here, so the deletion is refused; it succeeds further down once that
  // value is gone.
  ASSERT_TRUE(platform::DeleteEmptyRegistryKey(kHkcu, "Other", &error) == false);
  ASSERT_TRUE(key.Open(kHkcu, "Other", false, &error)) << error;
  ASSERT_TRUE(key.DeleteValue("Keep", &error)) << error;
  ASSERT_TRUE(platform::DeleteEmptyRegistryKey(kHkcu, "Other", &error)) << error;
  std::string expected = original;
  // The expected text is the original with three pieces cut out. The Date value runs over two
  // lines joined by a backslash, and both must go. The key line and the Keep line are cut
  // separately, so anything between them would have to stay. The pieces end in LF alone: the
  // file's own line ends are kept.
  for (const char* gone : {"\"Date\"=hex:00,00,00,00,c0,d5,\\\n    e1,40\n",
                           "[HKEY_CURRENT_USER\\Other]\n", "\"Keep\"=\"as it is\"\n"})
    expected.erase(expected.find(gone), std::string(gone).size());
  EXPECT_EQ(ReadFile(File()), expected);
}

// Writers in processes of their own, all at once on one root key's file:
// every write is there afterwards.
TEST_F(RegistryStoreTest, ConcurrentWritersLoseNothing) {
  // Four processes with 60 writes each make 240 values that must all be found at the end.
  constexpr int kWriters = 4, kWrites = 60;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Counted by hand and passed on through the exit status, because a GoogleTest failure
      // recorded in the child would not reach the parent.
      int failures = 0;
      for (int i = 0; i < kWrites; ++i) {
        // A new key object for each write, so the open, which may add blocks to the file, competes
        // with the other writers as well.
        RegistryKey key;
        std::string error;
        // Each writer also adds keys of its own, so that whole blocks move too.
        std::string path =
            i % 10 == 0 ? "Shared\\W" + std::to_string(w) + "\\" + std::to_string(i) : "Shared";
        // Name and data both follow from w and i, so the parent can recompute them: writer 2
        // stores four bytes of 07 as w2-7 in Shared. When i is a multiple of 10 the key is the
        // writer's own, such as Shared\W2\10.
        if (!key.Open(kHkcu, path, true, &error) ||
            !key.SetValue("w" + std::to_string(w) + "-" + std::to_string(i), RegistryType::kDword,
                          std::string(4, static_cast<char>(i)), &error))
          ++failures;
      }
      // Ends the child at once, without destructors or exit handlers, so it does not run the
      // fixture's teardown while the parent still needs the directory.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  // All writers must have ended before the store is read, or values still on their way would look
  // lost.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
  }

  std::optional<platform::RegDocument> doc = Read();
  ASSERT_TRUE(doc);
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kWrites; ++i) {
      std::vector<std::string> path{"Shared"};
      // Mirrors the choice of path in the writer loop; the two have to be changed together.
      if (i % 10 == 0) path = {"Shared", "W" + std::to_string(w), std::to_string(i)};
      std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
      std::optional<platform::RegDocument::Value> value = doc->GetValue(path, name);
      ASSERT_TRUE(value) << name << " is lost";
      EXPECT_EQ(value->data, std::string(4, static_cast<char>(i)));
    }
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "reg"), {}), 1)
      << "temporary files were left behind";
}

// A disk that fills up during a write leaves the store as it was. The disk
// is a tiny tmpfs in a mount namespace of a child process of its own.
TEST_F(RegistryStoreTest, FullDiskLeavesTheStoreAsItWas) {
  // The mounts are made in a child so that they vanish with its namespace and the parent's view of
  // the directory stays as it was.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A new mount namespace can still pass mounts on to the one it came from, so everything is
    // made private before the tmpfs goes over the test directory. Status 77 tells the parent that
    // the system does not allow this, which is not a test failure.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
      _exit(77);
    RegistryKey key;
    std::string error;
    // Binary data is written as hex, about three characters a byte, so this value takes some 18 KB
    // and the first write fits well into the 64 KB disk.
    const std::string big(6000, 'b');
    if (!key.Open(kHkcu, "K", true, &error) ||
        !key.SetValue("first", RegistryType::kBinary, big, &error))
      _exit(2);
    const std::string before = ReadFile(File());
    {
      // Fills the disk until a block no longer fits. The flush matters, since fwrite may only
      // reach the stdio buffer and the full disk would go unnoticed. The file lies beside the reg
      // directory and is not counted in the last check.
      FILE* filler = fopen((dir / "filler").c_str(), "w");
      std::string block(4096, 'f');
      while (filler && fwrite(block.data(), 1, block.size(), filler) == block.size() &&
             fflush(filler) == 0) {
      }
      if (filler) fclose(filler);
    }
    // Each check has its own exit status: 3 for a write that was accepted, 4 for another reason
    // than the full disk, 5 for a changed store and 6 for a file left beside it.
    if (key.SetValue("second", RegistryType::kBinary, big, &error)) _exit(3);
    if (error.find("No space left") == std::string::npos) _exit(4);
    if (ReadFile(File()) != before) _exit(5);
    if (std::distance(std::filesystem::directory_iterator(dir / "reg"), {}) != 1) _exit(6);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Checked ahead of the comparison with 0, so that a system without the needed rights reports a
  // skipped test and not a failed one.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace with a tmpfs can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed check number " << WEXITSTATUS(status);
}

}  // namespace
