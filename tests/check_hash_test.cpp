#include <gtest/gtest.h>

#include <filesystem>

#include "Text.h"
#include "support/CheckRun.h"
#include "support/Command.h"
#include "support/MountNamespace.h"
#include "support/Strace.h"
#include "support/TempDir.h"

namespace {

const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// One new file missing, another there: the script keeps every byte, since
// a checksum written for part of the update would ship a half-checked one.
TEST(UpdCheckHash, MissingNewFileWritesNothing) {
  TempDir dir;
  WriteFile(dir / "update/shop", "abc");
  const std::string script = "[OPER1]\nTYP=COPY\nFILE=shop\n[OPER2]\nTYP=COPY\nFILE=gone.so\n";
  WriteFile(dir / "update/UPDATE.INI", script);
  const CheckRun run = RunUpdCheck({"--hash", "update/UPDATE.INI"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(ReadFile(dir / "update/UPDATE.INI"), script);
}

// The new files are looked for where upd would look: in the tool folder
// given (else the script's), by the file name part of FILE, in any letter
// case; a checksum already right is left as it stands.
TEST(UpdCheckHash, FindsTheNewFilesAsUpdDoes) {
  TempDir dir;
  WriteFile(dir / "tool/Shop", "abc");
  WriteFile(dir / "tool/extra.so", "abc");
  const std::string kept = "[OPER2]\nTYP=COPY\nFILE=lib/EXTRA.SO\nSHA256=" + kAbc + "\n";
  WriteFile(dir / "scripts/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=SHOP\n" + kept);
  const CheckRun run =
      RunUpdCheck({"--hash", "scripts/UPDATE.INI", "--tool-dir", "tool"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "[OPER1] SHOP " + kAbc + "\n[OPER2] EXTRA.SO " + kAbc + "\n");
  EXPECT_EQ(ReadFile(dir / "scripts/UPDATE.INI"),
            "[OPER1]\nTYP=COPY\nFILE=SHOP\nSHA256=" + kAbc + "\n" + kept);
}

// SOURCE names where a new file lies below the tool folder, two of one name
// among them; one that leads out of it writes nothing.
TEST(UpdCheckHash, FindsTheNewFilesWhereSourceSays) {
  TempDir dir;
  WriteFile(dir / "update/files/de/strings.dll", "abc");
  WriteFile(dir / "update/files/en/strings.dll", "ab");
  const std::string both =
      "[OPER1]\nTYP=COPY\nFILE=de/strings.dll\nSOURCE=files/de/strings.dll\n"
      "[OPER2]\nTYP=COPY\nFILE=en/strings.dll\nSOURCE=files/en/strings.dll\n";
  WriteFile(dir / "update/UPDATE.INI", both);
  CheckRun run = RunUpdCheck({"--hash", "update/UPDATE.INI"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            "[OPER1] strings.dll " + kAbc +
                "\n[OPER2] strings.dll "
                "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603\n");

  const std::string out = "[OPER1]\nTYP=COPY\nFILE=shop\nSOURCE=../shop\n";
  WriteFile(dir / "update/UPDATE.INI", out);
  WriteFile(dir / "shop", "abc");
  run = RunUpdCheck({"--hash", "update/UPDATE.INI"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(ReadFile(dir / "update/UPDATE.INI"), out);
}

// Beside the tool folder another install's folder may differ in letter case
// only: the checksum is that of the tool folder's own file.
TEST(UpdCheckHash, TakesTheToolFolderNotItsCaseVariant) {
  TempDir dir;
  WriteFile(dir / "app/update/shop", "abc");
  WriteFile(dir / "App/update/shop", "the other install's");
  WriteFile(dir / "app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop\n");
  const CheckRun run = RunUpdCheck({"--hash", "app/update/UPDATE.INI"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "[OPER1] shop " + kAbc + "\n");
}

// A read error of the disk on a new file: the same, with the reason.
TEST(UpdCheckHash, UnreadableNewFileWritesNothing) {
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  WriteFile(dir / "shop", "abc");
  const std::string script = "[OPER1]\nTYP=COPY\nFILE=shop\n";
  WriteFile(dir / "UPDATE.INI", script);
  Environment env = CurrentEnvironment();
  for (const auto& [key, value] : kTracedEnvironment) env[key] = value;
  const CommandResult run =
      RunCommand({"strace", "-qq", "-o", "/dev/null", "-P", dir / "shop", "-e", "trace=read",
                  "--inject=read:error=EIO", UPD_CHECK_BINARY, "--hash", dir / "UPDATE.INI"},
                 env, std::chrono::seconds(60));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("cannot read " + UpperAZ(dir.path()) + "shop: Input/output error"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(dir / "UPDATE.INI"), script);
}

// A script that cannot be written: the error says why, and nothing changes.
TEST(UpdCheckHash, UnwritableScriptIsAnErrorWithTheReason) {
  TempDir dir;
  WriteFile(dir / "update/shop", "abc");
  const std::string script = "[OPER1]\nTYP=COPY\nFILE=shop\n";
  WriteFile(dir / "update/UPDATE.INI", script);
  const NamespaceRun run = InMountNamespace([&]() -> std::string {
    if (std::string failure = BindReadOnly(dir / "update"); !failure.empty())
      return "cannot mount: " + failure;
    const CommandResult check =
        RunCommand({UPD_CHECK_BINARY, "--hash", dir / "update/UPDATE.INI"}, CurrentEnvironment(),
                   std::chrono::seconds(60));
    const std::string expected = "cannot write SHA256 into [OPER1]: ";
    if (check.exitCode != 2) return "exit code " + std::to_string(check.exitCode);
    if (check.err.find(expected) == std::string::npos ||
        check.err.find("Read-only file system") == std::string::npos)
      return "error output: " + check.err;
    return "";
  });
  if (!run.made || run.report.rfind("cannot mount: ", 0) == 0)
    GTEST_SKIP() << "no private mount namespace here: " << run.report;
  EXPECT_EQ(run.report, "");
  EXPECT_EQ(ReadFile(dir / "update/UPDATE.INI"), script);
}

// A script its owner marked read-only keeps every byte, also for root, who
// could replace it; one whose checksums are right already needs no write.
TEST(UpdCheckHash, ReadOnlyScriptStaysAsItIs) {
  TempDir dir;
  WriteFile(dir / "shop", "abc");
  const std::string script = "[OPER1]\nTYP=COPY\nFILE=shop\n";
  WriteFile(dir / "UPDATE.INI", script);
  std::filesystem::permissions(dir / "UPDATE.INI", std::filesystem::perms(0444));
  const CheckRun refused = RunUpdCheck({"--hash", "UPDATE.INI"}, dir.path());
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(ReadFile(dir / "UPDATE.INI"), script);
  EXPECT_EQ(std::filesystem::status(dir / "UPDATE.INI").permissions(),
            std::filesystem::perms(0444));

  const std::string hashed = script + "SHA256=" + kAbc + "\n";
  std::filesystem::permissions(dir / "UPDATE.INI", std::filesystem::perms(0644));
  WriteFile(dir / "UPDATE.INI", hashed);
  std::filesystem::permissions(dir / "UPDATE.INI", std::filesystem::perms(0444));
  const CheckRun unchanged = RunUpdCheck({"--hash", "UPDATE.INI"}, dir.path());
  EXPECT_EQ(unchanged.exitCode, 0);
  EXPECT_EQ(unchanged.output, "[OPER1] shop " + kAbc + "\n");
  EXPECT_EQ(ReadFile(dir / "UPDATE.INI"), hashed);
}

// A new file that is a symbolic link would go in place as the link: its
// checksum is not taken through it.
TEST(UpdCheckHash, NewFileThatIsALinkWritesNothing) {
  TempDir dir;
  WriteFile(dir / "elsewhere", "abc");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "shop");
  const std::string script = "[OPER1]\nTYP=COPY\nFILE=shop\n";
  WriteFile(dir / "UPDATE.INI", script);
  const CheckRun run = RunUpdCheck({"--hash", "UPDATE.INI"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(ReadFile(dir / "UPDATE.INI"), script);
}

TEST(UpdCheckHash, WrongUseAndUnreadableScriptAreErrors) {
  TempDir dir;
  EXPECT_EQ(RunUpdCheck({"--hash"}, dir.path()).exitCode, 2);
  EXPECT_EQ(RunUpdCheck({"--hash", "a.ini", "b.ini"}, dir.path()).exitCode, 2);
  EXPECT_EQ(RunUpdCheck({"--hash", "missing.ini"}, dir.path()).exitCode, 2);
}

}  // namespace
