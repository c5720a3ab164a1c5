#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "IniFile.h"
#include "Registry.h"
#include "Text.h"
#include "platform/files.h"
#include "platform/posix/reg-store.h"
#include "platform/posix/resolve.h"
#include "support/CheckRun.h"
#include "support/EnvGuard.h"
#include "support/Scenario.h"

namespace {

const char* kScript =
    "[OPER1]\n"
    "TYP=COPY\n"
    "FILE=shop\n"
    "SHUTDOWN=1\n"
    "[OPER2]\n"
    "TYP=COPY\n"
    "FILE=plugins/extra.so\n"
    "SOURCE=lib/extra.so\n"
    "RESTARTWINDOWS=1\n"
    "[OPER3]\n"
    "TYP=COPY\n"
    "FILE=absent.so\n"
    "[OPER4]\n"
    "TYP=INI\n"
    "FILE=conf/shop.ini\n"
    "SECTION=Main\n"
    "PARAM=VersionUpdate\n"
    "VALUE=2.0\n"
    "[OPER5]\n"
    "TYP=REG\n"
    "KEY=Software\\Shop\n"
    "OPER=1\n"
    "FIELDNAME=Version\n"
    "VALUE=2.0\n"
    "[OPER6]\n"
    "TYP=REG\n"
    "ROOT=$80000001\n"
    "KEY=\\Software\\Shop\n"
    "OPER=2\n"
    "FIELDNAME=Build\n"
    "VALUE=$FFFFFFFF\n"
    "[OPER7]\n"
    "TYP=REG\n"
    "KEY=Software\\Shop\\Dates\n"
    "OPER=3\n"
    "VALUE=36526\n"
    "[OPER8]\n"
    "TYP=copy\n"
    "FILE=shop\n"
    "[OPER9]\n"
    "TYP=DELETE\n"
    "FILE=old.so\n";

// The plan's lines, grouped by the operation they belong to ("start" and
// "finish" for the lines before and after): label -> value.
using Block = std::multimap<std::string, std::string>;

std::map<std::string, Block> ParsePlan(const std::string& text) {
  std::map<std::string, Block> blocks;
  std::string current;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    // A note in parentheses after the label may hold a colon of its own.
    if (const size_t note = line.find(" ("); note < colon && line.find("): ", note) != line.npos)
      colon = line.find("): ", note) + 1;
    if (line.rfind("  ", 0) != 0) {
      current = line.substr(0, colon);
      blocks[current].emplace("", line.substr(colon + 2));
    } else {
      blocks[current].emplace(line.substr(2, colon - 2), line.substr(colon + 2));
    }
  }
  return blocks;
}

// The value of the line with this label, its note in parentheses aside.
std::string Value(const Block& block, const std::string& label) {
  for (const auto& [name, value] : block)
    if (name == label || name.rfind(label + " (", 0) == 0) return value;
  return "<none: " + label + ">";
}

bool HasLine(const Block& block, const std::string& label) {
  return block.count(label) > 0;
}

std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    tree[entry.path()] = entry.is_directory() ? "<dir>" : ReadFile(entry.path());
  return tree;
}

std::string HexBytes(const std::string& data) {
  std::string out;
  char byte[4];
  for (unsigned char c : data) {
    std::snprintf(byte, sizeof byte, out.empty() ? "%02X" : " %02X", c);
    out += byte;
  }
  return out;
}

bool LogHas(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// What the plan says, the real run then does: the same paths in the run
// log, the files moved where the plan put them, the INI entry and the
// registry values with the data bytes it showed, the same finish.
TEST(UpdCheckPlan, RunDoesWhatThePlanSaid) {
  Scenario sc;
  sc.Write("app/shop", "shop 1.0");
  sc.Write("app/update/shop", "shop 2.0");
  sc.Write("app/update/lib/extra.so", "extra 2.0");
  sc.Write("app/old.so", "old 1.0");
  sc.Write("app/update/UPDATE.INI", kScript);
  std::filesystem::create_directories(sc.Path("app/conf"));  // INI writes make no directory
  const std::vector<std::string> args = {"-w", "{APP}shop", "-s"};

  std::vector<std::string> planArgs = {"--plan", "--tool-dir", sc.Path("app/update")};
  for (const std::string& a : args) planArgs.push_back(sc.Expand(a));
  const auto before = Tree(sc.root().path());
  const CheckRun plan = RunUpdCheck(planArgs, sc.root().path());
  ASSERT_EQ(plan.exitCode, 0) << plan.output;
  EXPECT_EQ(Tree(sc.root().path()), before) << "the plan changed files";
  const auto blocks = ParsePlan(plan.output);

  const Scenario::Result run = sc.Run(args);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const std::vector<std::string> log = sc.LogLines();

  // COPY: the paths of the plan are those of the run log, and the files went there.
  for (const char* section : {"OPER1", "OPER2"}) {
    const Block& b = blocks.at(section);
    ASSERT_TRUE(HasLine(b, "new file (there)")) << section;
    const std::string newFile = Value(b, "new file"), oldFile = Value(b, "replaces");
    EXPECT_TRUE(LogHas(log, "----:ProcessOperationCopy: FileNew:" + newFile)) << newFile;
    EXPECT_TRUE(LogHas(log, "----:ProcessOperationCopy: FileOld:" + oldFile)) << oldFile;
    EXPECT_EQ(platform::FileAge(newFile), -1) << section << ": the new file is gone";
    EXPECT_NE(platform::FileAge(oldFile), -1) << section << ": the replaced file is there";
    EXPECT_TRUE(HasLine(b, "backup (deleted once the new file is in place)")) << section;
    EXPECT_EQ(platform::FileAge(Value(b, "backup")), -1) << section;
  }
  EXPECT_EQ(ReadFile(platform::ResolveCase(Value(blocks.at("OPER1"), "replaces"))), "shop 2.0");
  EXPECT_EQ(ReadFile(platform::ResolveCase(Value(blocks.at("OPER2"), "replaces"))), "extra 2.0");
  EXPECT_EQ(Value(blocks.at("OPER2"), "restart at the end"), "requested");
  EXPECT_TRUE(HasLine(blocks.at("OPER1"), "replaces (there)"));
  EXPECT_TRUE(
      HasLine(blocks.at("OPER2"), "replaces (missing, the file is installed for the first time)"));

  ASSERT_TRUE(HasLine(blocks.at("OPER3"), "new file (missing, nothing is replaced)"));
  const std::string absent = Value(blocks.at("OPER3"), "new file");
  EXPECT_TRUE(LogHas(log, "----:ProcessOperationCopy: Source not found:" + absent));

  // INI: the file of the plan holds the entry of the plan.
  const Block& ini = blocks.at("OPER4");
  EXPECT_TRUE(LogHas(log, "----:INI:" + Value(ini, "INI file")));
  EXPECT_EQ(Value(ini, "entry"), "[Main] VersionUpdate=2.0");
  EXPECT_EQ(TIniFile(Value(ini, "INI file")).ReadString("Main", "VersionUpdate", "<none>"), "2.0");

  // REG: the store holds the values of the plan, byte for byte.
  EnvGuard store("UPD_REGISTRY_DIR", sc.Path("registry"));
  std::string error;
  const auto hkcu = platform::ReadRegistryFile(kHKeyCurrentUser, &error);
  ASSERT_TRUE(hkcu) << error;
  for (const char* section : {"OPER5", "OPER6", "OPER7"}) {
    const Block& b = blocks.at(section);
    std::string key = Value(b, "registry key");
    ASSERT_EQ(key.rfind("HKEY_CURRENT_USER\\", 0), 0u) << key;
    key = key.substr(std::string("HKEY_CURRENT_USER\\").size());
    const std::string name = Value(b, "value") == "(default)" ? "" : Value(b, "value");
    const auto value = hkcu->GetValue(platform::SplitKeyPath(key), name);
    ASSERT_TRUE(value) << section << " " << key << " " << name;
    EXPECT_EQ(HexBytes(value->data), Value(b, "data")) << section;
    const std::map<uint32_t, std::string> types = {
        {1, "REG_SZ"}, {3, "REG_BINARY"}, {4, "REG_DWORD"}};
    EXPECT_EQ(types.at(value->type), Value(b, "type")) << section;
  }
  EXPECT_EQ(Value(blocks.at("OPER6"), "data"), "FF FF FF FF");
  EXPECT_EQ(Value(blocks.at("OPER7"), "data"), "00 00 00 00 C0 D5 E1 40");

  EXPECT_EQ(Value(blocks.at("OPER8"), "skipped"), "TYP is none of COPY, INI, REG and DELETE");
  for (const auto& [section, block] : blocks)
    EXPECT_EQ(HasLine(block, "skipped"), section == "OPER8") << section;
  // DELETE: the file of the plan is gone, by the path of the run log.
  const std::string removed = Value(blocks.at("OPER9"), "removes");
  EXPECT_TRUE(HasLine(blocks.at("OPER9"), "removes (there)"));
  EXPECT_TRUE(LogHas(log, "----:ProcessOperationDelete: FileOld:" + removed)) << removed;
  EXPECT_EQ(platform::FileAge(removed), -1);
  EXPECT_EQ(platform::FileAge(Value(blocks.at("OPER9"), "backup")), -1);
  EXPECT_TRUE(blocks.count("OPER10"));
  EXPECT_NE(plan.output.find("finish: asks the system to restart"), std::string::npos);
  EXPECT_TRUE(sc.RestartRequested());
}

// The plan takes upd's switches as upd does, the tool directory as given.
TEST(UpdCheckPlan, SettingsAndFinishFollowTheSwitches) {
  Scenario sc;
  sc.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop\n");
  const CheckRun plan =
      RunUpdCheck({"--plan", "--tool-dir", sc.Path("app/update/"), "-z", sc.Path("app/shop"), "-d"},
                  sc.root().path());
  ASSERT_EQ(plan.exitCode, 0) << plan.output;
  const auto blocks = ParsePlan(plan.output);
  EXPECT_EQ(Value(blocks.at("start"), ""),
            "terminates every running process whose program file is " + sc.Expand("{APPUP}SHOP"));
  EXPECT_EQ(Value(blocks.at("OPER1"), "new file (missing, nothing is replaced)"),
            sc.Expand("{TOOLUP}shop"));
  EXPECT_NE(plan.output.find("finish: starts " + sc.Expand("{TOOL}../SHOP")), std::string::npos)
      << plan.output;
  EXPECT_NE(plan.output.find("  FCloseApplication: SHOP\n"), std::string::npos) << plan.output;
}

// FILE naming the new file itself: the plan foresees that nothing changes.
TEST(UpdCheckPlan, NewFileReplacingItselfStaysWhereItWas) {
  Scenario sc;
  sc.Write("app/update/shop", "shop 2.0");
  sc.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=update/shop\n");
  const std::vector<std::string> args = {"-w", "{APP}shop", "-s"};
  const CheckRun plan =
      RunUpdCheck({"--plan", "--tool-dir", sc.Path("app/update"), "-w", sc.Path("app/shop"), "-s"},
                  sc.root().path());
  const auto blocks = ParsePlan(plan.output);
  EXPECT_TRUE(HasLine(blocks.at("OPER1"),
                      "replaces (the new file itself, which goes to the backup and back: "
                      "nothing changes)"))
      << plan.output;
  ASSERT_EQ(sc.Run(args).exitCode, 0);
  EXPECT_EQ(sc.Read("app/update/shop"), "shop 2.0");
  EXPECT_FALSE(sc.Exists("app/update/_shop"));
}

// Checked copies: the plan says whether each new file matches its checksum
// now, and the run moves only the one that does.
TEST(UpdCheckPlan, ChecksumsSayWhetherTheNewFileMatchesNow) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  Scenario sc;
  sc.Write("app/update/shop", "abc");
  sc.Write("app/update/extra.so", "abd");
  sc.Write("app/update/lib.so", "abc");
  sc.Write("app/update/UPDATE.INI",
           "[OPER1]\nTYP=COPY\nFILE=shop\nSHA256=" + abc +
               "\n[OPER2]\nTYP=COPY\nFILE=extra.so\nSHA256=" + abc +
               "\n[OPER3]\nTYP=COPY\nFILE=lib.so\nSHA256=abc\n"
               "[OPER4]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=VersionUpdate\nVALUE=2\n");
  const CheckRun plan =
      RunUpdCheck({"--plan", "--tool-dir", sc.Path("app/update"), "-s"}, sc.root().path());
  ASSERT_EQ(plan.exitCode, 0) << plan.output;
  const auto blocks = ParsePlan(plan.output);
  EXPECT_EQ(Value(blocks.at("OPER1"), "checksum (matches now)"), abc) << plan.output;
  EXPECT_TRUE(HasLine(blocks.at("OPER1"), "backup (deleted once the new file is in place)"));
  EXPECT_EQ(Value(blocks.at("OPER2"),
                  "checksum (does not match now, the file has "
                  "a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9, nothing is "
                  "replaced, the copy fails)"),
            abc)
      << plan.output;
  EXPECT_FALSE(HasLine(blocks.at("OPER2"), "replaces (there)"));
  EXPECT_TRUE(HasLine(blocks.at("OPER3"),
                      "checksum (no SHA-256, which is 64 hexadecimal digits, nothing is replaced, "
                      "the copy fails)"))
      << plan.output;
  EXPECT_EQ(Value(blocks.at("OPER4"), "version entry"),
            "left out when a COPY before it fails that counts (of TORMEXA.EXE, BRISKULA.EXE, or "
            "a file with a SHA256 checksum)")
      << plan.output;

  ASSERT_EQ(sc.Run({"-s", "-x"}).exitCode, 0);
  EXPECT_EQ(sc.Read("app/shop"), "abc");
  EXPECT_TRUE(sc.Exists("app/update/extra.so"));
  EXPECT_TRUE(sc.Exists("app/update/lib.so"));
  EXPECT_FALSE(sc.Exists("app/shop.ini"));
}

// A file under the backup's name beside the old file, and an old file in two
// spellings: the plan says what the run then does.
TEST(UpdCheckPlan, TakenNamesAsTheRunFindsThem) {
  Scenario sc;
  sc.Write("app/shop", "shop 1.0");
  sc.Write("app/_shop", "shop 0.9");
  sc.Write("app/update/shop", "shop 2.0");
  sc.Write("app/LIB.SO", "lib 1");
  sc.Write("app/lib.so", "lib 2");
  sc.Write("app/update/Lib.so", "lib 3");
  sc.Write("app/update/UPDATE.INI",
           "[OPER1]\nTYP=COPY\nFILE=shop\n[OPER2]\nTYP=COPY\nFILE=Lib.so\n");
  const CheckRun plan =
      RunUpdCheck({"--plan", "--tool-dir", sc.Path("app/update"), "-s"}, sc.root().path());
  ASSERT_EQ(plan.exitCode, 0) << plan.output;
  const auto blocks = ParsePlan(plan.output);
  EXPECT_EQ(Value(blocks.at("OPER1"),
                  "backup (the name _shop is taken, by a file of the application's own or one a "
                  "run left, which stays; deleted once the new file is in place)"),
            sc.Expand("{APP}_shop.upd-old"))
      << plan.output;
  EXPECT_EQ(Value(blocks.at("OPER2"),
                  "replaces (more than one name matches it without regard to letter case: "
                  "nothing is moved)"),
            sc.Expand("{APP}Lib.so"))
      << plan.output;

  ASSERT_EQ(sc.Run({"-s", "-x"}).exitCode, 0);
  EXPECT_EQ(sc.Read("app/shop"), "shop 2.0");
  EXPECT_EQ(sc.Read("app/_shop"), "shop 0.9");
  EXPECT_FALSE(sc.Exists("app/_shop.upd-old"));
  EXPECT_EQ(sc.Read("app/LIB.SO") + sc.Read("app/lib.so"), "lib 1lib 2");
  EXPECT_TRUE(sc.Exists("app/update/Lib.so"));
}

// An INI entry that upd cannot store: the plan shows it refused and ends
// there, and the run fails at it and writes nothing after it.
TEST(UpdCheckPlan, RefusedIniEntryEndsThePlanAsItEndsTheRun) {
  Scenario sc;
  sc.Write("app/update/UPDATE.INI",
           "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=a=b\nVALUE=1\n"
           "[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Key\nVALUE=2\n");
  const CheckRun plan =
      RunUpdCheck({"--plan", "--tool-dir", sc.Path("app/update"), "-s"}, sc.root().path());
  ASSERT_EQ(plan.exitCode, 0) << plan.output;
  const auto blocks = ParsePlan(plan.output);
  EXPECT_EQ(Value(blocks.at("OPER1"),
                  "entry (refused, it cannot be stored as one entry: the write fails, and the run "
                  "ends here)"),
            "[Main] a=b=1")
      << plan.output;
  EXPECT_FALSE(blocks.count("OPER2")) << plan.output;

  EXPECT_EQ(sc.Run({"-s", "-x"}).exitCode, 1);
  EXPECT_FALSE(sc.Exists("app/shop.ini"));
}

TEST(UpdCheckPlan, UnreadableScriptRunsNothing) {
  Scenario sc;
  const CheckRun plan =
      RunUpdCheck({"--plan", "--tool-dir", sc.Path("app/update"), "-s", "-d"}, sc.root().path());
  EXPECT_EQ(plan.exitCode, 2);
  EXPECT_NE(plan.output.find("cannot be read"), std::string::npos) << plan.output;
  EXPECT_NE(plan.output.find("OPER1: missing or without a key: the run ends here"),
            std::string::npos)
      << plan.output;
}

}  // namespace

namespace {

// A script that is one unit: the plan says so and shows the pre-flight as
// the run would make it now, and the run agrees.
TEST(UpdCheckPlan, AUnitShowsItsPreflight) {
  Scenario sc;
  sc.Write("app/update/shop", "abc");
  sc.Write("app/update/UPDATE.INI",
           "[UPDATE]\nATOMIC=1\n[OPER1]\nTYP=COPY\nFILE=shop\n[OPER2]\nTYP=COPY\nFILE=lib.so\n"
           "[OPER3]\nTYP=REG\nKEY=Software\\Shop\nOPER=4\n");
  const CheckRun plan =
      RunUpdCheck({"--plan", "--tool-dir", sc.Path("app/update"), "-s"}, sc.root().path());
  ASSERT_EQ(plan.exitCode, 0) << plan.output;
  for (const std::string& line :
       {std::string("unit: all or nothing ([UPDATE] ATOMIC): the first failure undoes every "
                    "change, and only "
                    "a complete run restarts or starts the application"),
        "pre-flight: OPER2: Source not found:" + UpperAZ(sc.Path("app/update/")) + "lib.so",
        std::string("pre-flight: OPER3: OPER is none of 1, 2 and 3"),
        std::string("pre-flight: the run changes nothing and fails")})
    EXPECT_NE(plan.output.find(line + "\n"), std::string::npos) << line << "\n" << plan.output;

  EXPECT_EQ(sc.Run({"-s", "-x"}).exitCode, 1);
  EXPECT_EQ(sc.Read("app/update/shop"), "abc");
  EXPECT_FALSE(sc.Exists("app/shop"));
}

// A unit that asks for a watch: the plan shows it at the finish where the
// run would keep it, and says why not where it would not.
TEST(UpdCheckPlan, AWatchIsShownAtTheFinishOrWhyThereIsNone) {
  Scenario sc;
  sc.Write("app/update/shop", "abc");
  const std::string script = "[UPDATE]\nCONFIRM=2\n[OPER1]\nTYP=COPY\nFILE=shop\n";
  const std::string key = " ([UPDATE] CONFIRM=2): ";
  const struct {
    std::vector<std::string> args;
    const char* restart;
    std::string finish;
  } cases[] = {
      {{"-w", "{APP}shop", "-s", "-d"},
       "",
       "finish: starts " + sc.Path("app/update/") + "../SHOP and watches it for 2 s" + key +
           "still running then, or ended with exit code 0, the unit is committed; ended "
           "otherwise, or not started, every change is undone, the old version is started "
           "again and the run fails"},
      {{"-w", "{APP}shop", "-s"},
       "",
       "finish: no watch" + key +
           "-d was not given, the application is not started; the unit is committed at the "
           "end of the walk"},
      {{"-s", "-d"},
       "",
       "finish: no watch" + key +
           "-d has no application to start, none is named (-w or -z); the unit is committed at "
           "the end of the walk"},
      {{"-w", "{APP}shop", "-s", "-d"},
       "RESTARTWINDOWS=1\n",
       "finish: no watch" + key +
           "a restart is requested, the application is not started; the unit is committed at "
           "the end of the walk"},
  };
  for (const auto& c : cases) {
    sc.Write("app/update/UPDATE.INI", script + c.restart);
    std::vector<std::string> args{"--plan", "--tool-dir", sc.Path("app/update/")};
    for (const std::string& arg : c.args) args.push_back(sc.Expand(arg));
    const CheckRun plan = RunUpdCheck(args, sc.root().path());
    ASSERT_EQ(plan.exitCode, 0) << plan.output;
    EXPECT_NE(plan.output.find("unit: all or nothing ([UPDATE] CONFIRM): "), std::string::npos)
        << plan.output;
    EXPECT_NE(plan.output.find(c.finish + "\n"), std::string::npos) << c.finish << "\n"
                                                                    << plan.output;
  }
}

// Without -w or -z the program path is a folder, which no process runs:
// the run terminates nothing, before the operations or for SHUTDOWN, and
// the plan says so instead of naming the folder as a program.
TEST(UpdCheckPlan, WithoutAProgramNothingIsTerminated) {
  Scenario sc;
  sc.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop\nSHUTDOWN=1\n");
  const CheckRun plan =
      RunUpdCheck({"--plan", "--tool-dir", sc.Path("app/update/"), "-s", "-d"}, sc.root().path());
  ASSERT_EQ(plan.exitCode, 0) << plan.output;
  const auto blocks = ParsePlan(plan.output);
  const std::string nothing =
      "terminates nothing: no program file is named (-w or -z), and no "
      "process runs the folder " +
      sc.Expand("{APP}");
  EXPECT_EQ(Value(blocks.at("start"), ""), nothing);
  EXPECT_EQ(Value(blocks.at("OPER1"), "closes first"), nothing);
  EXPECT_EQ(plan.output.find("every running"), std::string::npos) << plan.output;
}

// An INI section that writes the script itself: the plan marks it, since
// the run reads the script again after the write and may then differ from
// the plan, as it does here.
TEST(UpdCheckPlan, WriteIntoTheScriptItselfIsMarked) {
  Scenario sc;
  sc.Write("app/update/new.so", "new");
  sc.Write("app/update/UPDATE.INI",
           "[OPER1]\nTYP=INI\nFILE=update/UPDATE.INI\nSECTION=OPER2\nPARAM=FILE\nVALUE=new.so\n"
           "[OPER2]\nTYP=COPY\n");
  const CheckRun plan =
      RunUpdCheck({"--plan", "--tool-dir", sc.Path("app/update/"), "-s", "-x"}, sc.root().path());
  ASSERT_EQ(plan.exitCode, 0) << plan.output;
  const auto blocks = ParsePlan(plan.output);
  ASSERT_TRUE(blocks.count("OPER1")) << plan.output;
  EXPECT_TRUE(HasLine(blocks.at("OPER1"),
                      "INI file (the update script itself: the run reads it again after this "
                      "write, so what follows may differ from this plan)"))
      << plan.output;
  EXPECT_EQ(Value(blocks.at("OPER1"), "INI file"), sc.Path("app/update/UPDATE.INI"));

  const Scenario::Result r = sc.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(sc.Read("app/new.so"), "new");  // the plan foresaw no FILE, so no move
}

}  // namespace
