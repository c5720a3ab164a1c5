// A run of an update that is one unit, killed at every call that changes a
// file, then run once more with the same switches: the update ends applied,
// with nothing of either run left behind. With one of the new files taken
// away before the second run, it ends as it was before the first instead,
// unless the killed run had got as far as its commit.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "support/Scenario.h"
#include "support/Strace.h"
#include "support/UnitUpdate.h"
#include "support/Wine.h"

namespace {

namespace fs = std::filesystem;

Scenario::Result TracedRun(const Scenario& s, const std::string& inject = "") {
  return s.RunThrough(StraceWrapper(s.Path("trace.txt"), inject), {"-s", "-x"}, kTracedEnvironment);
}

// What the kill at point and the run after it left, described; empty when
// the update ended applied, or with one new file taken away before the
// second run, as it was before the first.
// With leftover, a file lies under lib.so's backup name before the run (a
// plain run cut short left it there, or the application ships it): it stays
// as it was, and the unit keeps the old lib.so under a name of its own.
std::string AfterKillAndRerun(const TracedCall& point, bool takeOneAway, bool leftover = false) {
  Scenario s;
  UnitUpdate().LayOut(s);
  if (leftover) s.Write("app/_lib.so", "A LEFTOVER");
  const auto before = Files(s);
  const std::string registryBefore = Registry(s);
  Scenario::Result r = TracedRun(s, KillAt(point));
  if (r.exitCode != 128 + 9) return "not killed: " + r.stderrText;

  std::string taken;
  for (const auto& [path, content] : UnitUpdate::NewFiles())
    if (takeOneAway && taken.empty() && s.Read(path) == content) taken = path;
  if (!taken.empty()) fs::remove(s.Path(taken));
  r = s.Run({"-s", "-x"});
  if (taken.empty()) {
    if (r.exitCode != 0) return "the second run failed: " + r.stderrText;
    if (leftover && s.Read("app/_lib.so") != "A LEFTOVER") return "app/_lib.so was not kept";
    return NotAllNew(s, leftover ? "app/_lib.so" : "");
  }
  std::string differs;
  if (r.exitCode != 1) differs += "the second run did not fail; ";
  auto now = Files(s);
  auto expected = before;
  expected.erase(taken);
  if (now != expected) {
    for (const auto& [path, state] : expected)
      if (now[path] != state) differs += path + " is '" + now[path] + "'; ";
    for (const auto& [path, state] : now)
      if (!expected.contains(path)) differs += path + " was left; ";
  }
  if (const std::string registry = Registry(s); registry != registryBefore)
    differs += "the registry is " + registry + "; ";
  return differs;
}

void Sweep(const std::vector<TracedCall>& points, const char* name, bool leftover = false) {
  ASSERT_FALSE(points.empty());
  int failed = 0;
  for (const TracedCall& point : points) {
    for (bool takeOneAway : {false, true}) {
      if (leftover && takeOneAway) continue;
      const std::string differs = AfterKillAndRerun(point, takeOneAway, leftover);
      EXPECT_EQ(differs, "") << "killed at " << point.line
                             << (takeOneAway ? ", a new file taken away" : "");
      failed += !differs.empty();
    }
  }
  std::cout << "[ crash    ] " << name << ": " << points.size()
            << (leftover ? " kill points, each run again"
                         : " kill points, each run again as it was and with a new file taken away")
            << "; " << failed << " not whole\n";
  testing::Test::RecordProperty("crash_points", static_cast<int>(points.size()));
}

// The calls of a complete run.
std::vector<TracedCall> CompleteRunCalls(Scenario& s, const std::string& kept = "") {
  UnitUpdate().LayOut(s);
  Scenario::Result r = TracedRun(s);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(NotAllNew(s, kept), "");
  return ParseTrace(s.Read("trace.txt"));
}

TEST(CrashUnit, EveryKilledRunEndsAppliedOrAsBefore) {
  if (UnderWine())
    GTEST_SKIP() << "kills are made at the Linux build's system calls; the Windows sweep follows";
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  Scenario complete;
  std::vector<TracedCall> points;
  for (const TracedCall& call : CallsBetween(CompleteRunCalls(complete), "UPDATE.INI", "log.dat"))
    if (ChangesFiles(call)) points.push_back(call);
  Sweep(points, "one unit");
}

// The same with a file under a backup's name before the run: a kill at any
// step, the one that moves the old file aside included, is finished or
// undone by the next run, and the file stays.
TEST(CrashUnit, WithAFileUnderABackupsNameEveryKilledRunEndsApplied) {
  if (UnderWine()) GTEST_SKIP() << "kills are made at the Linux build's system calls";
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  Scenario complete;
  complete.Write("app/_lib.so", "A LEFTOVER");
  std::vector<TracedCall> points;
  for (const TracedCall& call :
       CallsBetween(CompleteRunCalls(complete, "app/_lib.so"), "UPDATE.INI", "log.dat"))
    if (ChangesFiles(call)) points.push_back(call);
  Sweep(points, "one unit, a file under a backup's name", true);
}

// The Windows program, killed at each call it makes on a file of the run
// (Wine's server makes the renames for it, see WindowsCrashPoints).
TEST(WindowsCrashUnit, EveryKilledRunEndsAppliedOrAsBefore) {
  if (!UnderWine()) GTEST_SKIP() << "the Windows program runs under Wine only";
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  Scenario complete;
  const std::string root = complete.Path("");
  std::vector<TracedCall> points;
  for (const TracedCall& call : CompleteRunCalls(complete)) {
    const size_t at = call.line.find("<" + root);
    if (at == std::string::npos) continue;
    const std::string path = call.line.substr(at + 1, call.line.find('>', at) - at - 1);
    if (fs::is_directory(path) || path.ends_with("UPDATE.INI") || path.ends_with("upd.exe") ||
        path.ends_with("log.dat"))
      continue;
    points.push_back(call);
  }
  Sweep(points, "one unit, Windows program");
}

}  // namespace
