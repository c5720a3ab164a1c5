// TYP=DELETE: one file of the application removed, passing over one that
// is gone already; a folder and a path outside the application folder are
// refused, and a refusal keeps the version entry out as a failed copy does.
// In a unit the removed file waits under its backup name until the commit,
// and a roll back puts it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "Errors.h"
#include "support/ScriptRun.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kVersionEntry =
    "[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=VersionUpdate\nVALUE=2.0\n";

// The lines of the DELETE section alone, its prefix taken off the detail lines.
Lines DeleteLines(const Lines& all) {
  Lines lines;
  bool in = false;
  for (const std::string& line : all) {
    if (line.starts_with("PROC:")) in = line.starts_with("PROC:ProcessOperationDelete:");
    if (!in) continue;
    const std::string detail = "----:ProcessOperationDelete: ";
    lines.push_back(line.starts_with(detail) ? line.substr(detail.size()) : line);
  }
  return lines;
}

struct DeleteCase {
  const char* name;
  std::map<std::string, std::string> before;  // below the application folder; "<dir>": a folder
  std::string file;                           // FILE
  Lines lines;                                // after the PROC line; {APP}: the application folder
  std::map<std::string, std::string> after;   // "": gone
  bool versionWritten;
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
  *os << c.name;
}

class DeleteTest : public testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteTest, Plain) {
  const DeleteCase& c = GetParam();
  ScriptRun r;
  for (const auto& [path, content] : c.before) {
    if (content == "<dir>")
      std::filesystem::create_directories(r.App(path));
    else
      WriteFile(r.App(path), content);
  }
  r.RunLoop("[OPER1]\nTYP=DELETE\nFILE=" + c.file + "\n" + kVersionEntry);
  Lines expected = {"PROC:ProcessOperationDelete: OPER1"};
  for (std::string line : c.lines) {
    if (const size_t at = line.find("{APP}"); at != std::string::npos)
      line.replace(at, 5, r.App(""));
    expected.push_back(line);
  }
  EXPECT_EQ(DeleteLines(r.log), expected);
  for (const auto& [path, content] : c.after) {
    if (content.empty())
      EXPECT_FALSE(PathExists(r.App(path))) << path;
    else if (content == "<dir>")
      EXPECT_TRUE(std::filesystem::is_directory(r.App(path))) << path;
    else
      EXPECT_EQ(ReadFile(r.App(path)), content) << path;
  }
  EXPECT_EQ(ReadFile(r.App("shop.ini")).find("VersionUpdate=2.0") != std::string::npos,
            c.versionWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteTest,
    testing::Values(
        DeleteCase{"RemovesTheFileAndLeavesNoBackup",
                   {{"old.so", "OLD"}},
                   "old.so",
                   {"LFileName=old.so", "FileOld:{APP}old.so", "Operacja OK"},
                   {{"old.so", ""}, {"_old.so", ""}},
                   true},
        DeleteCase{"InAFolderBelowTheApplication",
                   {{"lib/old.so", "OLD"}, {"lib/kept.so", "KEPT"}},
                   "lib/old.so",
                   {"LFileName=old.so", "FileOld:{APP}lib/old.so", "Operacja OK"},
                   {{"lib/old.so", ""}, {"lib/kept.so", "KEPT"}},
                   true},
        // Removed by an earlier run, or never there: done.
        DeleteCase{
            "MissingCountsAsRemoved",
            {},
            "old.so",
            {"LFileName=old.so", "FileOld:{APP}old.so", "Not found, nothing to remove:{APP}old.so"},
            {},
            true},
        // "_old.so" may be the application's own: it stays, the backup
        // takes a name of the tool's own; one of those beside the file is
        // a leftover and goes first.
        DeleteCase{"BackupNameTakenStays",
                   {{"old.so", "OLD"}, {"_old.so", "OWN"}, {"_old.so.upd-old", "OLDER"}},
                   "old.so",
                   {"LFileName=old.so", "FileOld:{APP}old.so",
                    "Leftover backup removed:{APP}_old.so.upd-old", "Operacja OK"},
                   {{"old.so", ""}, {"_old.so", "OWN"}, {"_old.so.upd-old", ""}},
                   true},
        DeleteCase{"FolderIsRefused",
                   {{"plugins/x.so", "X"}},
                   "plugins",
                   {"LFileName=plugins", "FileOld:{APP}plugins", "Refused, a folder:{APP}plugins"},
                   {{"plugins/x.so", "X"}},
                   false},
        DeleteCase{
            "ClimbingOutIsRefused",
            {{"lib/x.so", "X"}},
            "lib/../../x.so",
            {"LFileName=x.so", "Refused, it lies outside the application folder:lib/../../x.so"},
            {{"lib/x.so", "X"}},
            false},
        DeleteCase{"AbsolutePathIsRefused",
                   {{"x.so", "X"}},
                   "/etc/x.so",
                   {"LFileName=x.so", "Refused, it lies outside the application folder:/etc/x.so"},
                   {{"x.so", "X"}},
                   false},
        DeleteCase{"NoFileNameIsRefused",
                   {{"lib/x.so", "X"}},
                   "lib/",
                   {"LFileName=", "Refused, it names no file:lib/"},
                   {{"lib/x.so", "X"}},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// In a unit the file waits under its backup name: the commit removes it, a
// roll back puts the file back.
TEST(DeleteInAUnit, CommitRemovesTheBackupAndARollBackPutsTheFileBack) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "rolled back" : "committed");
    ScriptRun r;
    WriteFile(r.App("old.so"), "OLD");
    // A folder where the INI file should go makes the write after it fail.
    if (fails) std::filesystem::create_directories(r.App("shop.ini"));
    const std::string script =
        "[UPDATE]\nATOMIC=1\n[OPER1]\nTYP=DELETE\nFILE=old.so\n" + kVersionEntry;
    if (fails) {
      EXPECT_THROW(r.RunLoop(script), EUpdateFailed);
      EXPECT_EQ(ReadFile(r.App("old.so")), "OLD");
      EXPECT_NE(
          std::find(r.log.begin(), r.log.end(), "----:Rollback: File restored:" + r.App("old.so")),
          r.log.end());
    } else {
      r.RunLoop(script);
      EXPECT_FALSE(PathExists(r.App("old.so")));
    }
    EXPECT_FALSE(PathExists(r.App("_old.so")));
    EXPECT_FALSE(PathExists(r.Tool("update.journal")));
  }
}

// The pre-flight refuses what the removal would refuse, before any change.
TEST(DeleteInAUnit, PreflightRefusesAFolderAndAPathOutside) {
  ScriptRun r;
  WriteFile(r.App("shop"), "OLD");
  WriteFile(r.App("plugins/x.so"), "X");
  WriteFile(r.Tool("shop"), "NEW");
  EXPECT_THROW(r.RunLoop("[UPDATE]\nATOMIC=1\n[OPER1]\nTYP=COPY\nFILE=shop\n"
                         "[OPER2]\nTYP=DELETE\nFILE=plugins\n[OPER3]\nTYP=DELETE\nFILE=../x\n"),
               EUpdateFailed);
  for (const std::string& line :
       Lines{"----:Preflight: OPER2: Refused, a folder:" + r.App("plugins"),
             "----:Preflight: OPER3: Refused, it lies outside the application folder:../x"})
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), line), r.log.end()) << line;
  EXPECT_EQ(ReadFile(r.App("shop")), "OLD");
  EXPECT_EQ(ReadFile(r.Tool("shop")), "NEW");
}

}  // namespace
