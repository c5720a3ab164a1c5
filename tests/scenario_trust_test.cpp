// A run as root on an update folder that an ordinary user filled: with a
// trusted key, only the signed bytes decide what it does. The attacker is a
// real other user (nobody, through setpriv) who can add and change files in
// the update folder and nowhere else the run looks; the tool is installed
// outside the folder and named it with -u. Without a trusted key the run is
// what it always was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "RunState.h"
#include "Text.h"
#include "support/Command.h"
#include "support/Scenario.h"
#include "support/Strace.h"
#include "support/Trust.h"
#include "support/Wine.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;

const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

// The attacker's step, as that user.
CommandResult AsNobody(std::vector<std::string> argv) {
  argv.insert(argv.begin(), kAsNobody.begin(), kAsNobody.end());
  return RunCommand(argv, CurrentEnvironment(), 30s);
}

// The same, left running until the returned process is killed.
class AsNobodyInBackground {
 public:
  explicit AsNobodyInBackground(std::vector<std::string> argv) {
    argv.insert(argv.begin(), kAsNobody.begin(), kAsNobody.end());
    pid_ = StartCommand(argv, CurrentEnvironment());
  }
  ~AsNobodyInBackground() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  AsNobodyInBackground(const AsNobodyInBackground&) = delete;
  AsNobodyInBackground& operator=(const AsNobodyInBackground&) = delete;

 private:
  int pid_;
};

struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// Everything below path becomes the user's own, as the files it copied in.
void GiveToNobody(const std::string& path) {
  ::lchown(path.c_str(), kNobody, kNobody);
  if (fs::is_directory(path))
    for (const auto& entry : fs::recursive_directory_iterator(path))
      ::lchown(entry.path().c_str(), kNobody, kNobody);
}

class Attack : public testing::Test {
 protected:
  void SetUp() override {
    if (UnderWine()) GTEST_SKIP() << "the attacker is a Linux user here; Wine's rows are below";
    if (::geteuid() != 0) GTEST_SKIP() << "the run under attack is root's";
    if (AsNobody({"true"}).exitCode != 0) GTEST_SKIP() << "setpriv cannot act as nobody here";
    // Whoever may reach the folders: the root and the application folder
    // are root's, as an installed application's are.
    ::chmod(s.Path("").c_str(), 0755);
    ::chmod(s.Path("app").c_str(), 0755);
    s.Write("app/shop", "OLD SHOP");
    ::chmod(s.Path("app/shop").c_str(), 0755);
  }

  // The publisher's signed update, laid into the folder by the user.
  void Stage(bool signedUpdate = true) {
    LayOut(s);
    if (signedUpdate) Sign(s, "a");
    GiveToNobody(s.Path("app/update"));
  }

  // A file the user writes into a place of its own (copied from one that
  // root laid out for it to read).
  void PlantAsNobody(const std::string& relative, const std::string& content) {
    s.Write("staged", content);
    ::chmod(s.Path("staged").c_str(), 0644);
    ASSERT_EQ(AsNobody({"cp", s.Path("staged"), s.Path(relative)}).exitCode, 0);
    fs::remove(s.Path("staged"));
  }

  Scenario::Result RunTrusted(const std::vector<std::string>& wrapper = {}) {
    std::map<std::string, std::string> env = trust.env();
    if (!wrapper.empty()) env.insert(kTracedEnvironment.begin(), kTracedEnvironment.end());
    return s.RunInstalled({"-u", "{TOOL}", "-w", "{APP}shop", "-s"}, env, wrapper);
  }

  bool Logged(const std::string& line) const {
    const std::vector<std::string> log = s.LogLines();
    return std::find(log.begin(), log.end(), s.Expand(line)) != log.end();
  }

  Scenario s;
  Trust trust{s, {"a"}};
};

// A journal laid beside a signed script is never rolled back: it would have
// written the attacker's bytes into a file of root's.
TEST_F(Attack, APlantedJournalIsNeverRead) {
  Stage();
  s.Write("victim.txt", "root's own");
  ::chmod(s.Path("victim.txt").c_str(), 0600);
  PlantAsNobody("app/update/update.journal", "upd journal 1\nscript\tx\nini\t" +
                                                 s.Path("victim.txt") +
                                                 "\texisted\tthe attacker's\nend\n");
  const Scenario::Result r = RunTrusted();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("victim.txt"), "root's own");
  EXPECT_TRUE(Logged(
      "----:Journal: Ignored, a trusted run keeps its journal elsewhere:{TOOL}update.journal"));
  EXPECT_EQ(s.Read("app/shop"), kNew);
}

// What the user did to the new file before the run reaches nothing of the
// installed one, which is root's: its own copy, with no bit that lets
// another write it or run it as its owner.
struct InstalledCase {
  const char* name;
  std::function<void(const Scenario&)> before;  // the user's steps; s.Path("home") is its own
  mode_t mode;
};

void PrintTo(const InstalledCase& c, std::ostream* os) {
  *os << c.name;
}

class InstalledFile : public Attack, public testing::WithParamInterface<InstalledCase> {};

TEST_P(InstalledFile, BelongsToTheRunAlone) {
  const InstalledCase& c = GetParam();
  Stage();
  fs::create_directories(s.Path("home"));
  GiveToNobody(s.Path("home"));
  c.before(s);
  const Scenario::Result r = RunTrusted();
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  ASSERT_EQ(s.Read("app/shop"), kNew);
  const struct stat st = StatOf(s.Path("app/shop"));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, c.mode);
  EXPECT_FALSE(s.Exists("app/update/shop")) << "the new file stays, as a move leaves none";
  // Whatever the user still holds of its file, the installed one stays.
  AsNobody({"sh", "-c", "echo EVIL > '" + s.Path("app/shop") + "'"});
  AsNobody({"sh", "-c", "echo EVIL > '" + s.Path("home/kept") + "'"});
  EXPECT_EQ(s.Read("app/shop"), kNew);
}

const InstalledCase kInstalledCases[] = {
    {"AsShipped", [](const Scenario&) {}, 0644},
    {"ExecutableBitKept",
     [](const Scenario& s) {
       AsNobody({"chmod", "0775", s.Path("app/update/shop")});
     },
     0755},
    {"SetuidAndWritableDropped",
     [](const Scenario& s) {
       AsNobody({"chmod", "06777", s.Path("app/update/shop")});
     },
     0755},
    {"HardLinkKept",
     [](const Scenario& s) {
       AsNobody({"ln", s.Path("app/update/shop"), s.Path("home/kept")});
     },
     0644},
};

INSTANTIATE_TEST_SUITE_P(Cases, InstalledFile, testing::ValuesIn(kInstalledCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The user swaps the new file's name with another file of its own while the
// run checks and installs it: what is installed is what was checked, or
// nothing. Bounded in tries; the old code installed the other file within a
// dozen.
TEST_F(Attack, ANameSwappedDuringTheRunInstallsNothingUnchecked) {
  Stage();
  int installed = 0, refused = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 25 && std::chrono::steady_clock::now() - start < 30s; ++round) {
    s.Write("app/shop", "OLD SHOP");
    s.Write("app/update/shop", kNew);
    s.Write("app/update/evil", "EVIL SHOP");
    GiveToNobody(s.Path("app/update"));
    Scenario::Result r;
    {
      AsNobodyInBackground swapper(
          {UPD_SWAP_NAMES, s.Path("app/update/shop"), s.Path("app/update/evil")});
      std::this_thread::sleep_for(5ms);
      r = RunTrusted();
    }
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const std::string now = s.Read("app/shop");
    ASSERT_TRUE(now == kNew || now == "OLD SHOP") << "round " << round << " installed: " << now;
    (now == kNew ? installed : refused) += 1;
    fs::remove(s.Path("app/update/shop"));
    fs::remove(s.Path("app/update/evil"));
  }
  std::cout << "[ race     ] checked and installed " << installed << ", refused " << refused
            << "\n";
}

// The user can neither take nor delay the lock of a run: in trusted mode it
// lies in the state folder, which the user cannot open; on a folder the user
// may not write, its file cannot be made by the user either.
TEST_F(Attack, TheLockIsOutOfTheUsersReach) {
  Stage();
  // Held where a run that trusts no key would take it: no matter.
  // One process that holds it: the shell locks its own descriptor, then
  // becomes the sleep, which a kill ends with the lock.
  AsNobodyInBackground holder(
      {"sh", "-c", "exec 9>'" + s.Path("app/update/upd.lock") + "' && flock 9 && exec sleep 60"});
  std::this_thread::sleep_for(300ms);
  ASSERT_NE(
      RunCommand({"flock", "-n", s.Path("app/update/upd.lock"), "true"}, CurrentEnvironment(), 10s)
          .exitCode,
      0)
      << "the user does not hold it";
  Scenario::Result r = RunTrusted();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("app/shop"), kNew);
  ASSERT_TRUE(fs::is_directory(s.Path("state")));
  EXPECT_EQ(StatOf(s.Path("state")).st_mode & 07777, 0700u);
  EXPECT_NE(AsNobody({"flock", "-n", s.Path("state/any.lock"), "true"}).exitCode, 0);

  // A root folder that trusts no key: the user cannot make the lock's file.
  Scenario plain;
  ::chmod(plain.Path("").c_str(), 0755);
  plain.Write("app/update/UPDATE.INI",
              "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=M\nPARAM=V\nVALUE=1\n");
  EXPECT_NE(AsNobody({"flock", "-n", plain.Path("app/update/upd.lock"), "true"}).exitCode, 0);
  r = plain.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
}

// A unit's journal holds the bytes of every INI file before the run: no
// user who could not read them may read it, killed mid-run or not.
class JournalSecrets : public Attack, public testing::WithParamInterface<bool> {};

TEST_P(JournalSecrets, AreNotTold) {
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const bool trusted = GetParam();
  s.Write("app/update/shop", kNew);
  s.Write("app/update/UPDATE.INI",
          "[UPDATE]\nATOMIC=1\nPRODUCT=shop\nSEQUENCE=1\n[OPER1]\nTYP=COPY\nFILE=shop\n"
          "[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=VersionUpdate\nVALUE=2.0\n");
  ASSERT_EQ(RunCommand({UPD_CHECK_BINARY, "--hash", s.Path("app/update/UPDATE.INI")},
                       CurrentEnvironment(), 30s)
                .exitCode,
            0);
  if (trusted) Sign(s, "a");
  s.Write("app/shop.ini", "[Main]\npassword=hunter2\n");
  ::chmod(s.Path("app/shop.ini").c_str(), 0600);
  // Killed at its first move, once the journal is written (a trusted run
  // renames its update mark into place before it).
  const std::vector<std::string> killer = {"strace",
                                           "-qq",
                                           "-o",
                                           s.Path("trace.txt"),
                                           "-e",
                                           "trace=renameat2,rename",
                                           "--inject=renameat2:signal=KILL"};
  const std::map<std::string, std::string> noTrust = {{"UPD_STATE_DIR", s.Path("state")}};
  std::map<std::string, std::string> env = trusted ? trust.env() : noTrust;
  env.insert(kTracedEnvironment.begin(), kTracedEnvironment.end());
  const Scenario::Result killed =
      s.RunInstalled({"-u", "{TOOL}", "-w", "{APP}shop", "-s"}, env, killer);
  EXPECT_NE(killed.exitCode, 0);
  EXPECT_TRUE(s.Exists(trusted ? "state" : "app/update/update.journal"));
  EXPECT_NE(AsNobody({"grep", "-rqs", "hunter2", s.Path("")}).exitCode, 0)
      << "the user read the secret";
  // The next run rolls back, and the file is as it was.
  const Scenario::Result again =
      s.RunInstalled({"-u", "{TOOL}", "-w", "{APP}shop", "-s"}, trusted ? trust.env() : noTrust);
  EXPECT_EQ(again.exitCode, 0) << again.stderrText;
  EXPECT_EQ(s.Read("app/shop.ini"), "[Main]\npassword=hunter2\nVersionUpdate=2.0\n");
  EXPECT_EQ(StatOf(s.Path("app/shop.ini")).st_mode & 07777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Modes, JournalSecrets, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Trusted" : "NoKey"; });

// Input of the trust path that is no signature or script of any sensible
// size is refused unread; log.dat takes nothing from a link in its place.
TEST_F(Attack, HugeFilesAreRefusedUnread) {
  Stage();
  ASSERT_EQ(AsNobody({"truncate", "-s", "1G", s.Path("app/update/UPDATE.INI.sig")}).exitCode, 0);
  Scenario::Result r = RunTrusted();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find("larger than 64 bytes"), std::string::npos) << r.stderrText;
  ASSERT_EQ(AsNobody({"truncate", "-s", "300M", s.Path("app/update/UPDATE.INI")}).exitCode, 0);
  r = RunTrusted();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find("the script cannot be read: larger than "), std::string::npos)
      << r.stderrText;
  EXPECT_EQ(s.Read("app/shop"), "OLD SHOP");
}

TEST_F(Attack, LogDatAsALinkGivesItNothing) {
  Stage();
  s.Write("program", "A SETUID PROGRAM");
  ::chmod(s.Path("program").c_str(), 04755);
  ASSERT_EQ(AsNobody({"ln", "-s", s.Path("program"), s.Path("app/update/log.dat")}).exitCode, 0);
  const Scenario::Result r = RunTrusted();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("program"), "A SETUID PROGRAM");
  EXPECT_EQ(StatOf(s.Path("program")).st_mode & 07777, 04755u);
  const struct stat log = StatOf(s.Path("app/update/log.dat"));
  EXPECT_TRUE(S_ISREG(log.st_mode));
  EXPECT_EQ(log.st_uid, 0u);
  EXPECT_EQ(log.st_mode & 07000, 0u);
}

// Without a trusted key nothing of this applies: the new file is moved in,
// its owner and all, as it always was.
TEST_F(Attack, WithoutATrustedKeyTheFileIsMovedAsAlways) {
  Stage(false);
  const struct stat staged = StatOf(s.Path("app/update/shop"));
  const Scenario::Result r = s.RunInstalled({"-u", "{TOOL}", "-w", "{APP}shop", "-s"},
                                            {{"UPD_STATE_DIR", s.Path("state")}});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  const struct stat installed = StatOf(s.Path("app/shop"));
  EXPECT_EQ(installed.st_ino, staged.st_ino);
  EXPECT_EQ(installed.st_uid, kNobody);
  EXPECT_FALSE(s.Exists("state"));
}

// The folder of trusted keys fails closed: whatever it holds that is no key
// of root's, or nothing at all where it is named, refuses every script.
struct KeyFolderCase {
  const char* name;
  std::function<void(const Scenario&)> lay;  // into trust/
  bool signedByA;
  std::optional<std::string> refusal;  // the reason's start after "{TOOL}UPDATE.INI: "
};

void PrintTo(const KeyFolderCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyFolder : public testing::TestWithParam<KeyFolderCase> {};

TEST_P(KeyFolder, FailsClosed) {
  if (UnderWine()) GTEST_SKIP() << "Windows keeps its keys in the registry (TrustedKeysKey below)";
  const KeyFolderCase& c = GetParam();
  if (std::string(c.name).find("Other") != std::string::npos && ::geteuid() != 0)
    GTEST_SKIP() << "another user's files are made by root";
  Scenario s;
  s.Write("app/shop", "OLD");
  LayOut(s);
  if (c.signedByA) Sign(s, "a");
  c.lay(s);
  const Scenario::Result r = s.Run(
      {"-s", "-x"}, {{"UPD_TRUSTED_KEYS", s.Path("trust")}, {"UPD_STATE_DIR", s.Path("state")}});
  if (!c.refusal) {
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(s.Read("app/shop"), kNew);
    return;
  }
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find("ESignatureError: " + s.Expand("Script refused: {TOOL}UPDATE.INI: ") +
                              s.Expand(*c.refusal)),
            std::string::npos)
      << r.stderrText;
  EXPECT_EQ(s.Read("app/shop"), "OLD");
}

void Key(const Scenario& s, const std::string& file, const std::string& key) {
  s.Write("trust/" + file, TheKeys().Public(key));
}

const KeyFolderCase kKeyFolderCases[] = {
    {"Missing", [](const Scenario&) {}, true, "the trusted keys {ROOT}trust: "},
    {"Empty", [](const Scenario& s) { fs::create_directories(s.Path("trust")); }, true,
     "the trusted keys {ROOT}trust: it holds no key"},
    {"UpperCaseNameSigned", [](const Scenario& s) { Key(s, "publisher.PEM", "a"); }, true,
     std::nullopt},
    {"UpperCaseNameUnsigned", [](const Scenario& s) { Key(s, "publisher.PEM", "a"); }, false,
     "not signed: no signature file"},
    {"PrivateKeyBesideIt",
     [](const Scenario& s) {
       Key(s, "a.pem", "a");
       s.Write("trust/secret.pem", ReadFile(TheKeys().Private("b")));
     },
     true, "trusted key {ROOT}trust/secret.pem: not a public key in PEM alone"},
    {"JunkBesideIt",
     [](const Scenario& s) {
       Key(s, "a.pem", "a");
       s.Write("trust/README", "keys go here\n");
     },
     true, "trusted key {ROOT}trust/README: not named *.pem"},
    {"FolderWritableByOthers",
     [](const Scenario& s) {
       Key(s, "a.pem", "a");
       ::chmod(s.Path("trust").c_str(), 0775);
     },
     true, "the trusted keys {ROOT}trust: others than its owner may write it"},
    {"FolderOfAnotherUser",
     [](const Scenario& s) {
       Key(s, "a.pem", "a");
       ::chown(s.Path("trust").c_str(), kNobody, kNobody);
     },
     true, "the trusted keys {ROOT}trust: it belongs to another user"},
    {"KeyOfAnotherUser",
     [](const Scenario& s) {
       Key(s, "a.pem", "a");
       ::chown(s.Path("trust/a.pem").c_str(), kNobody, kNobody);
     },
     true, "trusted key {ROOT}trust/a.pem: it belongs to another user"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyFolder, testing::ValuesIn(kKeyFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The Windows program under Wine, where every process is one user's: what
// can be shown is that a journal in the update folder is not read, that the
// installed file gets the security its folder passes on and not the new
// file's, and that the lock lies in a file of the state folder rather than
// in a mutex anyone may make first.
class WineTrusted : public testing::Test {
 protected:
  void SetUp() override {
    if (!UnderWine()) GTEST_SKIP() << "the Windows program under Wine";
    s.Write("app/shop", "OLD SHOP");
    LayOut(s);
    Sign(s, "a");
  }

  Scenario::Result RunTrusted() {
    return s.RunInstalled({"-u", "{TOOL}", "-w", "{APP}shop.exe", "-s"}, trust.env());
  }

  Scenario s;
  Trust trust{s, {"a"}};
};

// The tests' Windows program holding something of the run's until killed.
class WineHolder {
 public:
  explicit WineHolder(std::vector<std::string> args) {
    const std::string ready = folder_ / "ready";
    args.insert(args.begin(), {"/usr/lib/wine/wine64", UPD_WINE_TESTAPP});
    args.push_back(WinePath(ready));
    pid_ = StartCommand(args, WineSession::Get().Env());
    for (int i = 0; i < 3000 && !PathExists(ready); ++i) std::this_thread::sleep_for(10ms);
    holding_ = PathExists(ready);
  }
  ~WineHolder() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  WineHolder(const WineHolder&) = delete;
  WineHolder& operator=(const WineHolder&) = delete;
  bool holding() const { return holding_; }

 private:
  TempDir folder_;
  int pid_ = -1;
  bool holding_ = false;
};

TEST_F(WineTrusted, APlantedJournalIsNeverRead) {
  s.Write("victim.ini", "[Main]\r\nKey=root's own\r\n");
  s.Write("app/update/update.journal", "upd journal 1\nscript\tx\nini\t" +
                                           WinePath(s.Path("victim.ini")) +
                                           "\texisted\tthe attacker's\nend\n");
  const Scenario::Result r = RunTrusted();
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(s.Read("victim.ini"), "[Main]\r\nKey=root's own\r\n");
  const std::vector<std::string> log = s.LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      s.Expand("----:Journal: Ignored, a trusted run keeps its journal "
                               "elsewhere:{TOOL}update.journal")),
            log.end());
  EXPECT_EQ(s.Read("app/shop"), kNew);
}

// Wine keeps a file's access list as its mode: a new file that everyone may
// write is installed as a file of the folder's making, which is what a file
// made there now gets; moved (no trusted key), it keeps its own.
TEST(WineInstalledFile, TakesWhatItsFolderPassesOn) {
  if (!UnderWine()) GTEST_SKIP() << "the Windows program under Wine";
  for (const bool trusted : {true, false}) {
    SCOPED_TRACE(trusted ? "trusted" : "no trusted key");
    Scenario s;
    auto accessList = [&](const std::string& relative) {
      return WineSession::Get().Run({UPD_WINE_TESTAPP, "sddl", WinePath(s.Path(relative))}).out;
    };
    s.Write("app/shop", "OLD SHOP");
    LayOut(s);
    if (trusted) Sign(s, "a");
    const Trust trust(s, trusted ? std::vector<std::string>{"a"} : std::vector<std::string>{});
    ::chmod(s.Path("app/update/shop").c_str(), 0666);
    const std::string stagers = accessList("app/update/shop");
    s.Write("app/fresh", "a file the folder made");
    const std::string folders = accessList("app/fresh");
    ASSERT_NE(stagers, folders);
    const Scenario::Result r = s.RunInstalled({"-u", "{TOOL}", "-s", "-x"}, trust.env());
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_EQ(s.Read("app/shop"), kNew);
    EXPECT_EQ(accessList("app/shop"), trusted ? folders : stagers);
  }
}

TEST_F(WineTrusted, TheLockIsAFileOfTheStateFolder) {
  // The mutex the lock was, made first by another process: no matter now.
  std::string folder = s.Expand("{TOOL}");
  folder.pop_back();
  uint64_t hash = 14695981039346656037ull;
  for (const char c : UpperAZ(folder)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char name[64];
  std::snprintf(name, sizeof name, "Global\\upd-run-%016llx",
                static_cast<unsigned long long>(hash));
  {
    WineHolder squatter({"mutex", name, "60"});
    ASSERT_TRUE(squatter.holding());
    const Scenario::Result r = RunTrusted();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(s.Read("app/shop"), kNew);
  }
  // Its own lock, held by another: the run waits for it, then goes on; the
  // file goes with the run that held it.
  std::string file, error;
  ASSERT_TRUE(StateFileName(s.Expand("{TOOL}"), &file, &error)) << error;
  const std::string lock = "state/" + file + ".lock";
  s.Write("app/shop", "OLD SHOP");
  LayOut(s);
  Sign(s, "a");
  {
    WineHolder holder({"share-none", "3", WinePath(s.Path(lock))});
    ASSERT_TRUE(holder.holding());
    const Scenario::Result r = RunTrusted();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(s.Read("app/shop"), kNew);
  }
  EXPECT_FALSE(s.Exists(lock));
}

}  // namespace

namespace {

// Windows: a TrustedKeys key that exists means keys are trusted; without a
// usable value in it, every script is refused, the unsigned one included.
struct WindowsStoreCase {
  const char* name;
  std::vector<std::string> value;  // reg add's words after the key; empty: the key alone
  const char* refusal;
};

void PrintTo(const WindowsStoreCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowsTrustStore : public testing::TestWithParam<WindowsStoreCase> {};

TEST_P(WindowsTrustStore, FailsClosed) {
  if (!UnderWine()) GTEST_SKIP() << "the registry of the Windows program, under Wine";
  const WindowsStoreCase& c = GetParam();
  Scenario s;
  s.Write("app/shop", "OLD");
  LayOut(s);
  const Trust none(s, {});  // removes the key again when the scenario ends
  std::vector<std::string> add = {"reg", "add", kTrustedKeysKey};
  add.insert(add.end(), c.value.begin(), c.value.end());
  add.insert(add.end(), {"/f", "/reg:64"});
  ASSERT_EQ(WineSession::Get().Run(add).exitCode, 0);
  const Scenario::Result r = s.Run({"-s", "-x"}, none.env());
  WineSession::Get().Run({"reg", "delete", kTrustedKeysKey, "/f", "/reg:64"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find(c.refusal), std::string::npos) << r.stderrText;
  EXPECT_EQ(s.Read("app/shop"), "OLD");
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsTrustStore,
                         // reg add leaves the key's default value, empty, which is no key either.
                         testing::Values(WindowsStoreCase{"TheKeyAlone", {}, "Script refused: "},
                                         WindowsStoreCase{
                                             "NoStringValue",
                                             {"/v", "publisher", "/t", "REG_DWORD", "/d", "1"},
                                             "not a string value, so no key"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
