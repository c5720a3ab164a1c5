// INI files as the system keeps them: the line ends of a file that has none
// to follow, and who may write a file that a write replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/Scenario.h"
#include "support/Wine.h"

namespace {

using namespace std::string_literals;

std::string IniWrite(int number, const std::string& file, const std::string& section,
                     const std::string& key, const std::string& value) {
  return "[OPER" + std::to_string(number) + "]\nTYP=INI\nFILE=" + file + "\nSECTION=" + section +
         "\nPARAM=" + key + "\nVALUE=" + value + "\n";
}

// Windows' profile function writes CR LF into a file with no line end to
// follow, and so does upd.exe; the Linux build writes LF there.
struct LineEndCase {
  const char* name;
  std::optional<std::string> before;               // none: no file
  std::vector<std::array<const char*, 3>> writes;  // section, key, value
  std::string after;                               // with LF for each new line end
  bool ownLineEnds = false;                        // the file's, on every system
};

std::string WithLineEnds(const std::string& text, size_t keep) {
  if (!UnderWine()) return text;
  std::string out = text.substr(0, keep);
  for (size_t i = keep; i < text.size(); ++i)
    out += text[i] == '\n' ? "\r\n" : std::string(1, text[i]);
  return out;
}

class ScenarioIniLineEnds : public testing::TestWithParam<LineEndCase> {};

TEST_P(ScenarioIniLineEnds, FileWithoutLineEndsGetsTheSystems) {
  const LineEndCase& c = GetParam();
  Scenario s;
  const std::string before = c.before.value_or("");
  if (c.before) s.Write("app/shop.ini", before);
  std::string script;
  int number = 0;
  for (const auto& [section, key, value] : c.writes)
    script += IniWrite(++number, "shop.ini", section, key, value);
  s.Write("app/update/UPDATE.INI", script);
  Scenario::Result r = s.Run({"-s", "-x"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  // Byte for byte: what the file held stays as it was.
  EXPECT_EQ(s.Read("app/shop.ini"), c.ownLineEnds ? c.after : WithLineEnds(c.after, before.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioIniLineEnds,
    testing::Values(
        LineEndCase{"NewFileEmptyValue", std::nullopt, {{"App", "key", ""}}, "[App]\nkey=\n"},
        LineEndCase{"FiveWritesIntoAnEmptyFile",
                    "",
                    {{"App", "k1", "1"},
                     {"App", "k2", "2"},
                     {"Other", "k3", "3"},
                     {"App", "k4", "4"},
                     {"Other", "k5", "5"}},
                    "[App]\nk1=1\nk2=2\nk4=4\n[Other]\nk3=3\nk5=5\n"},
        LineEndCase{"UnendedLastLineWithNulBytes",
                    "x\0\0y=1"s,
                    {{"App", "key", "v"}},
                    "x\0\0y=1\n[App]\nkey=v\n"s},
        // A file with line ends of its own keeps them, on Windows as here.
        LineEndCase{
            "OwnLineEndsFollowed", "[App]\nk=1\n", {{"App", "n", "2"}}, "[App]\nk=1\nn=2\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that everyone may change (as an installer sets it for a program
// that writes its own INI file while a normal user runs it) stays so after
// a write replaced it, and one that only its owner may read stays so. Wine
// keeps a file's access list as its mode bits; on Linux the owner is kept
// too.
TEST(ScenarioIniKept, WhoMayWriteTheFileStays) {
  for (const mode_t mode : {mode_t{0777}, mode_t{0666}, mode_t{0600}}) {
    SCOPED_TRACE(mode);
    Scenario s;
    s.Write("app/shop.ini", "[Main]\r\nVersion=1.0\r\n");
    ASSERT_EQ(chmod(s.Path("app/shop.ini").c_str(), mode), 0);
    const uid_t owner = UnderWine() ? getuid() : 4321;
    ASSERT_EQ(chown(s.Path("app/shop.ini").c_str(), owner, owner), 0);
    s.Write("app/update/UPDATE.INI", IniWrite(1, "shop.ini", "Main", "Version", "2.0"));
    Scenario::Result r = s.Run({"-s", "-x"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(s.Read("app/shop.ini"), "[Main]\r\nVersion=2.0\r\n");
    struct stat st {};
    ASSERT_EQ(stat(s.Path("app/shop.ini").c_str(), &st), 0);
    // Wine maps the owner's and everyone's read and write faithfully both
    // ways; execution and the group it derives from them.
    const mode_t kept = UnderWine() ? 0606 : 07777;
    EXPECT_EQ(st.st_mode & kept, mode & kept);
    EXPECT_EQ(st.st_uid, owner);
  }
}

}  // namespace
