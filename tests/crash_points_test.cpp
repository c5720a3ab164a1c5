// Crash points: the real tool is killed with SIGKILL on entering each
// file-system call of one operation in turn, and after every kill the files
// are looked at. Nothing may be lost or half written: the replaced file is
// under its name or the backup name, the new one under its own name or the
// replaced file's, and every file that is rewritten holds its old or its new
// content, whole. The calls come from a trace of a complete run; the points
// are the calls between the first open of the script and the first touch of
// log.dat, so the start-up and the finish are not counted (the finish has a
// case of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>

#include "support/MountNamespace.h"
#include "support/OtherVolume.h"
#include "support/Scenario.h"
#include "support/Strace.h"
#include "support/Wine.h"

namespace {

const std::string kOldLog = "previous run\r\n";
const std::string kOldStore =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Shop]\r\n\"Version\"=\"1.0\"\r\n";

// A file that moves: its content must stay findable under one of its names.
struct MovingFile {
  std::string content;
  std::vector<std::string> names;
};

struct CrashCase {
  const char* name;
  std::string script;
  std::map<std::string, std::string> before;  // files laid out, by path below the root
  std::vector<MovingFile> moving;
  std::vector<std::string> rewritten;  // hold the content of before or of a complete run
  std::string from = "UPDATE.INI", to = "log.dat";
  const char* tmpfs = nullptr;  // a folder put on a file system of its own
};

void PrintTo(const CrashCase& c, std::ostream* os) {
  *os << c.name;
}

// log.dat carries timestamps and the run's folder (under Wine also as the
// program spells it, upper-cased where it came from the command line), so
// runs are compared with the folder named alike and the digits masked.
std::string Masked(const Scenario& s, const std::string& text) {
  static const std::regex digits("[0-9]");
  std::string named = text;
  std::string wineUpper = WinePath(s.Path(""));
  for (char& ch : wineUpper) ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  for (const std::string& root : {s.Path(""), WinePath(s.Path("")), wineUpper})
    for (size_t at; (at = named.find(root)) != std::string::npos;)
      named.replace(at, root.size(), 1, '/');
  return std::regex_replace(named, digits, "#");
}

// What a kill left behind, described; empty when nothing is lost.
std::string Damage(const Scenario& s, const CrashCase& c, const Scenario& complete) {
  std::string damage;
  for (const MovingFile& file : c.moving) {
    bool found = false;
    for (const std::string& name : file.names) found = found || s.Read(name) == file.content;
    if (!found) damage += "'" + file.content + "' is under none of its names; ";
  }
  for (const std::string& path : c.rewritten) {
    const std::string now = s.Read(path), old = c.before.at(path), done = complete.Read(path);
    if (!s.Exists(path) || (now != old && Masked(s, now) != Masked(complete, done)))
      damage += path + " holds neither its old nor its new content; ";
  }
  return damage;
}

// Temporary files a kill leaves beside the files they were to replace.
int Leftovers(const Scenario& s) {
  int count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(s.Path("")))
    count += entry.path().filename().string().find(".tmp") != std::string::npos;
  return count;
}

// For each point, whether a kill on entering it may find a temporary file:
// one made by an earlier point and not yet renamed or removed before it.
std::vector<bool> TemporaryFileMayExist(const std::vector<TracedCall>& points) {
  std::vector<bool> may(points.size(), false);
  for (size_t made = 0; made < points.size(); ++made) {
    const std::string& line = points[made].line;
    const size_t open = line.find('"'), close = line.find('"', open + 1);
    if (!points[made].name.starts_with("open") || line.find("O_CREAT") == std::string::npos ||
        close == std::string::npos)
      continue;
    const std::string name = line.substr(open, close - open + 1);  // quotes kept
    if (name.find(".tmp") == std::string::npos) continue;
    for (size_t at = made + 1; at < points.size(); ++at) {
      may[at] = true;
      const TracedCall& call = points[at];
      if ((call.name.starts_with("rename") || call.name.starts_with("unlink")) &&
          call.line.find(name) != std::string::npos)
        break;
    }
  }
  return may;
}

void LayOut(const Scenario& s, const CrashCase& c) {
  for (const auto& [path, content] : c.before) s.Write(path, content);
  s.Write("app/update/UPDATE.INI", c.script);
}

// Runs the laid-out scenario under strace, with the case's tmpfs.
Scenario::Result TracedRun(const Scenario& s, const CrashCase& c, const std::string& inject = "") {
  std::vector<std::string> wrapper;
  if (c.tmpfs) wrapper = MountedRunWrapper(s, MountKind::kTmpfs, c.tmpfs);
  for (const std::string& word : StraceWrapper(s.Path("trace.txt"), inject))
    wrapper.push_back(word);
  return s.RunThrough(wrapper, {"-s", "-x"}, kTracedEnvironment);
}

class CrashPointTest : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashPointTest, NoKillLosesOrHalfWritesAFile) {
  if (UnderWine())
    GTEST_SKIP() << "kills and faults are made at the Linux build's system calls and mounts";
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const CrashCase& c = GetParam();

  Scenario complete;
  LayOut(complete, c);
  Scenario::Result r = TracedRun(complete, c);
  if (c.tmpfs && !MountMade(complete))
    GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << r.stderrText;
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  if (c.tmpfs) {
    ASSERT_NE(complete.Read("trace.txt").find("app/data/shop.tmp"), std::string::npos)
        << "the new file was not copied across";
  }
  const std::vector<TracedCall> points =
      CallsBetween(ParseTrace(complete.Read("trace.txt")), c.from, c.to);
  ASSERT_FALSE(points.empty()) << "no calls between '" << c.from << "' and '" << c.to << "'";

  const std::vector<bool> temporaryMayExist = TemporaryFileMayExist(points);
  int leftovers = 0, damaged = 0, reruns = 0;
  for (size_t at = 0; at < points.size(); ++at) {
    const TracedCall& point = points[at];
    Scenario s;
    LayOut(s, c);
    r = TracedRun(s, c, KillAt(point));
    ASSERT_EQ(r.exitCode, 128 + 9) << "not killed at " << point.line << "\n" << r.stderrText;
    const std::string damage = Damage(s, c, complete);
    EXPECT_EQ(damage, "") << "killed at " << point.line;
    damaged += !damage.empty();
    leftovers += Leftovers(s) > 0;
    // A temporary file stays only where the kill fell between its making
    // and its rename: no earlier write leaves one behind.
    if (!temporaryMayExist[at]) {
      EXPECT_EQ(Leftovers(s), 0) << "killed at " << point.line;
    } else if (Leftovers(s) > 0) {
      // The next run of the script writes the same files, and so removes
      // what this one left.
      r = TracedRun(s, c);
      EXPECT_EQ(r.exitCode, 0) << r.stderrText;
      EXPECT_EQ(Leftovers(s), 0) << "after a rerun, killed at " << point.line;
      ++reruns;
    }
  }
  std::cout << "[ crash    ] " << c.name << ": " << points.size()
            << " crash points, files lost or half written at " << damaged
            << ", temporary files left at " << leftovers << " (of "
            << std::count(temporaryMayExist.begin(), temporaryMayExist.end(), true)
            << " where one may be), " << reruns << " of them run again and cleaned\n";
  RecordProperty("crash_points", static_cast<int>(points.size()));
}

const CrashCase kCopy{.name = "COPY",
                      .script = "[OPER1]\nTYP=COPY\nFILE=data/shop\n",
                      .before = {{"app/data/shop", "OLD SHOP"},
                                 {"app/update/shop", "NEW SHOP"},
                                 {"app/update/log.dat", kOldLog}},
                      .moving = {{"OLD SHOP", {"app/data/shop", "app/data/_shop"}},
                                 {"NEW SHOP", {"app/update/shop", "app/data/shop"}}},
                      .rewritten = {"app/update/log.dat"}};

// The same with the replaced file on another file system: the new file is
// copied beside it, synced, renamed into place, then removed.
CrashCase AcrossFileSystems(CrashCase c) {
  c.name = "COPYacrossFileSystems";
  c.tmpfs = "app/data";
  return c;
}

const CrashCase kCases[] = {
    kCopy,
    AcrossFileSystems(kCopy),
    {.name = "INI",
     .script = "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n",
     .before = {{"app/shop.ini", "; settings\n[Main]\nVersion=1.0\nName=Shop\n"},
                {"app/update/log.dat", kOldLog}},
     .moving = {},
     .rewritten = {"app/shop.ini", "app/update/log.dat"}},
    // Three writes of one file in a row, each replacing the file the last made.
    {.name = "INIrepeated",
     .script = "[OPER1]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n"
               "[OPER2]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n"
               "[OPER3]\nTYP=INI\nFILE=shop.ini\nSECTION=Main\nPARAM=Version\nVALUE=2.0\n",
     .before = {{"app/shop.ini", "; settings\n[Main]\nVersion=1.0\nName=Shop\n"},
                {"app/update/log.dat", kOldLog}},
     .moving = {},
     .rewritten = {"app/shop.ini", "app/update/log.dat"}},
    {.name = "REG",
     .script = "[OPER1]\nTYP=REG\nKEY=Software\\Shop\nOPER=1\nFIELDNAME=Version\nVALUE=2.0\n",
     .before = {{"registry/HKEY_CURRENT_USER.reg", kOldStore}, {"app/update/log.dat", kOldLog}},
     .moving = {},
     .rewritten = {"registry/HKEY_CURRENT_USER.reg", "app/update/log.dat"}},
    {.name = "logSave",
     .script = "",
     .before = {{"app/update/log.dat", kOldLog}},
     .moving = {},
     .rewritten = {"app/update/log.dat"},
     .from = "log.dat",
     .to = ""},
};

INSTANTIATE_TEST_SUITE_P(Operations, CrashPointTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The Windows program under Wine, killed at each call it makes on a file of
// the run: a script that replaces a file, writes an INI entry and a registry
// value. Wine's server makes the renames and deletions for the program, so a
// kill of the program on entering its call before such a request leaves the
// files as a kill of the server on entering the rename would; the server is
// shared by the suite and not killed. Left out as points: the opens and
// closes of folders (path lookups, which change nothing) and the reads of the
// script. After each kill the application's file is whole, old or new, and
// nothing is lost or half written; after a rerun neither, and no temporary
// file is left.
struct WindowsLayout {
  const char* name;
  bool toolFolderElsewhere;  // on another file system: each move is a copy
};

void PrintTo(const WindowsLayout& l, std::ostream* os) {
  *os << l.name;
}

// Temporary files of the Windows program anywhere below the application.
std::vector<std::string> WindowsTemporaries(const Scenario& s) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           s.Path("app"), std::filesystem::directory_options::follow_directory_symlink))
    if (const std::string name = entry.path().filename().string(); name.ends_with(".tmp"))
      found.push_back(name);
  return found;
}

class WindowsCrashPoints : public testing::TestWithParam<WindowsLayout> {};

TEST_P(WindowsCrashPoints, NoKillLosesOrHalfWritesAFile) {
  if (!UnderWine()) GTEST_SKIP() << "the Windows program runs under Wine only";
  if (std::string why = StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const WindowsLayout& layout = GetParam();
  const CrashCase c{
      .name = "Windows program",
      .script =
          "[OPER1]\r\nTYP=COPY\r\nFILE=shop.dll\r\n[OPER2]\r\nTYP=INI\r\nFILE=shop.ini\r\n"
          "SECTION=Main\r\nPARAM=Version\r\nVALUE=2.0\r\n[OPER3]\r\nTYP=REG\r\n"
          "KEY=Software\\UpdCrashPoints\r\nOPER=1\r\nFIELDNAME=Version\r\nVALUE=2.0\r\n",
      .before = {{"app/shop.dll", "OLD DLL"},
                 {"app/update/shop.dll", "NEW DLL"},
                 {"app/shop.ini", "; settings\r\n[Main]\r\nVersion=1.0\r\nName=Shop\r\n"},
                 {"app/update/log.dat", kOldLog}},
      .moving = {{"OLD DLL", {"app/shop.dll", "app/_shop.dll"}},
                 {"NEW DLL", {"app/update/shop.dll", "app/shop.dll"}}},
      .rewritten = {"app/shop.ini", "app/update/log.dat"}};
  // Lays out a run; the roots below which its files lie.
  auto layOut = [&](const Scenario& s, std::optional<ToolFolderOnAnotherVolume>& elsewhere) {
    std::vector<std::string> roots{s.Path("")};
    if (layout.toolFolderElsewhere) roots.push_back(elsewhere.emplace(s).path());
    LayOut(s, c);
    return roots;
  };

  Scenario complete;
  std::optional<ToolFolderOnAnotherVolume> completeElsewhere;
  const std::vector<std::string> roots = layOut(complete, completeElsewhere);
  if (roots.back().empty()) GTEST_SKIP() << "/dev/shm is on the same file system as the tests";
  Scenario::Result r = TracedRun(complete, c);
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  ASSERT_EQ(complete.Read("app/shop.dll"), "NEW DLL");
  ASSERT_NE(complete.Read("app/shop.ini").find("Version=2.0"), std::string::npos);
  std::vector<TracedCall> points;
  for (const TracedCall& call : ParseTrace(complete.Read("trace.txt"))) {
    size_t at = std::string::npos;
    for (const std::string& root : roots)
      if (at == std::string::npos) at = call.line.find("<" + root);
    if (at == std::string::npos) continue;
    const std::string path = call.line.substr(at + 1, call.line.find('>', at) - at - 1);
    if (std::filesystem::is_directory(path) || path.ends_with("UPDATE.INI") ||
        path.ends_with("upd.exe"))
      continue;
    points.push_back(call);
  }
  ASSERT_FALSE(points.empty()) << "no calls on the files of the run";

  int damaged = 0;
  for (const TracedCall& point : points) {
    Scenario s;
    std::optional<ToolFolderOnAnotherVolume> elsewhere;
    layOut(s, elsewhere);
    r = TracedRun(s, c, KillAt(point));
    EXPECT_EQ(r.exitCode, 128 + 9) << "not killed at " << point.line << "\n" << r.stderrText;
    std::string damage = Damage(s, c, complete);
    // The old file may go once the new one is in its place.
    if (s.Read("app/shop.dll") == "NEW DLL" && !s.Exists("app/update/shop.dll")) {
      const std::string lost = "'OLD DLL' is under none of its names; ";
      if (const size_t at = damage.find(lost); at != std::string::npos)
        damage.erase(at, lost.size());
    }
    // The application's file is never part of a file, whatever the kill
    // interrupted: a copy across volumes included.
    if (const std::string dll = s.Read("app/shop.dll");
        s.Exists("app/shop.dll") && dll != "NEW DLL" && dll != "OLD DLL")
      damage += "after the kill shop.dll is '" + dll + "'; ";
    // A rerun completes what the kill interrupted: the application's file is
    // in place, the INI file holds the entry, log.dat is whole, and no
    // temporary file of the killed run is left.
    s.Run({"-s", "-x"});
    const std::string dll = s.Read("app/shop.dll");
    if (dll != "NEW DLL" && dll != "OLD DLL") damage += "after a rerun shop.dll is '" + dll + "'; ";
    if (s.Read("app/shop.ini") != complete.Read("app/shop.ini"))
      damage += "after a rerun shop.ini is '" + s.Read("app/shop.ini") + "'; ";
    if (!s.Read("app/update/log.dat").ends_with("\r\n")) damage += "after a rerun log.dat is cut; ";
    for (const std::string& temp : WindowsTemporaries(s))
      damage += "after a rerun " + temp + " is left; ";
    EXPECT_EQ(damage, "") << "killed at " << point.line;
    damaged += !damage.empty();
  }
  std::cout << "[ crash    ] " << c.name << ", " << layout.name << ": " << points.size()
            << " crash points, files lost or half written at " << damaged << "\n";
  RecordProperty("crash_points", static_cast<int>(points.size()));
}

const WindowsLayout kWindowsLayouts[] = {{"OneVolume", false}, {"ToolFolderElsewhere", true}};

INSTANTIATE_TEST_SUITE_P(Layouts, WindowsCrashPoints, testing::ValuesIn(kWindowsLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
