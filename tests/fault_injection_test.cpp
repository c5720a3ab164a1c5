// Faults of the file system under one script that replaces a file, writes
// a registry value and two INI entries: a full or read-only file system
// under the application's data folder, the tool folder or the registry
// store (made in a private mount namespace), and single calls that fail
// (made by strace). One table says, for each fault, how the run ends, what
// it reports and what the files hold afterwards. In every row nothing that
// existed before is lost or half written, and no temporary file stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/MountNamespace.h"
#include "support/Scenario.h"
#include "support/Strace.h"
#include "support/Wine.h"

namespace {

const std::string kScript =
    "[OPER1]\nTYP=COPY\nFILE=data/shop\n"
    "[OPER2]\nTYP=REG\nKEY=Software\\Shop\nOPER=1\nFIELDNAME=Version\nVALUE=2.0\n"
    "[OPER3]\nTYP=INI\nFILE=data/app.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n"
    "[OPER4]\nTYP=INI\nFILE=data/app.ini\nSECTION=Main\nPARAM=Build\nVALUE=7\n";
const std::string kOldIni = "[Main]\nVersion=1.0\n";
const std::string kOldStore =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Shop]\r\n\"Version\"=\"1.0\"\r\n";
const std::string kOldLog = "previous run\r\n";
const std::string kStore = "registry/HKEY_CURRENT_USER.reg";

void LayOut(const Scenario& s) {
  s.Write("app/data/shop", "OLD SHOP");
  s.Write("app/update/shop", "NEW SHOP");
  s.Write("app/data/app.ini", kOldIni);
  s.Write(kStore, kOldStore);
  s.Write("app/update/log.dat", kOldLog);
  s.Write("app/update/UPDATE.INI", kScript);
}

// A mount made before the run: a tmpfs holding the folder's files and then
// filled to its last byte, or the folder bound read-only onto itself.
struct Mount {
  const char* folder = nullptr;  // nullptr: no mount
  MountKind kind = MountKind::kFull;
};

// One failing call: the first call of that name whose traced line holds
// marker fails with error. extra, when given, is one more --inject option for a
// call the complete run does not make.
struct Call {
  const char* name = nullptr;
  const char* marker = nullptr;
  const char* error = nullptr;
  const char* extra = nullptr;
};

struct Outcome {
  int exitCode;
  const char* copyLine;  // the COPY's last log line, when log.dat is saved
  bool shopReplaced;     // else the old file stays and the new one waits in the tool folder
  bool storeWritten, iniWritten, logSaved;  // else each holds its old bytes
  std::string stderrText;                   // what the run says on stderr
  bool backupLeft = false;                  // the old file stays under the backup name too
  const char* iniHeld = nullptr;            // what the INI file holds where OPER4 alone failed
};

struct Fault {
  const char* name;
  Mount mount;
  Call call;
  Outcome outcome;
};

void PrintTo(const Fault& f, std::ostream* os) {
  *os << f.name;
}

// Outcomes shared by many rows.
const Outcome kAllDone{0, "Operacja OK", true, true, true, true, "", false};
const Outcome kCopyRestored{0, "Error restore File", false, true, true, true, "", false};
// A failed INI write ends the script there: OPER4 does not run.
const Outcome kIniStops{1,
                        "Operacja OK",
                        true,
                        true,
                        false,
                        true,
                        "upd: EIniFileException: Unable to write to {APP}data/app.ini\n",
                        false};
// A REG failure passes silently and the script goes on.
const Outcome kStoreKept{0, "Operacja OK", true, false, true, true, "", false};
// The same, with log.dat left as it was and the reason on stderr.
Outcome LogLost(const std::string& reason, Outcome outcome = kAllDone) {
  outcome.exitCode = 1;
  outcome.logSaved = false;
  outcome.stderrText += "upd: the run log could not be saved to {TOOL}log.dat: " + reason + "\n";
  return outcome;
}
Outcome IniStopsToo(Outcome outcome) {
  outcome.exitCode = 1;
  outcome.iniWritten = false;
  outcome.stderrText = kIniStops.stderrText;
  return outcome;
}

Outcome BackupLeft(Outcome outcome) {
  outcome.backupLeft = true;
  return outcome;
}

// clang-format off
const Fault kFaults[] = {
    // A full file system: the cross-device copy of the new file cannot be
    // written, so the old file comes back; the INI write is refused.
    {"fullDataFolder",        {"app/data", MountKind::kFull},       {}, IniStopsToo(kCopyRestored)},
    // The new file moved out of the full tool folder frees the room log.dat needs.
    {"fullToolFolder",        {"app/update", MountKind::kFull},     {}, kAllDone},
    {"fullRegistryStore",     {"registry", MountKind::kFull},       {}, kStoreKept},
    {"readOnlyDataFolder",    {"app/data", MountKind::kReadOnly},   {}, IniStopsToo(kCopyRestored)},
    // The new file cannot leave a read-only tool folder: the copy put in
    // place is taken back and the old file returns.
    {"readOnlyToolFolder",    {"app/update", MountKind::kReadOnly}, {},
     LogLost("Read-only file system", kCopyRestored)},
    {"readOnlyRegistryStore", {"registry", MountKind::kReadOnly},   {}, kStoreKept},

    // The move of the new file into place: across devices it is copied;
    // where the file system cannot rename without replacing, a link and
    // the removal of the old name do it.
    {"moveInEXDEV",   {}, {"renameat2", "update/shop\"", "EXDEV"},  kAllDone},
    {"moveInEIO",     {}, {"renameat2", "update/shop\"", "EIO"},    kCopyRestored},
    {"moveInEACCES",  {}, {"renameat2", "update/shop\"", "EACCES"}, kCopyRestored},
    {"moveInENOSPC",  {}, {"renameat2", "update/shop\"", "ENOSPC"}, kCopyRestored},
    {"moveInEINVAL",  {}, {"renameat2", "update/shop\"", "EINVAL"}, kAllDone},
    {"moveInLinkEIO", {}, {"renameat2", "update/shop\"", "EINVAL", "?link,linkat:error=EIO:when=1"},
     kCopyRestored},
    {"moveInUnlinkEACCES", {},
     {"renameat2", "update/shop\"", "EINVAL", "?unlink,unlinkat:error=EACCES:when=1"},
     kCopyRestored},
    // The move of the old file to the backup: the old file stays, so the
    // new one cannot take its name.
    {"backupMoveEIO", {}, {"renameat2", "_shop\"", "EIO"}, kCopyRestored},
    // The deletion of the backup once the new file is in place.
    {"backupDeleteEIO", {}, {"unlink", "_shop\"", "EIO"}, BackupLeft(kAllDone)},
    // The INI file's new content: written to a temporary file beside it,
    // synced, closed and renamed over it.
    {"iniCreateEACCES", {}, {"openat", "app.ini.tmp", "EACCES"}, kIniStops},
    {"iniWriteEXDEV",  {}, {"write", "app.ini.tmp", "EXDEV"},  kIniStops},
    {"iniWriteEIO",    {}, {"write", "app.ini.tmp", "EIO"},    kIniStops},
    {"iniWriteEACCES", {}, {"write", "app.ini.tmp", "EACCES"}, kIniStops},
    {"iniWriteENOSPC", {}, {"write", "app.ini.tmp", "ENOSPC"}, kIniStops},
    {"iniFsyncEXDEV",  {}, {"fsync", "app.ini.tmp", "EXDEV"},  kIniStops},
    {"iniFsyncEIO",    {}, {"fsync", "app.ini.tmp", "EIO"},    kIniStops},
    {"iniFsyncEACCES", {}, {"fsync", "app.ini.tmp", "EACCES"}, kIniStops},
    {"iniFsyncENOSPC", {}, {"fsync", "app.ini.tmp", "ENOSPC"}, kIniStops},
    {"iniCloseEIO",    {}, {"close", "app.ini.tmp", "EIO"},    kIniStops},
    {"iniRenameEXDEV", {}, {"rename", "app.ini.tmp", "EXDEV"}, kIniStops},
    {"iniRenameEIO",   {}, {"rename", "app.ini.tmp", "EIO"},   kIniStops},
    // The registry store's new content.
    {"storeLockEIO",      {}, {"flock", ".reg>", "EIO"},        kStoreKept},
    {"storeWriteEIO",     {}, {"write", ".reg.tmp", "EIO"},     kStoreKept},
    {"storeFsyncENOSPC",  {}, {"fsync", ".reg.tmp", "ENOSPC"},  kStoreKept},
    {"storeRenameEACCES", {}, {"rename", ".reg.tmp", "EACCES"}, kStoreKept},
    // The save of log.dat at the finish.
    {"logWriteEXDEV",  {}, {"write", "log.dat.tmp", "EXDEV"},  LogLost("Invalid cross-device link")},
    {"logWriteEIO",    {}, {"write", "log.dat.tmp", "EIO"},    LogLost("Input/output error")},
    {"logWriteEACCES", {}, {"write", "log.dat.tmp", "EACCES"}, LogLost("Permission denied")},
    {"logWriteENOSPC", {}, {"write", "log.dat.tmp", "ENOSPC"}, LogLost("No space left on device")},
    {"logFsyncEIO",    {}, {"fsync", "log.dat.tmp", "EIO"},    LogLost("Input/output error")},
    // A folder that cannot be synced after the rename: the file is in place.
    {"logFolderSyncEIO", {}, {"fsync", "update>", "EIO"}, kAllDone},
    {"logRenameEXDEV", {}, {"rename", "log.dat.tmp", "EXDEV"}, LogLost("Invalid cross-device link")},
};
// clang-format on

// Every file below the application and store folders, by path below the root.
std::vector<std::string> Files(const Scenario& s) {
  std::vector<std::string> files;
  for (const char* top : {"app", "registry"})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s.Path(top)))
      if (!entry.is_directory())
        files.push_back(std::filesystem::relative(entry.path(), s.Path("")).string());
  std::sort(files.begin(), files.end());
  return files;
}

class FaultTest : public testing::TestWithParam<Fault> {};

TEST_P(FaultTest, RunEndsAsExpectedAndNothingIsLost) {
  if (UnderWine())
    GTEST_SKIP() << "kills and faults are made at the Linux build's system calls and mounts";
  const Fault& fault = GetParam();
  const Outcome& expected = fault.outcome;
  if (std::string why = StraceUnavailable(); fault.call.name && !why.empty()) GTEST_SKIP() << why;

  // A run without the fault: the content the written files should get, and
  // the trace that numbers the calls.
  Scenario complete;
  LayOut(complete);
  const std::vector<std::string> tracer =
      fault.call.name ? StraceWrapper(complete.Path("trace.txt")) : std::vector<std::string>{};
  Scenario::Result r = complete.RunThrough(tracer, {"-s", "-x"}, kTracedEnvironment);
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;

  Scenario s;
  LayOut(s);
  if (fault.mount.folder) {
    r = s.RunThrough(MountedRunWrapper(s, fault.mount.kind, fault.mount.folder), {"-s", "-x"});
    if (!MountMade(s))
      GTEST_SKIP() << "no private mount namespace with a tmpfs or bind mount here: "
                   << r.stderrText;
  } else {
    const std::vector<TracedCall> calls = ParseTrace(complete.Read("trace.txt"));
    auto target = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& c) {
      return c.name == fault.call.name && c.line.find(fault.call.marker) != std::string::npos;
    });
    ASSERT_NE(target, calls.end()) << "no " << fault.call.name << " on " << fault.call.marker;
    const std::string inject =
        target->name + ":error=" + fault.call.error + ":when=" + std::to_string(target->ordinal);
    std::vector<std::string> wrapper = StraceWrapper(s.Path("trace.txt"), inject);
    if (fault.call.extra) wrapper.push_back(std::string("--inject=") + fault.call.extra);
    r = s.RunThrough(wrapper, {"-s", "-x"}, kTracedEnvironment);
    const std::string trace = s.Read("trace.txt");
    EXPECT_NE(trace.find(fault.call.marker), std::string::npos);
    EXPECT_NE(trace.find("(INJECTED)"), std::string::npos) << "the fault was not injected";
  }

  EXPECT_EQ(r.exitCode, expected.exitCode) << r.stderrText;
  EXPECT_EQ(r.stderrText, s.Expand(expected.stderrText));

  EXPECT_EQ(s.Read("app/data/shop"), expected.shopReplaced ? "NEW SHOP" : "OLD SHOP");
  EXPECT_EQ(s.Read(kStore), expected.storeWritten ? complete.Read(kStore) : kOldStore);
  EXPECT_EQ(s.Read("app/data/app.ini"), expected.iniHeld      ? expected.iniHeld
                                        : expected.iniWritten ? complete.Read("app/data/app.ini")
                                                              : kOldIni);
  if (expected.logSaved) {
    const std::vector<std::string> log = s.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        std::string("----:ProcessOperationCopy: ") + expected.copyLine),
              log.end())
        << "no COPY line " << expected.copyLine;
    ASSERT_FALSE(log.empty());
    // The script ends with OPER4's write, or stops at a refused one, whose
    // failure, told by no box here, ends the log as it is on stderr.
    if (expected.iniWritten) {
      EXPECT_EQ(log.back(), "----:ProcessOperationINI: Write Sucefull");
    } else {
      ASSERT_GE(log.size(), 2u);
      EXPECT_EQ(log[log.size() - 2], s.Expand("----:INI:{APP}data/app.ini"));
      EXPECT_EQ(log.back() + "\n", s.Expand(kIniStops.stderrText));
    }
  } else {
    EXPECT_EQ(s.Read("app/update/log.dat"), kOldLog);
  }

  std::vector<std::string> files{"app/data/app.ini",   "app/data/shop",  "app/update/UPDATE.INI",
                                 "app/update/log.dat", "app/update/upd", kStore};
  if (!expected.shopReplaced) files.push_back("app/update/shop");
  if (expected.backupLeft) {
    files.push_back("app/data/_shop");
    EXPECT_EQ(s.Read("app/data/_shop"), "OLD SHOP");
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(Files(s), files) << "files lost or left behind";
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
