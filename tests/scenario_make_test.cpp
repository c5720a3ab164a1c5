// The publisher's side proved by applying it: release pairs made up from a
// seed, the update folder made from each by upd-check --make, applied by
// upd to a copy of the old release; the result is the new release byte for
// byte, its files' modes included on Linux. Under Wine the Windows
// programs make and apply a smaller set, and a made folder is signed by
// upd-check.exe with CNG.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "support/CheckRun.h"
#include "support/Command.h"
#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

namespace fs = std::filesystem;

struct ReleaseFile {
  std::string content;
  unsigned mode = 0644;
  bool operator==(const ReleaseFile&) const = default;
};

// A release by its files' paths ('/' between names); folders are those the
// paths name.
using Release = std::map<std::string, ReleaseFile>;

// The maker of this target: upd-check, or upd-check.exe beside upd.exe.
CommandResult RunMaker(std::vector<std::string> args) {
  if (!UnderWine()) {
    args.insert(args.begin(), UPD_CHECK_BINARY);
    return RunCommand(args, CurrentEnvironment(), std::chrono::seconds(120));
  }
  const std::string exe = fs::path(std::getenv("UPD_WINE_EXE")).parent_path() / "upd-check.exe";
  args.insert(args.begin(), exe);
  return WineSession::Get().Run(args, std::chrono::seconds(120));
}

// A path as the programs of this target spell it.
std::string Native(const std::string& linuxPath) {
  return UnderWine() ? WinePath(linuxPath) : linuxPath;
}

void WriteRelease(const Scenario& s, const std::string& folder, const Release& release) {
  fs::create_directories(s.Path(folder));
  for (const auto& [path, file] : release) {
    s.Write(folder + "/" + path, file.content);
    ::chmod(s.Path(folder + "/" + path).c_str(), file.mode);
  }
}

// What a folder holds, the tool folder aside: each file with its bytes (and
// its mode on Linux), each folder that holds a file.
std::map<std::string, std::string> Holds(const std::string& root) {
  std::map<std::string, std::string> holds;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    if (name == "update") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) continue;
    std::string state = ReadFile(it->path());
    if (!UnderWine())
      state += " mode " + std::to_string(static_cast<int>(it->status().permissions()) & 07777);
    holds[name] = state;
  }
  return holds;
}

// Makes the update folder into the scenario's tool folder (upd kept aside
// meanwhile, since the folder must be empty), from old/ and new/ below the root.
CommandResult Make(const Scenario& s, const std::vector<std::string>& options) {
  const std::string tool = UnderWine() ? "app/update/upd.exe" : "app/update/upd";
  fs::rename(s.Path(tool), s.Path("upd.kept"));
  std::vector<std::string> args = {"--make", Native(s.Path("old")), Native(s.Path("new")),
                                   Native(s.Path("app/update"))};
  args.insert(args.end(), options.begin(), options.end());
  CommandResult made = RunMaker(args);
  fs::rename(s.Path("upd.kept"), s.Path(tool));
  return made;
}

// A pair of releases from a seed: nested folders, names with blanks and
// bytes beyond ASCII, one name in several folders, empty and large files;
// then the new release: files kept, changed (some in place, of the same
// size), given another mode only, removed, moved to another folder, added,
// and a file that becomes a folder.
class PairMaker {
 public:
  explicit PairMaker(unsigned seed) : random_(seed) {}

  std::pair<Release, Release> Make() {
    Release old;
    const int files = Pick(3, 12);
    for (int i = 0; i < files; ++i) Add(&old);
    if (Chance(30)) old["tool"] = {Bytes(Pick(0, 300)), Mode()};
    Release updated;
    for (const auto& [path, file] : old) {
      const int roll = Pick(0, 99);
      if (roll < 55) {
        updated[path] = file;
      } else if (roll < 65) {
        updated[path] = {Bytes(Pick(0, 3000)), file.mode};
      } else if (roll < 72 && !file.content.empty()) {
        ReleaseFile same = file;  // one byte flipped: the size alone tells nothing
        same.content[Pick(0, static_cast<int>(same.content.size()) - 1)] ^= 0x20;
        updated[path] = same;
      } else if (roll < 79 && !UnderWine()) {
        updated[path] = {file.content, file.mode ^ 0100};
      } else if (roll < 89) {
        // removed
      } else {
        const std::string moved = Folder() + Name(path);
        if (!Taken(updated, moved) && !Taken(old, moved)) updated[moved] = file;
      }
    }
    if (old.contains("tool") && Chance(60)) {
      updated.erase("tool");
      updated["tool/inside.txt"] = {"now a folder", 0644};
    }
    for (int i = Pick(0, 4); i > 0; --i) Add(&updated);
    if (updated == old) updated["added.txt"] = {"so that something differs", 0644};
    return {old, updated};
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(0, 99) < percent; }

  std::string Bytes(int size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    for (char& c : bytes) c = static_cast<char>(Pick(0, 255));
    return bytes;
  }

  unsigned Mode() {
    if (UnderWine()) return 0644;
    const unsigned modes[] = {0644, 0755, 0600, 0640, 0700};
    return modes[Pick(0, 4)];
  }

  std::string Folder() {
    // Latin-1's é alone is no UTF-8, yet a Linux name all the same.
    std::vector<std::string> folders = {
        "", "", "de/", "en/", "plug ins/", "lib/x86_64/", "share/doc/", "d\xC3\xBCr/"};
    if (!UnderWine()) folders.push_back("caf\xE9/");
    return folders[Pick(0, static_cast<int>(folders.size()) - 1)];
  }

  static std::string Name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

  // Taken by the same name in any letter case, or by a folder of that name.
  static bool Taken(const Release& release, const std::string& path) {
    std::string upper = path;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [other, file] : release) {
      std::string o = other;
      for (char& c : o) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (o == upper || o.starts_with(upper + "/") || upper.starts_with(o + "/")) return true;
    }
    return false;
  }

  void Add(Release* release) {
    const std::string names[] = {"shop",       "strings.dll", "a b.txt",  "na\xC3\xAFve.dat",
                                 "readme",     "conf.ini",    "data.bin", "lib.so",
                                 "\xC3\xBC.x", "empty",       "big.bin"};
    const std::string name = names[Pick(0, 10)];
    const std::string path = Folder() + name;
    if (Taken(*release, path)) return;
    int size = Pick(1, 2000);
    if (name == "empty") size = 0;
    // Larger than a block of the copy, so that a file goes in many.
    if (name == "big.bin") size = Chance(50) ? 3 * 1024 * 1024 + 17 : 300 * 1024;
    (*release)[path] = {Bytes(size), Mode()};
  }

  std::mt19937 random_;
};

TEST(MakeRoundTrip, AppliedFolderTurnsTheOldReleaseIntoTheNewOne) {
  // A few dozen pairs in seconds on Linux; a handful under Wine, where each
  // program start costs far more.
  const unsigned pairs = UnderWine() ? 6 : 36;
  for (unsigned seed = 1; seed <= pairs; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto [old, updated] = PairMaker(seed).Make();
    Scenario s;
    WriteRelease(s, "old", old);
    WriteRelease(s, "new", updated);
    WriteRelease(s, "app", old);
    const bool plain = seed % 3 == 0;
    const CommandResult made =
        Make(s, plain ? std::vector<std::string>{"--plain"} : std::vector<std::string>{});
    ASSERT_LE(made.exitCode, 1) << made.err << made.out;
    const std::string script = s.Read("app/update/UPDATE.INI");
    EXPECT_EQ(script.find("ATOMIC=1") == std::string::npos, plain);

    // The same releases give the same bytes.
    if (seed % 6 == 1) {
      const CommandResult again = RunMaker(
          {"--make", Native(s.Path("old")), Native(s.Path("new")), Native(s.Path("again"))});
      ASSERT_LE(again.exitCode, 1) << again.err;
      EXPECT_EQ(s.Read("again/UPDATE.INI"), script);
    }

    // Two switches: a single argument is ignored, and the window would wait.
    const Scenario::Result r = s.Run({"-s", "-x"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText << script;
    const auto want = Holds(s.Path("new")), got = Holds(s.Path("app"));
    EXPECT_EQ(got, want) << script;
    if (got != want) {
      for (const auto& [path, state] : want)
        if (!got.contains(path) || got.at(path) != state) ADD_FAILURE() << "differs: " << path;
      for (const auto& [path, state] : got)
        if (!want.contains(path)) ADD_FAILURE() << "left: " << path;
      return;
    }
  }
}

struct KeySource {
  const char* name;
  // The commands that make key.pem and key.pub.pem in a folder; empty: the
  // maker's own --new-key.
  std::vector<std::vector<std::string>> openssl;
};

// A folder made and signed in the same step runs on a machine that trusts
// the key, made by the maker itself or by OpenSSL in either of its forms;
// under Wine upd-check.exe signs with CNG and upd.exe checks it.
TEST(MakeSigned, MadeAndSignedFolderRunsWhereTheKeyIsTrusted) {
  const KeySource sources[] = {
      {"the maker's own key", {}},
      {"PKCS #8 of openssl genpkey",
       {{"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
         "key.pem"}}},
      {"SEC 1 of openssl ecparam",
       {{"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "key.pem"}}},
  };
  for (const KeySource& source : sources) {
    SCOPED_TRACE(source.name);
    Scenario s;
    const Release old{{"shop", {"shop 1.0"}}, {"lib/old.so", {"old"}}};
    const Release updated{{"shop", {"shop 2.0"}}, {"lib/new.so", {"new"}}};
    WriteRelease(s, "old", old);
    WriteRelease(s, "new", updated);
    WriteRelease(s, "app", old);
    s.Write("app/shop.ini", "[Main]\nVersionUpdate=1.0\n");
    const std::string key = s.Path("keys/key.pem"), pub = s.Path("keys/key.pub.pem");
    fs::create_directories(s.Path("keys"));
    if (source.openssl.empty()) {
      ASSERT_EQ(RunMaker({"--new-key", Native(key), Native(pub)}).exitCode, 0);
      // The private key is nobody else's to read, the public one anyone's;
      // under Wine the access list each is made with becomes its mode.
      struct stat privateKey, publicKey;
      ASSERT_EQ(::stat(key.c_str(), &privateKey), 0);
      ASSERT_EQ(::stat(pub.c_str(), &publicKey), 0);
      EXPECT_EQ(privateKey.st_mode & 0007, 0u);
      EXPECT_NE(publicKey.st_mode & 0004, 0u);
    } else {
      for (std::vector<std::string> command : source.openssl) {
        command.back() = key;
        ASSERT_EQ(RunCommand(command, CurrentEnvironment(), std::chrono::seconds(30)).exitCode, 0);
      }
      ASSERT_EQ(RunCommand({"openssl", "ec", "-in", key, "-pubout", "-out", pub},
                           CurrentEnvironment(), std::chrono::seconds(30))
                    .exitCode,
                0);
    }
    const CommandResult made =
        Make(s, {"--version-entry", "shop.ini", "Main", "VersionUpdate", "2.0", "--key",
                 Native(key), "--product", "shop", "--sequence", "2"});
    ASSERT_EQ(made.exitCode, 0) << made.err << made.out;
    const std::string script = s.ReadIni("app/update/UPDATE.INI");
    EXPECT_NE(script.find("[UPDATE]\nATOMIC=1\nPRODUCT=shop\nSEQUENCE=2\n"), std::string::npos)
        << script;
    ASSERT_EQ(s.Read("app/update/UPDATE.INI.sig").size(), 64u);

    // The machine trusts the publisher's key.
    std::map<std::string, std::string> env = {{"UPD_TRUSTED_KEYS", s.Path("trust")},
                                              {"UPD_STATE_DIR", "{ROOT}state"}};
    const std::string trusted = "HKEY_LOCAL_MACHINE\\SOFTWARE\\upd\\TrustedKeys";
    if (UnderWine())
      WineSession::Get().Run({"reg", "add", trusted, "/v", "publisher", "/t", "REG_SZ", "/d",
                              Base64Body(ReadFile(pub)), "/f", "/reg:64"});
    else
      WriteFile(s.Path("trust/publisher.pem"), ReadFile(pub));
    const Scenario::Result r = s.Run({"-s", "-x"}, env);
    if (UnderWine()) WineSession::Get().Run({"reg", "delete", trusted, "/f", "/reg:64"});

    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const std::vector<std::string> log = s.LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
      return line.starts_with(s.Expand("----:CheckSignature: Script accepted: {TOOL}UPDATE.INI"));
    }));
    EXPECT_EQ(s.Read("app/shop"), "shop 2.0");
    EXPECT_EQ(s.Read("app/lib/new.so"), "new");
    EXPECT_FALSE(s.Exists("app/lib/old.so"));
    EXPECT_EQ(s.ReadIni("app/shop.ini"), "[Main]\nVersionUpdate=2.0\n");
  }
}

}  // namespace
