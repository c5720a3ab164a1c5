// The watch after an update ([UPDATE] CONFIRM): a unit is kept only once the
// application it updated has come up. The sample application is the
// application, installed as 1.0 and updated to a build of 2.0 that keeps
// running, or fails or ends as it starts; under Wine its Windows builds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string Exe() {
  return UnderWine() ? ".exe" : "";
}

std::string SampleApp(const std::string& build) {
  return (UnderWine() ? std::string(UPD_WINE_SAMPLEAPP_DIR) : std::string(UPD_SAMPLEAPP_DIR)) +
         "/sampleapp_" + build + Exe();
}

// The installed 1.0 updated to a build of 2.0, with its version entry: one
// unit that asks for a watch.
struct ConfirmUpdate {
  std::string build;
  std::string confirm = "2";
  bool restart = false;

  void LayOut(const Scenario& s) const {
    fs::copy_file(SampleApp("1_0"), s.Path("app/shop" + Exe()));
    fs::copy_file(SampleApp(build), s.Path("app/update/shop" + Exe()));
    s.Write("app/shop.ini", "[Main]\nVersionUpdate=1.0\n");
    s.Write("app/update/UPDATE.INI",
            "[UPDATE]\nCONFIRM=" + confirm + "\n[OPER1]\nTYP=COPY\nFILE=shop" + Exe() +
                (restart ? "\nRESTARTWINDOWS=1" : "") +
                "\n[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=VersionUpdate\n"
                "VALUE=2.0\n");
  }
};

// The sample application notes here when it runs and when it ends; a run
// of 2.0 that keeps running ends by itself a few seconds after it started.
const std::map<std::string, std::string> kAppEnvironment{{"SAMPLEAPP_LOG", "{ROOT}sampleapp.log"},
                                                         {"SAMPLEAPP_SECONDS", "4"}};

std::vector<std::string> Args(std::vector<std::string> more) {
  std::vector<std::string> args{"-w", "{APP}shop{EXE}", "-s"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The first line of log.dat that starts so; -1 when none does.
int LogIndex(const Scenario& s, const std::string& start) {
  const std::vector<std::string> lines = s.LogLines();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].starts_with(s.Expand(start))) return static_cast<int>(i);
  return -1;
}

// Whether the sample application noted this within a while: a program the
// tool starts is not awaited, and Wine takes a moment to bring one up.
bool AppNoted(const Scenario& s, const std::string& line, seconds within = seconds(15)) {
  const auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    // A Windows program writes its lines with CR LF.
    if (s.ReadIni("sampleapp.log").find(line + "\n") != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

std::string UpdatedTo(const Scenario& s, const std::string& build) {
  std::string differs;
  if (s.Read("app/shop" + Exe()) != ReadFile(SampleApp(build))) differs += "app/shop is not it; ";
  if (s.ReadIni("app/shop.ini") != "[Main]\nVersionUpdate=2.0\n") differs += "no version entry; ";
  for (const std::string& gone :
       {"app/update/shop" + Exe(), "app/_shop" + Exe(), std::string("app/update/update.journal")})
    if (s.Exists(gone)) differs += gone + " is left; ";
  return differs;
}

std::string RolledBack(const Scenario& s, const std::string& build) {
  std::string differs;
  if (s.Read("app/shop" + Exe()) != ReadFile(SampleApp("1_0"))) differs += "app/shop is new; ";
  if (s.Read("app/update/shop" + Exe()) != ReadFile(SampleApp(build)))
    differs += "the new file is not back; ";
  if (s.ReadIni("app/shop.ini") != "[Main]\nVersionUpdate=1.0\n") differs += "version entry; ";
  for (const std::string& gone : {"app/_shop" + Exe(), std::string("app/update/update.journal")})
    if (s.Exists(gone)) differs += gone + " is left; ";
  return differs;
}

// This process adopts what an ending process leaves running, as init does,
// so that it can tell the sample application kept running after the tool
// ended, and collect it when it ends.
class Adopter {
 public:
  Adopter() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~Adopter() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    if (adopted_ > 0 && ::kill(adopted_, SIGKILL) == 0) ::waitpid(adopted_, nullptr, 0);
  }
  Adopter(const Adopter&) = delete;
  Adopter& operator=(const Adopter&) = delete;

  /// The adopted process that runs program, with its state letter (R, S,
  /// Z, ...); none when there is none.
  std::optional<std::pair<pid_t, char>> Find(const std::string& program) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::error_code ignored;
      if (fs::read_symlink(entry.path() / "exe", ignored) != program) continue;
      // "pid (name) state ppid ...": the name holds no ") " here.
      const std::string stat = ReadFile(entry.path() / "stat");
      const size_t close = stat.rfind(") ");
      if (close == std::string::npos) continue;
      char state = 0;
      int parent = 0;
      if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &parent) != 2 ||
          parent != ::getpid())
        continue;
      adopted_ = std::stoi(entry.path().filename());
      return std::pair{adopted_, state};
    }
    return std::nullopt;
  }
  /// Waits for the adopted process to end: its wait status.
  int Collect() {
    int status = -1;
    ::waitpid(adopted_, &status, 0);
    adopted_ = -1;
    return status;
  }

 private:
  pid_t adopted_ = -1;
};

struct OutcomeCase {
  const char* name;
  const char* build;   // of 2.0
  const char* logged;  // the line that tells the outcome
  bool committed;
  std::vector<std::string> more = {"-d"};
  bool restart = false;
  bool linux = true, wine = true;
};

// Each way a new version can come up, or fail to: kept when it still runs
// at the end of the window or ended with 0 in it; else rolled back, with the
// old version started again and the run a failure. Without -d, or with a
// restart, there is nothing to watch: the run says so and commits.
TEST(ScenarioConfirm, TheNewVersionIsKeptOnlyWhenItComesUp) {
  const OutcomeCase cases[] = {
      {"keeps running", "2_0", "PROC:Confirm: Confirmed, still running after ", true},
      {"exits 0 at once", "2_0_exit0", "PROC:Confirm: Confirmed, exit code 0 after ", true},
      {"exits 3 after half a second", "2_0_exit3", "PROC:Confirm: Failed, exit code 3 after ",
       false},
      {"dies of a signal",
       "2_0_crash",
       "PROC:Confirm: Failed, signal 11 (",
       false,
       {"-d"},
       false,
       true,
       false},
      {"an access violation",
       "2_0_crash",
       "PROC:Confirm: Failed, exit code 0xC0000005 (an exception or a loader status) after ",
       false,
       {"-d"},
       false,
       false,
       true},
      // Nothing must wait for a click on a box that says so.
      {"a DLL it imports is missing",
       "2_0_nodll",
       "PROC:Confirm: Failed, exit code 0xC0000135 (an exception or a loader status) after ",
       false,
       {"-d"},
       false,
       false,
       true},
      {"no -d",
       "2_0",
       "PROC:Confirm: No watch, -d was not given, the application is not started: the run "
       "commits now",
       true,
       {}},
      {"a restart",
       "2_0",
       "PROC:Confirm: No watch, a restart is requested, the application is not started: the run "
       "commits now",
       true,
       {"-d"},
       true},
  };
  for (const OutcomeCase& c : cases) {
    if (!(UnderWine() ? c.wine : c.linux)) continue;
    SCOPED_TRACE(c.name);
    Scenario s;
    ConfirmUpdate{c.build, "2", c.restart}.LayOut(s);
    const bool watched = !c.more.empty() && !c.restart;
    std::optional<Adopter> adopter;
    if (!UnderWine() && c.committed && watched) adopter.emplace();

    const Scenario::Result r = s.Run(Args(c.more), kAppEnvironment);
    EXPECT_EQ(r.exitCode, c.committed ? 0 : 1) << r.stderrText;
    const int outcome = LogIndex(s, c.logged);
    EXPECT_GE(outcome, 0) << c.logged;
    if (watched) {
      // log.dat told of the watch before the application was started.
      const int watch = LogIndex(s, "PROC:Confirm: Watching for 2 s, until ");
      EXPECT_TRUE(watch >= 0 && watch < outcome);
    }
    if (c.committed) {
      EXPECT_EQ(UpdatedTo(s, c.build), "");
      EXPECT_GT(LogIndex(s, "PROC:Commit: {TOOL}update.journal"), outcome);
    } else {
      EXPECT_EQ(RolledBack(s, c.build), "");
      EXPECT_GE(LogIndex(s, "PROC:Rollback: Confirm failed: the application ended with "), 0);
      EXPECT_GE(LogIndex(s, "----:Rollback: Complete"), 0);
      EXPECT_GE(LogIndex(s, "----:Confirm: Old version started:{TOOL}..{/}SHOP" +
                                std::string(UnderWine() ? ".EXE" : "")),
                0);
      EXPECT_NE(r.stderrText.find("upd: EUpdateFailed: Confirm failed (the application ended with"),
                std::string::npos)
          << r.stderrText;
      if (r.boxes == 0) {
        EXPECT_TRUE(s.LogLines().back().starts_with("upd: EUpdateFailed: Confirm failed"))
            << s.LogLines().back();
      }
      EXPECT_TRUE(AppNoted(s, "sample application 1.0 running"));
    }
    if (c.restart) {
      EXPECT_TRUE(s.RestartRequested());
    }
    if (!watched) {
      std::this_thread::sleep_for(seconds(1));
      EXPECT_FALSE(s.Exists("sampleapp.log")) << "something was started";
    }
    if (std::string(c.build) != "2_0" || !watched) continue;
    // The new version runs on after the tool has ended, and ends by itself.
    EXPECT_TRUE(AppNoted(s, "sample application 2.0 running"));
    EXPECT_FALSE(AppNoted(s, "sample application 2.0 ends", seconds(0)));
    if (adopter) {
      // Not a zombie of the ended tool: adopted, running, collected here.
      const auto found = adopter->Find(s.Path("app/shop"));
      ASSERT_TRUE(found);
      EXPECT_NE(found->second, 'Z');
      const int status = adopter->Collect();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(AppNoted(s, "sample application 2.0 ends"));
  }
}

// A run killed while it watches leaves the unit unconfirmed: the next run
// closes the new version and rolls the unit back before it reads the
// script, which then runs again (here without -d: no watch, a commit).
TEST(ScenarioConfirm, AWatchCutShortIsRolledBackByTheNextRun) {
  Scenario s;
  ConfirmUpdate{"2_0", "60"}.LayOut(s);
  // The wrapper notes the tool's process id; exec keeps it.
  const std::vector<std::string> wrapper{"sh", "-c", "echo $$ > \"$0\"; exec \"$@\"",
                                         s.Path("tool.pid")};
  Scenario::Result first;
  std::thread run([&] { first = s.RunThrough(wrapper, Args({"-d"}), kAppEnvironment); });
  // Killed once the journal tells of the wait and the new version runs.
  const auto until = std::chrono::steady_clock::now() + seconds(60);
  while (std::chrono::steady_clock::now() < until &&
         (s.Read("app/update/update.journal").find("\nconfirm\t") == std::string::npos ||
          s.Read("sampleapp.log").find("2.0 running") == std::string::npos))
    std::this_thread::sleep_for(milliseconds(20));
  const std::string pid = s.Read("tool.pid");
  // Never a kill of 0, which would reach this test's own process group.
  if (std::atoi(pid.c_str()) > 1) ::kill(std::atoi(pid.c_str()), SIGKILL);
  run.join();
  ASSERT_EQ(first.exitCode, 128 + SIGKILL) << first.stderrText;
  // log.dat, saved before the start, tells of the watch that was cut short.
  EXPECT_TRUE(s.LogLines().back().starts_with("PROC:Confirm: Watching for 60 s, until "))
      << s.LogLines().back();
  EXPECT_EQ(s.Read("app/shop" + Exe()), ReadFile(SampleApp("2_0")));

  const Scenario::Result second = s.Run(Args({}), kAppEnvironment);
  EXPECT_EQ(second.exitCode, 0) << second.stderrText;
  const int rollback = LogIndex(s, "PROC:Rollback: unconfirmed run, its watch was to end ");
  EXPECT_GE(rollback, 0);
  EXPECT_GT(LogIndex(s, "----:Rollback: Complete"), rollback);
  EXPECT_GT(LogIndex(s, "PROC:Preflight: all or nothing"), LogIndex(s, "----:Rollback: Complete"));
  EXPECT_GE(LogIndex(s, "PROC:Confirm: No watch, -d was not given"), 0);
  EXPECT_EQ(UpdatedTo(s, "2_0"), "");
}

}  // namespace
