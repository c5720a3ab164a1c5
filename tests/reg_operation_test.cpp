/*
 * Runs small update scripts with REG sections and compares the registry store they leave behind
 * with the expected REGEDIT4 text, file by file. The fixture points UPD_REGISTRY_DIR into the
 * run's own directory, RunLoop executes a script and returns its log lines, and Store() reads the
 * resulting files back. A parameter table covers single sections, while separate tests cover
 * several sections working on one store, refused writes, and odd names and bytes. The last test
 * leaves scripts aside and drives TRegistry directly to check its exceptions and the failure
 * reason it remembers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Errors.h"
#include "Registry.h"
#include "platform/posix/reg-store.h"
#include "support/EnvGuard.h"
#include "support/ScriptRun.h"

namespace {

// The store's files end their lines in CR LF; the tables write LF.
std::string Crlf(const std::string& text) {
  // Both branches of the conditional need the same type, hence the one-character string. Each LF
  // gains a CR whatever precedes it, so text that already has CR LF must not be passed in.
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// ScriptRun is a base class and so is constructed before registryDir, whose initializer reads
// run.dir. The variable is therefore in place before a test body runs its first script.
class RegOperationTest : public testing::Test, public ScriptRun {
 protected:
  // Every store file by the name of its root key.
  std::map<std::string, std::string> Store() const {
    // A missing directory gives an empty map, which is what cases expecting no write compare with;
    // directory_iterator would throw on it. The key is the file name without its extension, so
    // HKEY_USERS.reg is listed as HKEY_USERS.
    std::map<std::string, std::string> files;
    if (std::filesystem::exists(run.dir / "reg"))
      for (const auto& entry : std::filesystem::directory_iterator(run.dir / "reg"))
        files[entry.path().stem()] = ReadFile(entry.path());
    return files;
  }

  EnvGuard registryDir{"UPD_REGISTRY_DIR", run.dir / "reg"};
};

using Files = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

// One row of the table: a single REG section and the complete store it must leave.
struct OperationCase {
  // Also becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* keys;  // the lines of a REG section after TYP
  const char* root;  // the one root key whose file is expected, or null for none
  // Written with LF and passed through Crlf before comparing; not looked at when root is null.
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OperationCase. Failures then show the row's name instead of a dump of its bytes.
void PrintTo(const OperationCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RegOperationTableTest : public RegOperationTest,
                              public testing::WithParamInterface<OperationCase> {};

TEST_P(RegOperationTableTest, StoreAfterwards) {
  const OperationCase& c = GetParam();
  // The log is the same single line for accepted and refused writes, so only the store comparison
  // below tells them apart.
  EXPECT_EQ(RunLoop(std::string("[OPER1]\nTYP=REG\n") + c.keys),
            Lines{"PROC:ProcessOperationREG:"});
  Files expected;
  // The whole map is compared, so a file written for some other root key fails the case too.
  if (c.root) expected[c.root] = Crlf(c.expected);
  EXPECT_EQ(Store(), expected);
}

// Each parent key gets a block of its own, with a blank line between blocks. The Shop block comes
// last, so InShop can add a value by appending its line.
const char* kShop =
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Shop]\n";

std::string InShop(const std::string& valueLine) {
  return kShop + valueLine + "\n";
}

// A value written into HKEY_CURRENT_USER\Software\Shop.
OperationCase ShopCase(const char* name, const char* keys, const std::string& valueLine) {
  return {name, keys, "HKEY_CURRENT_USER", InShop(valueLine)};
}

// ROOT is read as a signed 32-bit number, with $, x or 0x marking hex: -2147483646 has the bits
// 80000002 and selects HKEY_LOCAL_MACHINE, while 2147483650 exceeds 2147483647 and leaves the
// default, HKEY_CURRENT_USER. OPER 1 writes text, 2 a dword, 3 a double, and 4 or more just
// creates the key; zero, negative or unreadable values write nothing. The double's bytes are
// little-endian: 5 is 4014000000000000 in hex and is stored as 00,00,00,00,00,00,14,40. An integer
// out of range becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Sections, RegOperationTableTest,
    testing::Values(
        ShopCase("DefaultRoot", "KEY=Software\\Shop\nOPER=1\nFIELDNAME=Version\nVALUE=2.0\n",
                 "\"Version\"=\"2.0\""),
        OperationCase{"DollarRoot",
                      "ROOT=$80000002\nKEY=Software\\Shop\nOPER=1\nFIELDNAME=V\nVALUE=x\n",
                      "HKEY_LOCAL_MACHINE",
                      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\Shop]\n\"V\"=\"x\"\n"},
        OperationCase{"ZeroXRoot", "ROOT=0x80000003\nKEY=S\nOPER=1\nFIELDNAME=V\nVALUE=x\n",
                      "HKEY_USERS", "REGEDIT4\n\n[HKEY_USERS\\S]\n\"V\"=\"x\"\n"},
        OperationCase{"DecimalRoot", "ROOT=-2147483646\nKEY=S\nOPER=2\nFIELDNAME=V\nVALUE=1\n",
                      "HKEY_LOCAL_MACHINE",
                      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\S]\n\"V\"=dword:00000001\n"},
        OperationCase{"ClassesRoot", "ROOT=x80000000\nKEY=.shop\nOPER=1\nVALUE=Shop.File\n",
                      "HKEY_CLASSES_ROOT",
                      "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.shop]\n@=\"Shop.File\"\n"},
        OperationCase{"CurrentConfig", "ROOT=$80000005\nKEY=S\nOPER=4\n", "HKEY_CURRENT_CONFIG",
                      "REGEDIT4\n\n[HKEY_CURRENT_CONFIG\\S]\n"},
        // 80000002 is the decimal number, no root key: the write fails.
        OperationCase{"DecimalLookalikeRoot", "ROOT=80000002\nKEY=S\nOPER=1\nFIELDNAME=V\n",
                      nullptr, ""},
        ShopCase("RootNameIsNoNumber",
                 "ROOT=HKLM\nKEY=Software\\Shop\nOPER=1\nFIELDNAME=V\nVALUE=x\n", "\"V\"=\"x\""),
        ShopCase("RootBeyondRange",
                 "ROOT=2147483650\nKEY=Software\\Shop\nOPER=1\nFIELDNAME=V\nVALUE=x\n",
                 "\"V\"=\"x\""),
        ShopCase("LeadingBackslash", "KEY=\\Software\\Shop\nOPER=1\nFIELDNAME=V\nVALUE=x\n",
                 "\"V\"=\"x\""),
        OperationCase{"TwoLeadingBackslashes", "KEY=\\\\Software\nOPER=1\nFIELDNAME=V\n", nullptr,
                      ""},
        OperationCase{"SingleBackslash", "KEY=\\\nOPER=2\nFIELDNAME=V\nVALUE=7\n",
                      "HKEY_CURRENT_USER",
                      "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"V\"=dword:00000007\n"},
        ShopCase("EmptyName", "KEY=Software\\Shop\nOPER=1\nFIELDNAME=\nVALUE=x\n", "@=\"x\""),
        ShopCase("MissingName", "KEY=Software\\Shop\nOPER=1\nVALUE=x\n", "@=\"x\""),
        OperationCase{"OperZero", "KEY=S\nOPER=0\nFIELDNAME=V\nVALUE=x\n", nullptr, ""},
        OperationCase{"OperNegative", "KEY=S\nOPER=-5\nFIELDNAME=V\nVALUE=x\n", nullptr, ""},
        OperationCase{"OperMissing", "KEY=S\nFIELDNAME=V\nVALUE=x\n", nullptr, ""},
        OperationCase{"OperNoNumber", "KEY=S\nOPER=one\nFIELDNAME=V\nVALUE=x\n", nullptr, ""},
        OperationCase{"KeyMissing", "OPER=1\nFIELDNAME=V\nVALUE=x\n", nullptr, ""},
        OperationCase{
            "OperFourCreatesTheKey", "KEY=Software\\Shop\\Sub\nOPER=4\nFIELDNAME=V\nVALUE=x\n",
            "HKEY_CURRENT_USER",
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Shop]"
            "\n\n[HKEY_CURRENT_USER\\Software\\Shop\\Sub]\n"},
        OperationCase{"OperLarge", "KEY=S\nOPER=$7FFFFFFF\n", "HKEY_CURRENT_USER",
                      "REGEDIT4\n\n[HKEY_CURRENT_USER\\S]\n"},
        ShopCase("EmptyText", "KEY=Software\\Shop\nOPER=1\nFIELDNAME=V\n", "\"V\"=\"\""),
        ShopCase("TextWithMarks",
                 "KEY=Software\\Shop\nOPER=1\nFIELDNAME=Path\nVALUE=C:\\Shop \"x\" \n",
                 "\"Path\"=\"C:\\\\Shop \\\"x\\\"\""),
        ShopCase("QuotedText", "KEY=Software\\Shop\nOPER=1\nFIELDNAME=V\nVALUE=\"  padded  \"\n",
                 "\"V\"=\"  padded  \""),
        ShopCase("TextOfControls",
                 "KEY=Software\\Shop\nOPER=1\nFIELDNAME=V\nVALUE=a\x01\x1b"
                 "b\n",
                 "\"V\"=hex(1):61,01,1b,62,00"),
        ShopCase("Integer", "KEY=Software\\Shop\nOPER=2\nFIELDNAME=Build\nVALUE=123\n",
                 "\"Build\"=dword:0000007b"),
        ShopCase("IntegerMinusOne", "KEY=Software\\Shop\nOPER=2\nFIELDNAME=V\nVALUE=-1\n",
                 "\"V\"=dword:ffffffff"),
        ShopCase("IntegerHex", "KEY=Software\\Shop\nOPER=2\nFIELDNAME=V\nVALUE=0xFFFFFFFF\n",
                 "\"V\"=dword:ffffffff"),
        ShopCase("IntegerOutOfRange", "KEY=Software\\Shop\nOPER=2\nFIELDNAME=V\nVALUE=4294967295\n",
                 "\"V\"=dword:00000000"),
        ShopCase("IntegerMissing", "KEY=Software\\Shop\nOPER=2\nFIELDNAME=V\n",
                 "\"V\"=dword:00000000"),
        ShopCase("Float", "KEY=Software\\Shop\nOPER=3\nFIELDNAME=V\nVALUE=5\n",
                 "\"V\"=hex:00,00,00,00,00,00,14,40"),
        ShopCase("FloatOfADate", "KEY=Software\\Shop\nOPER=3\nFIELDNAME=V\nVALUE=36526\n",
                 "\"V\"=hex:00,00,00,00,c0,d5,e1,40"),
        ShopCase("FloatNegative", "KEY=Software\\Shop\nOPER=3\nFIELDNAME=V\nVALUE=-$80000000\n",
                 "\"V\"=hex:00,00,00,00,00,00,e0,c1"),
        ShopCase("FloatOfNoInteger", "KEY=Software\\Shop\nOPER=3\nFIELDNAME=V\nVALUE=1.5\n",
                 "\"V\"=hex:00,00,00,00,00,00,00,00")),
    [](const auto& info) { return std::string(info.param.name); });

// Key and value names match without regard to case. OPER3 therefore replaces the text of Name
// where it stands and keeps that spelling, and OPER4 puts Other into the Shop block, ahead of the
// Sub block that OPER2 had already added.
TEST_F(RegOperationTest, SectionsAddToOneStoreKeepingTheFirstSpelling) {
  RunLoop(
      "[OPER1]\nTYP=REG\nKEY=Software\\Shop\nOPER=1\nFIELDNAME=Name\nVALUE=one\n"
      "[OPER2]\nTYP=REG\nKEY=SOFTWARE\\shop\\Sub\nOPER=2\nFIELDNAME=n\nVALUE=2\n"
      "[OPER3]\nTYP=REG\nKEY=software\\SHOP\nOPER=1\nFIELDNAME=NAME\nVALUE=three\n"
      "[OPER4]\nTYP=REG\nKEY=Software\\Shop\nOPER=3\nFIELDNAME=Other\nVALUE=5\n");
  EXPECT_EQ(Store(),
            (Files{{"HKEY_CURRENT_USER",
                    Crlf(InShop("\"Name\"=\"three\"\n\"Other\"=hex:00,00,00,00,00,00,14,40") +
                         "\n[HKEY_CURRENT_USER\\Software\\Shop\\Sub]\n\"n\"=dword:00000002\n")}}));
}

// A write that is refused changes nothing and says nothing; the next
// section runs.
TEST_F(RegOperationTest, RefusedWritesAreSwallowed) {
  // The single backslash in the value is no valid escape, so the file cannot be parsed, and a
  // write must leave it alone.
  const std::string handEdited =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\"Dir\"=\"C:\\Shop\"\r\n";
  WriteFile(run.dir / "reg/HKEY_LOCAL_MACHINE.reg", handEdited);
  // A directory under the store file's name makes writes to HKEY_USERS fail in the file system.
  std::filesystem::create_directories(run.dir / "reg/HKEY_USERS.reg");
  // The first five sections fail for different reasons: an unparsable file, an unknown root key, a
  // directory in the file's place, a key name of 256 characters, and a path with two leading
  // backslashes. The sixth is valid and shows that the run went on.
  EXPECT_EQ(RunLoop("[OPER1]\nTYP=REG\nROOT=$80000002\nKEY=Software\nOPER=1\nFIELDNAME=V\nVALUE=x\n"
                    "[OPER2]\nTYP=REG\nROOT=$80000009\nKEY=Software\nOPER=2\nFIELDNAME=V\n"
                    "[OPER3]\nTYP=REG\nROOT=$80000003\nKEY=Software\nOPER=3\nFIELDNAME=V\n"
                    "[OPER4]\nTYP=REG\nKEY=" +
                    std::string(256, 'k') +
                    "\nOPER=4\n"
                    "[OPER5]\nTYP=REG\nKEY=\\\\a\nOPER=1\nFIELDNAME=V\n"
                    "[OPER6]\nTYP=REG\nKEY=Software\nOPER=2\nFIELDNAME=Done\nVALUE=1\n"),
            Lines(6, "PROC:ProcessOperationREG:"));
  EXPECT_EQ(ReadFile(run.dir / "reg/HKEY_LOCAL_MACHINE.reg"), handEdited);
  EXPECT_TRUE(std::filesystem::is_empty(run.dir / "reg/HKEY_USERS.reg"));
  // OPER4 and OPER5 used this root key as well, so the exact text also shows that neither left a
  // block behind.
  EXPECT_EQ(Store()["HKEY_CURRENT_USER"],
            Crlf("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\"Done\"=dword:00000001\n"));
  // The three entries are the hand-edited file, the directory, which Store() lists like a file,
  // and the file that OPER6 created. The unknown root key got none.
  EXPECT_EQ(Store().size(), 3u);
}

// Whatever the script holds ends up in the store as the reading gave it,
// and a later section finds the key again.
TEST_F(RegOperationTest, OddNamesAndBytesRoundTrip) {
  std::string bytes;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end. Line-break bytes are left out since they cannot stand inside one script line.
  for (int c = 1; c < 256; ++c)
    if (c != '\n' && c != '\r' && c != ' ' && c != '"' && c != '\'') bytes += static_cast<char>(c);
  // A key name of 255 characters is accepted; RefusedWritesAreSwallowed uses one more and is
  // refused.
  const std::string longKey = std::string(200, 'a') + "\\" + std::string(255, 'b');
  RunLoop("[OPER1]\nTYP=REG\nKEY=Soft]ware\\x=y\"z\nOPER=1\nFIELDNAME=a]b=c\"d\\e\nVALUE=" + bytes +
          "\n[OPER2]\nTYP=REG\nKEY=SOFT]WARE\\X=Y\"Z\nOPER=1\nFIELDNAME=@\nVALUE=" +
          std::string(3000, 'v') + "\n[OPER3]\nTYP=REG\nKEY=" + longKey +
          "\nOPER=1\nFIELDNAME=" + std::string(2100, 'n') + "\nVALUE=x\n");

  std::string error;
  // Reads through the store's own parser instead of comparing file text, so that escaping on the
  // way out and unescaping on the way in are checked together.
  std::optional<platform::RegDocument> doc = platform::ReadRegistryFile(0x80000001u, &error);
  ASSERT_TRUE(doc) << error;
  std::optional<platform::RegDocument::Value> odd =
      doc->GetValue({"Soft]ware", "x=y\"z"}, "a]b=c\"d\\e");
  ASSERT_TRUE(odd);
  // Text is stored with its terminating NUL, which the script's value does not have.
  EXPECT_EQ(odd->data, bytes + '\0');
  // A value that is really named @ must stay apart from the default value, which the file writes
  // as a bare @.
  std::optional<platform::RegDocument::Value> at = doc->GetValue({"Soft]ware", "x=y\"z"}, "@");
  ASSERT_TRUE(at);
  // Of the 3000 characters in the script 2047 arrive. The name of 2100 characters in OPER3 is cut
  // to the same length, which is why the lookup below asks for 2047.
  EXPECT_EQ(at->data, std::string(2047, 'v') + '\0');
  EXPECT_TRUE(
      doc->GetValue({std::string(200, 'A'), std::string(255, 'B')}, std::string(2047, 'N')));
  // OPER2 spelled the key in capitals; a block under that spelling would mean the existing key had
  // not been found.
  EXPECT_EQ(Store()["HKEY_CURRENT_USER"].find("[HKEY_CURRENT_USER\\SOFT]WARE"), std::string::npos);
}

// The message names the value whatever made the write fail.
TEST(TRegistryTest, FailedWritesRaiseWithTheValueName) {
  TempDir dir;
  EnvGuard registryDir("UPD_REGISTRY_DIR", dir / "reg");
  // Returning without an exception is reported as a failure, and an exception of another type
  // escapes the lambda and fails the test. The name goes into the message unchanged, even when it
  // is empty or holds line breaks.
  auto expectRaise = [](TRegistry& registry, const std::string& name) {
    try {
      registry.WriteInteger(name, 1);
      ADD_FAILURE() << "no exception for '" << name << "'";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(std::string(e.what()), "Failed to set data for '" + name + "'");
      EXPECT_EQ(DescribeFailure(e), "ERegistryException: Failed to set data for '" + name + "'");
    }
  };
  TRegistry registry;
  EXPECT_EQ(registry.RootKey(), kHKeyCurrentUser);
  expectRaise(registry, "NoKeyOpen");
  EXPECT_EQ(registry.LastFailure(), "no key is open");
  // The reason of a refused open outlives the write it makes fail.
  registry.SetRootKey(0x80000009u);
  EXPECT_FALSE(registry.OpenKey("Software", true));
  // Copied before the next write, so that the comparison after it shows the reason was neither
  // replaced nor cleared.
  const std::string refusedOpen = registry.LastFailure();
  EXPECT_NE(refusedOpen, "");
  EXPECT_NE(refusedOpen, "no key is open");
  expectRaise(registry, "");
  EXPECT_EQ(registry.LastFailure(), refusedOpen);
  registry.SetRootKey(kHKeyUsers);
  EXPECT_TRUE(registry.OpenKey("Software", true));
  // A successful open clears the reason left by the refused one.
  EXPECT_EQ(registry.LastFailure(), "");
  registry.WriteInteger("Fine", 1);
  expectRaise(registry, "line\nbreak\n");
  EXPECT_NE(registry.LastFailure().find("cannot hold"), std::string::npos)
      << registry.LastFailure();
  // Closing brings back the state from before the first open, with the same reason for a failing
  // write.
  registry.CloseKey();
  expectRaise(registry, "Closed");
  EXPECT_EQ(registry.LastFailure(), "no key is open");
}

}  // namespace
