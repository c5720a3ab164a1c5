// upd-check --make: what it refuses, with a reason and nothing written, and
// what it tells of what it made. That what it makes updates the old release
// to the new one is shown by applying it (scenario_make_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "support/Command.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The arguments are what follows the program's name. Output and error output come back apart, so a
// test can demand that one is empty while it searches the other.
CommandResult Maker(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {UPD_CHECK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, CurrentEnvironment(), std::chrono::seconds(60));
}

// Everything below the root as it lies, links and pipes never followed.
std::map<std::string, std::string> Tree(const std::string& root) {
  // Each path maps to its content or a marker, so two trees compare equal only when the same names
  // hold the same bytes. An empty folder has its entry too; times and permissions are not
  // compared.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The entry's own status, not its target's: a link is then told as a link, and only regular
    // files reach ReadFile, which could wait forever on a pipe without a writer.
    const fs::file_status st = entry.symlink_status();
    tree[entry.path()] = fs::is_symlink(st)        ? "<link>"
                         : fs::is_directory(st)    ? "<folder>"
                         : fs::is_regular_file(st) ? ReadFile(entry.path())
                                                   : "<other>";
  }
  return tree;
}

// A key pair of the maker's own, made once.
const TempDir& Keys() {
  // Both statics are set up at the first call, the folder before the pair that is written into it.
  // The table kRefusals makes that call while it is itself being initialised, before main, so the
  // pair cannot wait for a fixture.
  static const TempDir keys;
  static const bool made = Maker({"--new-key", keys / "k.pem", keys / "k.pub.pem"}).exitCode == 0;
  EXPECT_TRUE(made);
  return keys;
}

// One row of the refusal table. The name also becomes the end of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct RefusalCase {
  const char* name;
  // Changes the releases old/ ("1") and new/ ("2"), each holding shop.
  std::function<void(const TempDir&)> layOut;
  std::vector<std::string> args;  // after --make; {R} is the root
  const char* reason;             // a part of the message
};

// GoogleTest finds this by the argument's namespace, so it must stay beside RefusalCase; without
// it a row would be printed as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

// Must be defined above kRefusals, whose rows copy it during initialisation. {R} stands for a path
// that already ends in a slash, hence no slash after it.
const std::vector<std::string> kFolders = {"{R}old", "{R}new", "{R}out"};

std::vector<std::string> With(std::vector<std::string> more) {
  std::vector<std::string> args = kFolders;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Each row spoils one thing in a pair that could otherwise be made: old/shop and new/shop differ
// from the start, so a row is not refused for lack of changes unless it evens them out, as
// NothingDiffers does.
const RefusalCase kRefusals[] = {
    {"LinkInNew", [](const TempDir& d) { fs::create_symlink("shop", d / "new/lib.so"); }, kFolders,
     "new/lib.so is a symbolic link"},
    {"LinkToAFolderInOld",
     [](const TempDir& d) { fs::create_directory_symlink("/tmp", d / "old/plugins"); }, kFolders,
     "old/plugins is a symbolic link"},
    {"PipeInNew", [](const TempDir& d) { ::mkfifo((d / "new/pipe").c_str(), 0600); }, kFolders,
     "new/pipe is no file and no folder"},
    {"OldMissing", [](const TempDir& d) { fs::remove_all(d / "old"); }, kFolders,
     "old does not exist"},
    {"NewIsAFile",
     [](const TempDir& d) {
       // The test has already made new/ with shop in it, and a file cannot take the name of a
       // folder that still stands.
       fs::remove_all(d / "new");
       WriteFile(d / "new", "a file");
     },
     kFolders, "new is no folder"},
    {"OutInsideOld",
     [](const TempDir&) {},
     {"{R}old", "{R}new", "{R}old/out"},
     "lie one inside the other"},
    {"OutInsideNew",
     [](const TempDir&) {},
     {"{R}old", "{R}new", "{R}new/sub/out"},
     "lie one inside the other"},
    {"OldAndNewInsideOut",
     [](const TempDir&) {},
     {"{R}old", "{R}new", "{R}"},
     "lie one inside the other"},
    {"OldAndNewAreOne", [](const TempDir&) {}, {"{R}old", "{R}old/.", "{R}out"}, "are one folder"},
    {"OutNotEmpty", [](const TempDir& d) { WriteFile(d / "out/UPDATE.INI", "mine"); }, kFolders,
     "out is not empty"},
    {"OutIsAFile", [](const TempDir& d) { WriteFile(d / "out", "mine"); }, kFolders,
     "out is a file"},
    {"NamesOfOneFileInNew",
     [](const TempDir& d) {
       // The two lie side by side only on a file system that tells letter case apart; elsewhere
       // the second write would replace the first.
       WriteFile(d / "new/doc/Readme", "a");
       WriteFile(d / "new/doc/README", "b");
     },
     kFolders, "differ in letter case only"},
    {"RenamedInLetterCaseOnly",
     [](const TempDir& d) {
       // Content and file name are the same on both sides, so the folder's letter case is all that
       // the rename consists of.
       WriteFile(d / "old/Lib/x.so", "x");
       WriteFile(d / "new/lib/x.so", "x");
     },
     kFolders, "ship the rename as two updates"},
    {"FolderBecomesAFile",
     [](const TempDir& d) {
       // A folder that is merely gone from new/ gives just a warning, as the test further down
       // shows; here the file needs the folder's name, so it is refused.
       WriteFile(d / "old/plugins/x.so", "x");
       WriteFile(d / "new/plugins", "now a file");
     },
     kFolders, "no operation removes a folder"},
    {"NothingDiffers", [](const TempDir& d) { WriteFile(d / "new/shop", "1"); }, kFolders,
     "there is nothing to update"},
    {"NameTheScriptCannotHold", [](const TempDir& d) { WriteFile(d / "new/ lead", "x"); }, kFolders,
     "the name  lead: the script cannot hold it"},
    // Checked only once the folder is made, which then goes again: upd
    // would keep the removed file under the new file's name.
    {"RemovedFileBesideItsBackupsName",
     [](const TempDir& d) {
       // The message names OPER1 because removals are written ahead of copies.
       WriteFile(d / "old/x.so", "x");
       WriteFile(d / "new/_x.so", "y");
     },
     kFolders, "it would fail: OPER1: The backup "},
    {"KeyWithoutProductAndSequence", [](const TempDir&) {}, With({"--key", Keys() / "k.pem"}),
     "go together"},
    {"SequenceOfNoNumber", [](const TempDir&) {},
     With({"--key", Keys() / "k.pem", "--product", "shop", "--sequence", "0"}),
     "--sequence 0 is no whole number"},
    {"PublicKeyToSignWith", [](const TempDir&) {},
     With({"--key", Keys() / "k.pub.pem", "--product", "shop", "--sequence", "1"}),
     "cannot sign with this key"},
    {"VersionEntryUpdRefuses", [](const TempDir&) {},
     With({"--version-entry", "shop.ini", "Ma]in", "VersionUpdate", "2.0"}),
     "upd would refuse to write it"},
};

class MakeRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(MakeRefusal, SaysWhyAndWritesNothing) {
  const RefusalCase& c = GetParam();
  TempDir d;
  WriteFile(d / "old/shop", "1");
  WriteFile(d / "new/shop", "2");
  c.layOut(d);
  // Taken after layOut, so that the row's own changes are not counted as the tool's. The key pair
  // lies in a folder of its own, outside this tree.
  const auto before = Tree(d.path());
  std::vector<std::string> args = {"--make"};
  for (std::string a : c.args) {
    // Replaces the first {R} of an argument only, on a copy, since the rows are shared constants.
    if (const size_t at = a.find("{R}"); at != std::string::npos) a.replace(at, 3, d.path());
    args.push_back(a);
  }
  const CommandResult r = Maker(args);
  // A refusal ends with 2; 1 means made, but with warnings.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with("upd-check --make: nothing made\n")) << r.err;
  EXPECT_EQ(r.out, "");
  // Also shows that an output folder made before the refusal is gone again, and that a file
  // already lying in out/ was left alone.
  EXPECT_EQ(Tree(d.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Make, TellsWhatItMadeAndWhatTheMachinesWillLack) {
  TempDir d;
  WriteFile(d / "old/shop", "shop 1.0");
  WriteFile(d / "old/same", "same");
  WriteFile(d / "old/plugins/old.so", "old");
  WriteFile(d / "new/shop", "shop 2.0!");
  WriteFile(d / "new/same", "same");
  WriteFile(d / "new/de/strings.dll", "de");
  fs::create_directories(d / "new/logs");
  const CommandResult r = Maker({"--make", d / "old", d / "new", d / "out"});
  // Warnings only: made, and the exit status says there is something to read.
  EXPECT_EQ(r.exitCode, 1);
  // Only files to be copied count: "shop 2.0!" has 9 bytes and "de" has 2, which gives 11.
  EXPECT_EQ(r.out, "made: " + d / "out/UPDATE.INI" +
                       " (one unit)\n"
                       "files: 1 added, 1 changed, 1 removed, 1 unchanged\n"
                       "bytes: 11 in " +
                       d / "out/files\n");
  EXPECT_EQ(r.err, "warning: " + d / "old/plugins" + " is a folder that " + d / "new/" +
                       " lacks: its files are removed, the folder stays on the machines\n"
                       "warning: " +
                       d / "new/logs" + " is an empty folder that " + d / "old/" +
                       " lacks: no operation makes a folder, so the machines will not have it\n");
  // A pipe is no terminal: no line of progress, whatever the work.
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
  // The whole script is compared, so the order counts: the removal, then the copies by path.
  // Changing a new file's text above changes its SHA256 line here, and a new length changes the
  // byte total.
  EXPECT_EQ(ReadFile(d / "out/UPDATE.INI"),
            "; Made by upd-check --make: 1 added, 1 changed, 1 removed.\n"
            "\n[UPDATE]\nATOMIC=1\n"
            "\n[OPER1]\nTYP=DELETE\nFILE=plugins/old.so\n"
            "\n[OPER2]\nTYP=COPY\nFILE=de/strings.dll\nSOURCE=files/de/strings.dll\n"
            "SHA256=959a45d44e6fcf58361ed004681556fe50129f2109e817dec098c00c9e5d2578\n"
            "\n[OPER3]\nTYP=COPY\nFILE=shop\nSOURCE=files/shop\n"
            "SHA256=a053f87a28799cf817a6b06bd1a6992bb8c02404c8196f50f6d563e720dbfe7c\n");
}

TEST(Make, WrongCommandLinesShowTheUsage) {
  TempDir d;
  // The first list is spelt as a vector so that the element type can be deduced; the bare braces
  // after it then convert. The lines lack the third folder, add an option that is not accepted
  // here, and give --version-entry three values instead of four.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--make", d / "old", d / "new"},
        {"--make", d / "old", d / "new", d / "out", "--sign"},
        {"--make", d / "old", d / "new", d / "out", "--version-entry", "a", "b", "c"}}) {
    const CommandResult r = Maker(args);
    EXPECT_EQ(r.exitCode, 2);
    // Neither old nor new exists here, so usage as the first output shows that the command line is
    // judged before the folders.
    EXPECT_TRUE(r.err.starts_with("usage: ")) << r.err;
    EXPECT_FALSE(PathExists(d / "out"));
  }
}

}  // namespace
