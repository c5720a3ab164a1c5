// Where the tool lies decides where its script, log.dat and the
// application's files are: a place it cannot read ends the run before
// anything is touched, and the root folder is a place like any other.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

const char* kLinuxOnly = "the places are made with Linux folders, mounts and chroot";

const char* kScript = "[OPER1]\nTYP=INI\nFILE=written.ini\nSECTION=Main\nPARAM=Key\nVALUE=1\n";

bool RootHolds(const char* name) {
  struct stat st;
  return ::lstat((std::string("/") + name).c_str(), &st) == 0;
}

// A folder path longer than the system hands out for a running program
// (4096 bytes) is made one step at a time below the root, the tool is
// started from inside it, and the tree is removed by the same shell.
TEST(ScenarioToolPlace, UnreadableOwnPathEndsTheRunBeforeAnythingIsTouched) {
  if (UnderWine()) GTEST_SKIP() << kLinuxOnly;
  Scenario s;
  s.Write("script", kScript);
  const bool rootLogBefore = RootHolds("log.dat");
  const std::string component(250, 'd');
  const std::string shell =
      "cd '{ROOT}' && mkdir deep && cd -P deep && for i in $(seq 20); do mkdir " + component +
      " && cd -P " + component +
      " || exit 9; done && cp \"$1\" upd && cp '{ROOT}script' UPDATE.INI && shift && "
      "{ ./upd \"$@\"; rc=$?; ls -A; cd '{ROOT}' && rm -rf deep && exit $rc; }";
  Scenario::Result r = s.RunThrough({"sh", "-c", shell, "sh"}, {"-s", "-x"});
  EXPECT_EQ(r.exitCode, 1) << r.stderrText;
  EXPECT_NE(r.stderrText.find("upd: the path of this program cannot be read ("), std::string::npos)
      << r.stderrText;
  EXPECT_EQ(r.stdoutText, "UPDATE.INI\nupd\n") << "the script ran or a log was written there";
  EXPECT_FALSE(s.Exists("deep")) << "the deep tree was not removed";
  EXPECT_EQ(RootHolds("log.dat"), rootLogBefore);
  EXPECT_FALSE(RootHolds("written.ini"));
}

// The tool as /upd in a chroot whose root is a folder of the test, with
// the system's /usr bound read-only into it and /proc mounted, all in a
// mount namespace of its own.
TEST(ScenarioToolPlace, ToolInTheRootFolderWorksOnTheRootFolder) {
  if (UnderWine()) GTEST_SKIP() << kLinuxOnly;
  Scenario s;
  s.Write("jail/UPDATE.INI", kScript);
  const std::string shell =
      "j='{ROOT}jail' && mkdir \"$j/usr\" \"$j/proc\" && ln -s usr/lib \"$j/lib\" && "
      "ln -s usr/lib64 \"$j/lib64\" && ln -s usr/bin \"$j/bin\" && "
      "mount --bind /usr \"$j/usr\" && mount -o remount,bind,ro \"$j/usr\" && "
      "mount -t proc proc \"$j/proc\" && cp \"$1\" \"$j/upd\" && touch '{ROOT}ns-ready' && shift "
      "&& "
      "chroot \"$j\" /upd \"$@\"";
  Scenario::Result r = s.RunThrough({"unshare", "-m", "sh", "-c", shell, "sh"}, {"-s", "-x"});
  if (!s.Exists("ns-ready"))
    GTEST_SKIP() << "no private mount namespace with a chroot here: " << r.stderrText;
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  const std::string log = s.Read("jail/log.dat");
  EXPECT_NE(log.find("\r\nFconfigFile: /UPDATE.INI\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nFAppDir: /\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n----:INI:/written.ini\r\n"), std::string::npos) << log;
  EXPECT_EQ(s.Read("jail/written.ini"), "[Main]\nKey=1\n");
}

}  // namespace
