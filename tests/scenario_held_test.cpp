// Files that the replacement finds held open by another program, or marked
// read-only: the update waits for a held file a while, and deletes its own
// backups whatever their attributes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "support/Command.h"
#include "support/OtherVolume.h"
#include "support/Scenario.h"
#include "support/TempDir.h"
#include "support/Wine.h"

namespace {

const std::string kDetail = "----:ProcessOperationCopy: ";

// Another program that holds a file open without sharing its deletion, as
// a virus scanner may, for the given time: under Wine the tests' Windows
// program; on Linux a plain open descriptor, which no rename minds.
class Holder {
 public:
  Holder(const Scenario& s, const std::string& relative, int seconds) {
    if (!UnderWine()) {
      fd_ = ::open(s.Path(relative).c_str(), O_RDONLY | O_CLOEXEC);
      return;
    }
    const std::string ready = folder_ / "ready";
    pid_ = StartCommand({"/usr/lib/wine/wine64", UPD_WINE_TESTAPP, "hold", std::to_string(seconds),
                         WinePath(s.Path(relative)), WinePath(ready)},
                        WineSession::Get().Env());
    for (int i = 0; i < 3000 && !PathExists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    holding_ = PathExists(ready);
  }
  ~Holder() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool holding() const { return UnderWine() ? holding_ : fd_ >= 0; }

 private:
  TempDir folder_;
  int pid_ = -1;
  int fd_ = -1;
  bool holding_ = false;
};

// What a move of the Windows program reports, as a Windows error code.
std::string MoveError(const Scenario& s, const std::string& from, const std::string& to,
                      bool replace) {
  std::vector<std::string> args = {UPD_WINE_TESTAPP, "move", WinePath(s.Path(from)),
                                   WinePath(s.Path(to))};
  if (replace) args.push_back("replace");
  std::string out = WineSession::Get().Run(args).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The decision rests on how the system reports a held file: a move of it
// is a sharing violation, a replace over it is refused as access denied, as
// Windows reports them.
TEST(ScenarioHeld, WineReportsAHeldFileAsWindowsDoes) {
  if (!UnderWine()) GTEST_SKIP() << "an open file never stops a rename on Linux";
  Scenario s;
  s.Write("app/held", "OLD");
  s.Write("app/other", "NEW");
  Holder holder(s, "app/held", 30);
  ASSERT_TRUE(holder.holding());
  EXPECT_EQ(MoveError(s, "app/held", "app/moved", false), "32");  // ERROR_SHARING_VIOLATION
  EXPECT_EQ(MoveError(s, "app/other", "app/held", true), "5");    // ERROR_ACCESS_DENIED
  EXPECT_EQ(s.Read("app/held"), "OLD");
}

struct HeldCase {
  const char* name;
  const char* held;  // below the root
  int seconds;
  bool replaced;
};

class ScenarioHeldFile : public testing::TestWithParam<HeldCase> {};

// Held for a short while, the file is replaced after the wait; held for
// longer than 10 s, the replacement fails after the wait, with both files
// as they were. On Linux nothing waits: an open file moves.
TEST_P(ScenarioHeldFile, IsWaitedForTenSecondsAtMost) {
  const HeldCase& c = GetParam();
  Scenario s;
  s.Write("app/shop.dat", "OLD");
  s.Write("app/update/shop.dat", "NEW");
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop.dat\n");
  Holder holder(s, c.held, c.seconds);
  ASSERT_TRUE(holder.holding());
  const auto start = std::chrono::steady_clock::now();
  Scenario::Result r = s.Run({"-w", "{APP}shop.exe", "-s"});
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  const std::vector<std::string> log = s.LogLines();
  const bool waits = UnderWine();
  const bool replaced = c.replaced || !waits;
  const std::string heldPath =
      std::string(c.held) == "app/shop.dat" ? "{APPUP}shop.dat" : "{TOOLUP}shop.dat";
  EXPECT_EQ(std::count(log.begin(), log.end(), s.Expand(kDetail + "File in use:" + heldPath)),
            waits ? 1 : 0);
  EXPECT_EQ(s.Read("app/shop.dat"), replaced ? "NEW" : "OLD");
  EXPECT_EQ(s.Exists("app/update/shop.dat"), !replaced);
  EXPECT_FALSE(s.Exists("app/_shop.dat"));
  EXPECT_EQ(std::count(log.begin(), log.end(), kDetail + "Operacja OK"), replaced ? 1 : 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), kDetail + "Error restore File"), replaced ? 0 : 1);
  if (!waits) return;
  if (c.replaced) {
    EXPECT_GT(took, 1.0);
  } else {
    EXPECT_GT(took, 9.5);
    EXPECT_LT(took, 25.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioHeldFile,
    testing::Values(HeldCase{"OldFileForAWhile", "app/shop.dat", 2, true},
                    HeldCase{"NewFileForAWhile", "app/update/shop.dat", 2, true},
                    HeldCase{"OldFileTooLong", "app/shop.dat", 30, false},
                    HeldCase{"NewFileTooLong", "app/update/shop.dat", 30, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An INI file held open for a while by another program is written after
// the wait, as a held file of COPY is replaced.
TEST(ScenarioHeld, IniFileIsWrittenAfterTheWait) {
  Scenario s;
  s.Write("app/shop.ini", "[Main]\r\nVersion=1.0\r\n");
  s.Write("app/update/UPDATE.INI",
          "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n");
  Holder holder(s, "app/shop.ini", 2);
  ASSERT_TRUE(holder.holding());
  const auto start = std::chrono::steady_clock::now();
  Scenario::Result r = s.Run({"-w", "{APP}shop.exe", "-s"});
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("app/shop.ini"), "[Main]\r\nVersion=2.0\r\n");
  if (UnderWine()) {
    EXPECT_GT(took, 1.0);
  }
}

struct ReadOnlyCase {
  const char* name;
  mode_t oldMode, newMode;
  bool backupNameTaken;              // a read-only file under the backup's name, which stays
  bool toolFolderElsewhere = false;  // on another file system: each move is a copy
};

class ScenarioReadOnly : public testing::TestWithParam<ReadOnlyCase> {};

// A read-only old file (Windows keeps the attribute as the mode bits under
// Wine) goes to its backup, which is deleted all the same; the file put in
// place keeps the attributes it came with, and its next update replaces it
// as well.
TEST_P(ScenarioReadOnly, BackupIsDeletedWhateverItsAttributes) {
  const ReadOnlyCase& c = GetParam();
  Scenario s;
  std::optional<ToolFolderOnAnotherVolume> elsewhere;
  if (c.toolFolderElsewhere && elsewhere.emplace(s).path().empty())
    GTEST_SKIP() << "/dev/shm is on the same file system as the tests";
  s.Write("app/shop.dat", "OLD");
  ASSERT_EQ(chmod(s.Path("app/shop.dat").c_str(), c.oldMode), 0);
  if (c.backupNameTaken) {
    s.Write("app/_shop.dat", "OLDER");
    ASSERT_EQ(chmod(s.Path("app/_shop.dat").c_str(), 0444), 0);
  }
  s.Write("app/update/UPDATE.INI", "[OPER1]\nTYP=COPY\nFILE=shop.dat\n");
  for (const char* content : {"NEW", "NEWER"}) {
    SCOPED_TRACE(content);
    s.Write("app/update/shop.dat", content);
    ASSERT_EQ(chmod(s.Path("app/update/shop.dat").c_str(), c.newMode), 0);
    Scenario::Result r = s.Run({"-w", "{APP}shop.exe", "-s"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const std::vector<std::string> log = s.LogLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), kDetail + "Operacja OK"), 1);
    EXPECT_EQ(s.Read("app/shop.dat"), content);
    EXPECT_EQ(s.Exists("app/_shop.dat"), c.backupNameTaken);
    EXPECT_FALSE(s.Exists("app/_shop.dat.upd-old"));
    EXPECT_FALSE(s.Exists("app/update/shop.dat"));
    for (const auto& entry : std::filesystem::directory_iterator(s.Path("app")))
      EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    struct stat st {};
    ASSERT_EQ(stat(s.Path("app/shop.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, c.newMode & 0222);
    for (const std::string& line : log)
      EXPECT_EQ(line.find("Leftover backup removed"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScenarioReadOnly,
                         testing::Values(ReadOnlyCase{"OldFileReadOnly", 0444, 0644, false},
                                         ReadOnlyCase{"NewFileShippedReadOnly", 0644, 0444, false},
                                         ReadOnlyCase{"BackupNameTakenReadOnly", 0644, 0644, true},
                                         ReadOnlyCase{"NewFileReadOnlyFromAnotherVolume", 0644,
                                                      0444, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
