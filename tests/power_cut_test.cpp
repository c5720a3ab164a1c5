// Power cuts: the run of the real tool on the power-cut file system
// (tests/powercut/, its model in MODEL.md there), then, for every change it
// made, the folder a machine would find had the power been cut right after
// it, and one more run of the tool on that folder. Nothing may be lost or
// half written, and what the cut run left behind must be gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>

#include "platform/hash.h"
#include "powercut/Journal.h"
#include "support/PowerCut.h"
#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

using powercut::Survivors;

const Survivors kEnds[] = {Survivors::kAll, Survivors::kSynced};

const char* EndName(Survivors end) {
  return end == Survivors::kAll ? "every name change survives" : "only synced name changes survive";
}

// A cut is named by how many changes came before it and which end it takes.
std::string CutName(size_t changes, Survivors end) {
  return "cut after " + std::to_string(changes) + " changes, " + EndName(end);
}

// ---------------------------------------------------------------------------
// The model can fail: a writer that replaces a file by a temporary one and a
// rename, with and without the syncs.

struct WriterCase {
  const char* name;
  bool syncFile, syncFolder;
  // data.txt after a cut once the writer is done, by end.
  std::string afterAll, afterSynced;
  bool someCutLosesIt;  // some cut leaves data.txt empty or missing
};

void PrintTo(const WriterCase& c, std::ostream* os) {
  *os << c.name;
}

// Writes data.txt.tmp, renames it over data.txt, with the syncs asked for.
std::string ReplaceData(const std::string& folder, const WriterCase& c) {
  const std::string temp = folder + "data.txt.tmp", path = folder + "data.txt";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, "NEW", 3) != 3 || (c.syncFile && ::fsync(fd) != 0) || ::close(fd) != 0)
    return "cannot write " + temp;
  if (::rename(temp.c_str(), path.c_str()) != 0) return "cannot rename " + temp;
  if (c.syncFolder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0) return "cannot sync " + folder;
  }
  return "";
}

class PowerCutModelTest : public testing::TestWithParam<WriterCase> {};

TEST_P(PowerCutModelTest, AFileReplacedWithoutItsSyncIsLost) {
  if (std::string why = PowerCutUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const WriterCase& c = GetParam();
  TempDir folder, scratch;
  WriteFile(folder / "data.txt", "OLD");
  std::vector<powercut::Record> journal;
  {
    PowerCutMount mount(folder.path(), scratch / "journal");
    if (!mount.failure().empty()) GTEST_SKIP() << mount.failure();
    ASSERT_EQ(ReplaceData(folder.path(), c), "");
    mount.Unmount();
    ASSERT_EQ(ReadFile(folder / "data.txt"), "NEW") << "the writer's own view";
    journal = powercut::ReadJournal(scratch / "journal");
  }
  const size_t changes = powercut::CountChanges(journal);
  ASSERT_GT(changes, 0u);

  bool lost = false;
  TempDir after;
  for (size_t n = 0; n <= changes; ++n)
    for (Survivors end : kEnds) {
      ASSERT_EQ(powercut::BuildAfterCut(journal, n, end, after.path()), "");
      const std::string data = ReadFile(after / "data.txt");
      if (n == changes) {
        EXPECT_EQ(data, end == Survivors::kAll ? c.afterAll : c.afterSynced) << EndName(end);
      }
      EXPECT_FALSE(data != "OLD" && data != "NEW" && data != "") << CutName(n, end);
      lost = lost || data.empty();
    }
  EXPECT_EQ(lost, c.someCutLosesIt);
}

const WriterCase kWriters[] = {
    // The rename survives, the data it names does not.
    {"NoSyncAtAll", false, false, "", "OLD", true},
    {"FolderSyncedOnly", false, true, "", "", true},
    // Without the folder's sync the rename may be lost, never the data.
    {"FileSyncedOnly", true, false, "NEW", "OLD", false},
    {"BothSynced", true, true, "NEW", "NEW", false},
};

INSTANTIATE_TEST_SUITE_P(Writers, PowerCutModelTest, testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The sweep.

std::string Sha256Of(const std::string& content) {
  TempDir dir;
  WriteFile(dir / "file", content);
  platform::Sha256Digest digest;
  std::string error, hex;
  if (!platform::FileSha256(dir / "file", &digest, &error)) return "cannot hash: " + error;
  char byte[3];
  for (unsigned char b : digest) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    hex += byte;
  }
  return hex;
}

// A file of the application that a COPY section replaces.
struct Replaced {
  std::string path;     // below the root
  std::string newFile;  // the new copy in the tool folder
  std::string oldBytes, newBytes;
  bool firstInstallation = false;  // no old file: absent or new
};

struct SweepScript {
  const char* name;
  std::string script;  // "{SHA256:<path>}" is replaced by the checksum of that file's new bytes
  std::vector<Replaced> replaced;
  // Laid out and durable before the run: the script, INI files, registry stores, the old log.
  std::map<std::string, std::string> before;
  // INI and registry store files: their old content or that of a complete run.
  std::vector<std::string> rewritten;
  // All or nothing: after the second run every replaced file holds its new
  // bytes, or every one its old bytes.
  bool allOrNothing = false;
  // The new files carry no checksum: one that a cut took before the run
  // synced it cannot be told from a file of the update's.
  bool newFilesUnchecked = false;
};

void PrintTo(const SweepScript& c, std::ostream* os) {
  *os << c.name;
}

std::string WithChecksums(std::string script, const std::vector<Replaced>& replaced) {
  for (const Replaced& r : replaced) {
    const std::string key = "{SHA256:" + r.path + "}";
    for (size_t at; (at = script.find(key)) != std::string::npos;)
      script.replace(at, key.size(), Sha256Of(r.newBytes));
  }
  return script;
}

// Whether every replaced file holds its old bytes, or is missing where it
// is installed for the first time.
bool AllOld(const Scenario& s, const SweepScript& c) {
  for (const Replaced& r : c.replaced)
    if (r.firstInstallation ? s.Exists(r.path) : s.Read(r.path) != r.oldBytes) return false;
  return true;
}

// A registry store by its values, each under its key: a unit rolled back and
// applied again holds the same values, with its lines laid out anew.
std::set<std::string> StoreValues(const std::string& text) {
  std::set<std::string> values;
  std::string key, line;
  for (size_t start = 0, eol; start < text.size(); start = eol + 1) {
    eol = text.find('\n', start);
    if (eol == std::string::npos) eol = text.size();
    line = text.substr(start, eol - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("["))
      key = line;
    else if (line.starts_with("\"") || line.starts_with("@"))
      values.insert(key + line);
  }
  return values;
}

// The first and the last line of a log, its digits (times) masked.
std::string Ends(const std::string& log) {
  static const std::regex digits("[0-9]");
  const size_t first = log.find("\r\n"), last = log.rfind("\r\n", log.size() - 3);
  if (first == std::string::npos) return log;
  return std::regex_replace(log.substr(0, first) + " ... " + log.substr(last + 2), digits, "#");
}

// What the cut and the second run left lost or half written; empty when
// nothing is.
// unsynced: the replaced files whose application file the cut run had not
// touched yet: a cut that took their new file's bytes from the update
// folder took what the deployment left unsynced. Without a checksum the
// next run cannot tell, and installs what is left of it (a part of the new
// bytes): the deployment's loss, not the run's.
std::string Damage(const Scenario& s, const SweepScript& c,
                   const std::map<std::string, std::string>& complete,
                   const std::set<std::string>& unsynced, size_t* deploymentsLoss) {
  std::string damage;
  for (const Replaced& r : c.replaced) {
    const std::string now = s.Read(r.path);
    if (s.Exists(r.path) && unsynced.contains(r.newFile) && now != r.newBytes &&
        r.newBytes.starts_with(now)) {
      ++*deploymentsLoss;
      continue;
    }
    if (s.Exists(r.path) ? now != r.oldBytes && now != r.newBytes : !r.firstInstallation)
      damage += r.path + (s.Exists(r.path) ? " holds '" + now + "'; " : " is gone; ");
  }
  for (const std::string& path : c.rewritten) {
    const auto old = c.before.find(path);
    const std::string now = s.Read(path);
    const bool store = path.starts_with("registry/");
    auto same = [&](const std::string& a, const std::string& b) {
      return a == b || (c.allOrNothing && store && StoreValues(a) == StoreValues(b));
    };
    if (!s.Exists(path)
            ? old != c.before.end()
            : (old == c.before.end() || !same(now, old->second)) && !same(now, complete.at(path)))
      damage += path + (s.Exists(path) ? " holds '" + now + "'; " : " is gone; ");
  }
  // Whole: its first and last lines are those of a complete run.
  const std::string log = s.Read("app/update/log.dat");
  // A unit that ended as it was ends its log with the failure instead.
  const bool failed =
      c.allOrNothing && AllOld(s, c) && log.find("\r\nupd: EUpdateFailed: ") != std::string::npos;
  if (!log.ends_with("\r\n") || (!failed && Ends(log) != Ends(complete.at("app/update/log.dat"))))
    damage += "log.dat is not whole: '" + log + "'; ";
  if (c.allOrNothing) {
    std::set<bool> isNew;
    for (const Replaced& r : c.replaced) isNew.insert(s.Read(r.path) == r.newBytes);
    if (isNew.size() > 1) damage += "the application is part old, part new; ";
  }
  return damage;
}

// The name a replaced file's backup has beside it.
std::string BackupOf(const std::string& path) {
  const std::filesystem::path file(path);
  return (file.parent_path() / (std::string("_") + file.filename().string())).string();
}

// Backups and temporary files anywhere below the root. A plain run cut
// between its two moves leaves the old file under "_" and its name, which
// the next run cannot tell from a file of the application's own and keeps:
// such an old copy beside the new file is counted in *kept, not left over.
std::vector<std::string> Leftovers(const Scenario& s, const SweepScript& c, size_t* kept) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(s.Path(""))) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp") != std::string::npos || name.find(".upd-old") != std::string::npos)
      found.push_back(e.path().lexically_relative(s.Path("")).string());
  }
  for (const Replaced& r : c.replaced) {
    if (!s.Exists(BackupOf(r.path))) continue;
    // A file under a backup's name before the run stays as it was.
    if (const auto own = c.before.find(BackupOf(r.path));
        own != c.before.end() && s.Read(BackupOf(r.path)) == own->second)
      continue;
    if (!c.allOrNothing && !r.firstInstallation && s.Read(BackupOf(r.path)) == r.oldBytes &&
        s.Read(r.path) == r.newBytes)
      ++*kept;
    else
      found.push_back(BackupOf(r.path));
  }
  return found;
}

// The folder as it is before the run: the application's old files and
// what the script names, with the script beside them.
void LayOutBefore(Scenario& s, const SweepScript& c) {
  for (const auto& [path, content] : c.before) s.Write(path, content);
  for (const Replaced& r : c.replaced)
    if (!r.firstInstallation) s.Write(r.path, r.oldBytes);
  s.Write("app/update/UPDATE.INI", WithChecksums(c.script, c.replaced));
}

// What a complete run leaves in each file it writes, which a cut run's
// files are held to; the new files themselves must be in place.
void Completed(const Scenario& s, const SweepScript& c,
               std::map<std::string, std::string>* complete) {
  for (const Replaced& file : c.replaced) ASSERT_EQ(s.Read(file.path), file.newBytes);
  for (const std::string& path : c.rewritten) (*complete)[path] = s.Read(path);
  (*complete)["app/update/log.dat"] = s.Read("app/update/log.dat");
}

// What the cut runs left, counted over a sweep.
struct Findings {
  size_t damaged = 0, leftovers = 0, keptCopies = 0, deploymentsLoss = 0;
};

// Checks what a run after a cut left (see Damage and Leftovers) and counts
// it: a unit whose new file the cut took may end as it was, and says so;
// any other run ends well.
void CheckAfterCut(const Scenario& s, const SweepScript& c, const Scenario::Result& r,
                   const std::map<std::string, std::string>& complete,
                   const std::set<std::string>& unsynced, Findings* found) {
  const bool allOld = c.allOrNothing && AllOld(s, c);
  EXPECT_EQ(r.exitCode, allOld ? r.exitCode : 0) << r.stderrText;
  const std::string damage = Damage(s, c, complete, unsynced, &found->deploymentsLoss);
  EXPECT_EQ(damage, "");
  found->damaged += !damage.empty();
  std::string left;
  for (const std::string& path : Leftovers(s, c, &found->keptCopies)) left += path + " ";
  EXPECT_EQ(left, "") << "left by the cut run";
  found->leftovers += !left.empty();
}

class PowerCutSweepTest : public testing::TestWithParam<SweepScript> {};

TEST_P(PowerCutSweepTest, NoCutLosesOrHalfWritesAFile) {
  if (UnderWine()) GTEST_SKIP() << "the power-cut file system serves the Linux build's runs";
  if (std::string why = PowerCutUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const SweepScript& c = GetParam();
  const std::vector<std::string> args = {"-s", "-x"};

  Scenario s;
  TempDir scratch;
  LayOutBefore(s, c);

  PowerCutMount mount(s.Path(""), scratch / "run.journal");
  if (!mount.failure().empty()) GTEST_SKIP() << mount.failure();
  // The new files as a deployment tool's copy leaves them: not synced.
  for (const Replaced& r : c.replaced) s.Write(r.newFile, r.newBytes);
  Scenario::Result r = s.Run(args);
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  std::map<std::string, std::string> complete;
  ASSERT_NO_FATAL_FAILURE(Completed(s, c, &complete));
  Findings found;
  ASSERT_TRUE(Leftovers(s, c, &found.keptCopies).empty()) << "after a complete run";
  ASSERT_EQ(found.keptCopies, 0u) << "after a complete run";
  mount.Unmount();

  const std::vector<powercut::Record> journal = powercut::ReadJournal(scratch / "run.journal");
  // For a look at the run's changes: a copy of its journal.
  if (const char* keep = std::getenv("UPD_POWERCUT_KEEP_JOURNAL"))
    std::filesystem::copy_file(scratch / "run.journal", keep);
  const size_t changes = powercut::CountChanges(journal);
  ASSERT_GT(changes, 0u);

  // Cuts the power after each change from..to of a recorded run, in turn,
  // runs upd on what survived, recording into `next`, checks what it left,
  // and hands its log to afterRun.
  // Cuts that leave the same folder are run once: the folder depends only on
  // the name changes that survive and the file syncs before the cut.
  auto sweep = [&](const std::vector<powercut::Record>& recorded, size_t from, size_t to,
                   const std::string& next, const auto& afterRun, size_t& folders) {
    std::vector<powercut::Kind> kinds;  // of the changes, in order
    for (const powercut::Record& record : recorded)
      if (powercut::IsChange(record.kind)) kinds.push_back(record.kind);
    std::set<std::pair<size_t, size_t>> tried;
    size_t syncs = 0;
    for (size_t n = 0; n <= to; ++n) {
      syncs += n > 0 && kinds[n - 1] == powercut::Kind::kSyncFile;
      if (n < from) continue;
      for (Survivors end : kEnds) {
        const size_t names = powercut::SurvivingNameChanges(recorded, n, end);
        if (!tried.insert({names, syncs}).second) continue;
        SCOPED_TRACE(CutName(n, end));
        ASSERT_EQ(powercut::BuildAfterCut(recorded, n, end, s.Path("")), "");
        mount.Mount(scratch / next);
        ASSERT_EQ(mount.failure(), "");
        r = s.Run(args);
        // The new files that the cut took before the cut run touched the
        // application's file for them: it had not moved the old file aside
        // nor the new one in.
        std::set<std::string> unsynced;
        if (c.newFilesUnchecked && &recorded == &journal)
          for (const Replaced& file : c.replaced) {
            size_t change = 0;
            bool touched = false;
            for (const powercut::Record& record : recorded) {
              if (!powercut::IsChange(record.kind)) continue;
              if (++change > n) break;
              touched = touched || (record.kind == powercut::Kind::kRename &&
                                    (record.path == file.path || record.to == file.path));
            }
            if (!touched) unsynced.insert(file.newFile);
          }
        CheckAfterCut(s, c, r, complete, unsynced, &found);
        const std::string log = s.Read("app/update/log.dat");
        mount.Unmount();
        afterRun(log);
        if (HasFatalFailure()) return;
      }
    }
    folders += tried.size();
  };

  // The second run rolls a unit back where the cut came before its commit:
  // the power is cut during that roll back too, up to the removal of the
  // journal that ends it, and the run after that checked alike.
  size_t rollbacks = 0, rollbackCuts = 0, rollbackFolders = 0;
  auto cutTheRollBack = [&](const std::string& log) {
    if (log.find("PROC:Rollback: ") == std::string::npos ||
        log.find("nothing was changed") != std::string::npos)
      return;
    const std::vector<powercut::Record> rerun = powercut::ReadJournal(scratch / "rerun.journal");
    size_t change = 0, rolledBack = 0;
    for (const powercut::Record& record : rerun) {
      if (!powercut::IsChange(record.kind)) continue;
      ++change;
      if (record.kind == powercut::Kind::kUnlink && record.path == "app/update/update.journal") {
        rolledBack = change;
        break;
      }
    }
    ASSERT_GT(rolledBack, 0u) << "the roll back did not end by removing its journal";
    ++rollbacks;
    rollbackCuts += rolledBack;
    sweep(
        rerun, 1, rolledBack, "third.journal", [](const std::string&) {}, rollbackFolders);
  };
  size_t folders = 0;
  sweep(journal, 0, changes, "rerun.journal", cutTheRollBack, folders);
  if (HasFatalFailure()) return;

  std::cout << "[ power    ] " << c.name << ": " << changes + 1 << " cut points, " << folders
            << " distinct folders after a cut, each run again";
  if (c.allOrNothing)
    std::cout << "; " << rollbacks << " of those second runs rolled back, cut at " << rollbackCuts
              << " points in all (" << rollbackFolders << " distinct folders), each run again";
  std::cout << "; lost or half written at " << found.damaged
            << ", backups or temporary files left at " << found.leftovers
            << ", old copies kept under _name at " << found.keptCopies;
  if (c.newFilesUnchecked)
    std::cout << ", new files the cut took before the run reached them at "
              << found.deploymentsLoss;
  std::cout << "\n";
  RecordProperty("cut_points", static_cast<int>(changes + 1));
}

const std::string kOldStore =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Shop]\r\n\"Version\"=\"1.0\"\r\n";

const SweepScript kFilesIniAndRegistry{
    .name = "FilesIniAndRegistry",
    .script =
        "[OPER1]\nTYP=COPY\nFILE=shop\nSHA256={SHA256:app/shop}\n"
        "[OPER2]\nTYP=COPY\nFILE=lib/plugin.so\nSHA256={SHA256:app/lib/plugin.so}\n"
        "[OPER3]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=VersionUpdate\nVALUE=2.0\n"
        "[OPER4]\nTYP=INI\nFILE=new.ini\nSECTION=Main\nPARAM=Mode\nVALUE=fast\n"
        "[OPER5]\nTYP=REG\nKEY=Software\\Shop\nOPER=1\nFIELDNAME=Version\nVALUE=2.0\n"
        "[OPER6]\nTYP=REG\nROOT=$80000002\nKEY=Software\\Shop\nOPER=2\n"
        "FIELDNAME=Seats\nVALUE=4\n",
    .replaced = {{"app/shop", "app/update/shop", "OLD SHOP", "NEW SHOP, LONGER THAN THE OLD"},
                 {"app/lib/plugin.so", "app/update/plugin.so", "", "NEW PLUGIN", true}},
    .before = {{"app/shop.ini", "; settings\n[Main]\nVersionUpdate=1.0\nName=Shop\n"},
               {"registry/HKEY_CURRENT_USER.reg", kOldStore},
               {"app/update/log.dat", "previous run\r\n"}},
    .rewritten = {"app/shop.ini", "app/new.ini", "registry/HKEY_CURRENT_USER.reg",
                  "registry/HKEY_LOCAL_MACHINE.reg"}};

// The same script as one unit, with a file under shop's backup name (a
// plain run cut short left it, or the application ships it), which stays.
SweepScript AllOrNothing(SweepScript c) {
  c.name = "AllOrNothing";
  c.script = "[UPDATE]\nATOMIC=1\n" + c.script;
  c.allOrNothing = true;
  c.before["app/_shop"] = "A LEFTOVER";
  return c;
}

// Plain replacements without checksums: nothing reads the new files before
// they are moved, so only the run's own sync of each file in place keeps a
// cut from leaving an empty file where the working one was.
const SweepScript kPlainCopies{
    .name = "PlainCopiesWithoutChecksums",
    .script =
        "[OPER1]\nTYP=COPY\nFILE=shop\n[OPER2]\nTYP=COPY\nFILE=lib/plugin.so\n"
        "[OPER3]\nTYP=INI\nFILE=new.ini\nSECTION=Main\nPARAM=Mode\nVALUE=fast\n",
    .replaced = {{"app/shop", "app/update/shop", "OLD SHOP", "NEW SHOP, LONGER THAN THE OLD"},
                 {"app/lib/plugin.so", "app/update/plugin.so", "", "NEW PLUGIN", true}},
    .before = {{"app/update/log.dat", "previous run\r\n"}},
    .rewritten = {"app/new.ini"},
    .newFilesUnchecked = true};

const SweepScript kScripts[] = {kFilesIniAndRegistry, AllOrNothing(kFilesIniAndRegistry),
                                kPlainCopies};

INSTANTIATE_TEST_SUITE_P(Scripts, PowerCutSweepTest, testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// The tool folder and the application on two file systems of their own
// (the update folder on a stick or a share, or a state folder elsewhere):
// each keeps what it kept at the cut, all of its name changes or only the
// synced ones, whatever the other kept. The unit's journal lies in the tool
// folder, its changes in the application's: the application's changes
// must be durable before the journal's commit and its removal.
TEST(PowerCutTwoFileSystems, AUnitEndsWholeWhateverEachKeeps) {
  if (UnderWine()) GTEST_SKIP() << "the power-cut file system serves the Linux build's runs";
  if (std::string why = PowerCutUnavailable(); !why.empty()) GTEST_SKIP() << why;
  SweepScript c = AllOrNothing(kFilesIniAndRegistry);
  c.name = "AllOrNothingOnTwoFileSystems";
  const std::vector<std::string> args = {"-s", "-x"};
  Scenario s;
  TempDir scratch;
  LayOutBefore(s, c);

  // The tool folder's own file system is mounted inside the application's.
  PowerCutMount tool(s.Path("app/update"));
  PowerCutMount app(s.Path(""), scratch / "app.journal");
  if (!app.failure().empty()) GTEST_SKIP() << app.failure();
  tool.Mount(scratch / "tool.journal");
  ASSERT_EQ(tool.failure(), "");
  for (const Replaced& r : c.replaced) s.Write(r.newFile, r.newBytes);
  Scenario::Result r = s.Run(args);
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  std::map<std::string, std::string> complete;
  ASSERT_NO_FATAL_FAILURE(Completed(s, c, &complete));
  // What each recorded of the run; the tool folder's going back into the
  // application's file system as it unmounts is no part of it.
  const size_t appChanges = powercut::CountChanges(powercut::ReadJournal(scratch / "app.journal"));
  tool.Unmount();
  app.Unmount();
  const std::vector<powercut::Record> appJournal = powercut::ReadJournal(scratch / "app.journal");
  const std::vector<powercut::Record> toolJournal = powercut::ReadJournal(scratch / "tool.journal");
  const size_t toolChanges = powercut::CountChanges(toolJournal);

  // The changes of both, in the order they were made: which one each was.
  std::vector<std::pair<uint64_t, bool>> order;  // (when, in the tool folder)
  size_t seen = 0;
  for (const powercut::Record& record : appJournal)
    if (powercut::IsChange(record.kind) && seen++ < appChanges)
      order.push_back({record.when, false});
  for (const powercut::Record& record : toolJournal)
    if (powercut::IsChange(record.kind)) order.push_back({record.when, true});
  std::stable_sort(order.begin(), order.end());
  auto syncsIn = [](const std::vector<powercut::Record>& journal, size_t changes) {
    size_t n = 0, syncs = 0;
    for (const powercut::Record& record : journal) {
      if (!powercut::IsChange(record.kind)) continue;
      if (n++ == changes) break;
      syncs += record.kind == powercut::Kind::kSyncFile;
    }
    return syncs;
  };

  std::set<std::vector<size_t>> tried;
  Findings found;
  size_t inApp = 0, inTool = 0;
  for (size_t n = 0; n <= order.size(); ++n) {
    if (n > 0) (order[n - 1].second ? inTool : inApp) += 1;
    for (Survivors appEnd : kEnds)
      for (Survivors toolEnd : kEnds) {
        const std::vector<size_t> state = {
            powercut::SurvivingNameChanges(appJournal, inApp, appEnd), syncsIn(appJournal, inApp),
            powercut::SurvivingNameChanges(toolJournal, inTool, toolEnd),
            syncsIn(toolJournal, inTool)};
        if (!tried.insert(state).second) continue;
        SCOPED_TRACE(CutName(n, appEnd) + " of the application's file system; " + EndName(toolEnd) +
                     " of the tool folder's");
        // The tool folder's state goes straight to its backing folder: a
        // move into it through the application's mount would cross file
        // systems.
        ASSERT_EQ(powercut::BuildAfterCut(appJournal, inApp, appEnd, s.Path("")), "");
        ASSERT_EQ(powercut::BuildAfterCut(toolJournal, inTool, toolEnd, tool.backing()), "");
        app.Mount(scratch / "rerun-app.journal");
        tool.Mount(scratch / "rerun-tool.journal");
        ASSERT_EQ(app.failure() + tool.failure(), "");
        r = s.Run(args);
        CheckAfterCut(s, c, r, complete, {}, &found);
        tool.Unmount();
        app.Unmount();
        if (HasFatalFailure()) return;
      }
  }
  std::cout << "[ power    ] " << c.name << ": " << order.size() + 1 << " cut points ("
            << appChanges << " changes in the application's file system, " << toolChanges
            << " in the tool folder's), " << tried.size()
            << " distinct pairs of folders after a cut, each run again; lost or half written at "
            << found.damaged << ", backups or temporary files left at " << found.leftovers << "\n";
  RecordProperty("cut_points", static_cast<int>(order.size() + 1));
}

}  // namespace
