// A run killed part-way through a script of two replacements and the
// version entry, then the same script run again: the update ends complete,
// or the log says what is missing. The run is killed before every call of
// the operations that changes a file (a kill before any other call leaves
// the same files as one before the next such call), then right after the
// first replacement by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "support/Scenario.h"
#include "support/Strace.h"
#include "support/Wine.h"

namespace {

const std::string kDetail = "----:ProcessOperationCopy: ";

struct Update {
  std::string first;  // name of the first file replaced
  std::string script() const {
    return "[OPER1]\nTYP=COPY\nFILE=" + first +
           "\n[OPER2]\nTYP=COPY\nFILE=lib.so\n"
           "[OPER3]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=VersionUpdate\nVALUE=2.0\n";
  }
  void LayOut(const Scenario& s) const {
    s.Write("app/" + first, "OLD 1");
    s.Write("app/update/" + first, "NEW 1");
    s.Write("app/lib.so", "OLD 2");
    s.Write("app/update/lib.so", "NEW 2");
    s.Write("app/shop.ini", "[Main]\nVersionUpdate=1.0\n");
    s.Write("app/update/UPDATE.INI", script());
  }
};

const std::string kVersionWritten = "[Main]\nVersionUpdate=2.0\n";

// The calls of the operations in a complete run, from the first open of
// the script to the first touch of log.dat.
std::vector<TracedCall> OperationCalls(const Update& update) {
  Scenario s;
  update.LayOut(s);
  Scenario::Result r =
      s.RunThrough(StraceWrapper(s.Path("trace.txt")), {"-s", "-x"}, kTracedEnvironment);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  return CallsBetween(ParseTrace(s.Read("trace.txt")), "UPDATE.INI", "log.dat");
}

// Kills a run at point, then runs the script again to its end.
Scenario::Result KillThenRerun(const Scenario& s, const Update& update, const TracedCall& point) {
  update.LayOut(s);
  Scenario::Result r = s.RunThrough(StraceWrapper(s.Path("trace.txt"), KillAt(point)), {"-s", "-x"},
                                    kTracedEnvironment);
  EXPECT_EQ(r.exitCode, 128 + 9) << "not killed at " << point.line << "\n" << r.stderrText;
  return s.Run({"-s", "-x"});
}

bool Logged(const Scenario& s, const std::string& line) {
  const std::vector<std::string> log = s.LogLines();
  return std::find(log.begin(), log.end(), s.Expand(line)) != log.end();
}

TEST(CrashRerun, EveryKilledRunIsCompletedByTheNextRun) {
  if (UnderWine())
    GTEST_SKIP() << "kills and faults are made at the Linux build's system calls and mounts";
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const Update update{"shop"};
  std::vector<TracedCall> points;
  for (const TracedCall& call : OperationCalls(update))
    if (ChangesFiles(call)) points.push_back(call);
  ASSERT_FALSE(points.empty());
  int staleBackups = 0;
  for (const TracedCall& point : points) {
    SCOPED_TRACE("killed at " + point.line);
    Scenario s;
    Scenario::Result r = KillThenRerun(s, update, point);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(s.Read("app/shop"), "NEW 1");
    EXPECT_EQ(s.Read("app/lib.so"), "NEW 2");
    EXPECT_EQ(s.Read("app/shop.ini"), kVersionWritten);
    EXPECT_FALSE(s.Exists("app/update/shop") || s.Exists("app/update/lib.so"));
    EXPECT_FALSE(Logged(s, kDetail + "Error restore File"));
    // A kill between the move into place and the deletion of the backup
    // leaves the backup: the old file, whole, under the backup name.
    for (const auto& [backup, old] : {std::pair{"app/_shop", "OLD 1"}, {"app/_lib.so", "OLD 2"}}) {
      if (!s.Exists(backup)) continue;
      EXPECT_EQ(s.Read(backup), old);
      ++staleBackups;
    }
  }
  std::cout << "[ crash    ] killed and run again: " << points.size()
            << " crash points that change files, backups left by a kill: " << staleBackups << "\n";
}

// The point right after the first file was replaced and its backup
// deleted: the next call of the run.
TracedCall AfterFirstReplacement(const Update& update) {
  const std::vector<TracedCall> points = OperationCalls(update);
  auto unlink = std::find_if(points.begin(), points.end(), [&](const TracedCall& call) {
    return call.line.find("_" + update.first + "\"") != std::string::npos &&
           call.name.starts_with("unlink");
  });
  EXPECT_TRUE(unlink != points.end() && unlink + 1 != points.end()) << "no backup deletion traced";
  return unlink != points.end() && unlink + 1 != points.end() ? *(unlink + 1) : TracedCall{};
}

// Killed after the first file was replaced: the rerun finds its new file
// gone and says so, and does the rest. For an application whose
// replacement decides the version entry, that counts as a failed
// replacement: the files end complete, and the log says why the version
// entry is missing.
TEST(CrashRerun, KilledAfterTheFirstReplacementTheRerunDoesTheRest) {
  if (UnderWine())
    GTEST_SKIP() << "kills and faults are made at the Linux build's system calls and mounts";
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    Update update;
    std::string iniLine, ini;
  };
  const Case cases[] = {
      {{"shop"}, "----:ProcessOperationINI: Write Sucefull", kVersionWritten},
      {{"TORMEXA.EXE"},
       "----:ProcessOperationINI: Unable set Version (\"copy\" failed)",
       "[Main]\nVersionUpdate=1.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update.first);
    Scenario s;
    Scenario::Result r = KillThenRerun(s, c.update, AfterFirstReplacement(c.update));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(Logged(s, kDetail + "Source not found:{TOOLUP}" + c.update.first));
    EXPECT_TRUE(Logged(s, kDetail + "Operacja OK"));
    EXPECT_TRUE(Logged(s, c.iniLine));
    EXPECT_EQ(s.Read("app/" + c.update.first), "NEW 1");
    EXPECT_EQ(s.Read("app/lib.so"), "NEW 2");
    EXPECT_EQ(s.Read("app/shop.ini"), c.ini);
  }
}

}  // namespace
