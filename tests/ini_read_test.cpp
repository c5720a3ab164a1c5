#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "IniFile.h"
#include "platform/caches.h"
#include "platform/common/ini-engine.h"
#include "support/TempDir.h"

namespace {

const char* kScript =
    "; a comment line\n"
    "top=before any section\n"
    "[OPER1]\n"
    "TYP=COPY\n"
    "  file  =  shop.exe  \n"
    "Quoted=\"  padded  \"\n"
    "Single='x'\n"
    "Mixed=\"x'\n"
    "Inner=a \"b\" c\n"
    "Empty=\n"
    "Dup=first\n"
    "dup=second\n"
    ";TYP=commented\n"
    "NoEquals\n"
    "Number=$10\n"
    "Text=TRUE\n"
    "[oper2]\r\n"
    "typ=INI\r\n"
    "Crlf=value\r\n"
    "[ Spaced ]\n"
    "k=v\n"
    "[Header only]\n"
    "\n"
    "; only a comment\n"
    "[Polish\xc3\xb3]\n"
    "Key\xc3\xb3=\xc5\xbc\n";

struct ReadCase {
  const char* section;
  const char* key;
  const char* expected;  // "<default>" when the reading falls back
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.section << "/" << c.key;
}

class IniReadTest : public testing::TestWithParam<ReadCase> {
 protected:
  IniReadTest() { WriteFile(dir / "update.ini", kScript); }
  TempDir dir;
};

TEST_P(IniReadTest, ReadString) {
  TIniFile ini(dir / "update.ini");
  EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "<default>"), GetParam().expected)
      << GetParam().section << "/" << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(
    Readings, IniReadTest,
    testing::Values(ReadCase{"OPER1", "TYP", "COPY"}, ReadCase{"oper1", "typ", "COPY"},
                    ReadCase{" OPER1\t", "  TYP ", "COPY"}, ReadCase{"OPER1", "FILE", "shop.exe"},
                    ReadCase{"OPER1", "Quoted", "  padded  "}, ReadCase{"OPER1", "Single", "x"},
                    ReadCase{"OPER1", "Mixed", "\"x'"}, ReadCase{"OPER1", "Inner", "a \"b\" c"},
                    ReadCase{"OPER1", "Empty", ""}, ReadCase{"OPER1", "DUP", "first"},
                    ReadCase{"OPER1", "NoEquals", "<default>"},
                    ReadCase{"OPER1", "Missing", "<default>"},
                    ReadCase{"OPER1", "top", "<default>"},
                    ReadCase{"", "top", "before any section"}, ReadCase{"OPER2", "TYP", "INI"},
                    ReadCase{"OPER2", "crlf", "value"}, ReadCase{"Spaced", "k", "v"},
                    ReadCase{"OPER3", "TYP", "<default>"},
                    ReadCase{"POLISH\xc3\x93", "KEY\xc3\x93", "\xc5\xbc"}));

TEST(IniRead, SectionTest) {
  TempDir dir;
  WriteFile(dir / "update.ini", kScript);
  TIniFile ini(dir / "update.ini");
  EXPECT_TRUE(ini.SectionExists("OPER1"));
  EXPECT_TRUE(ini.SectionExists("OPER2"));
  EXPECT_FALSE(ini.SectionExists("Header only"));
  EXPECT_FALSE(ini.SectionExists("OPER3"));
  EXPECT_FALSE(ini.SectionExists("OPER01"));
}

// Line rules as the profile functions read them, each checked against them
// under Wine (tests/data/ini-oracle holds the whole comparison).
TEST(IniRead, LinesAsTheProfileFunctionsReadThem) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view text;
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"[A]\rk=1\r[B]\rk=2\r", "B", "k", "2"},      // a lone CR ends a line
      {"[A]\n[c\nq=1\n", "A", "q", "1"},            // '[' without ']' is no header
      {"[A]\n[c\nq=1\n", "c", "q", "<default>"},    //
      {"[a]b] ; x]\nz=1\n", "a]b] ; x", "z", "1"},  // the name runs to the last ']'
      {"[A]\nk=\t\v v \f\n", "A", "k", "v"},        // vertical tab and form feed are blanks
      {"[A]\nk\nk=v\n", "A", "k", "<default>"},     // the first k has no value
      {"[A]\nk=\"v\0w\"\n"sv, "A", "k", "\"v"},     // a value ends at a zero byte
      {"k=top\n[A]\nk=a\n", "", "k", "top"},        // lines before the first header
  };
  TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir / ("case" + std::to_string(++n) + ".ini");
    WriteFile(path, std::string(c.text));
    EXPECT_EQ(TIniFile(path).ReadString(c.section, c.key, "<default>"), c.expected) << c.text;
  }
}

// The key list decides: keys with a value only, and a list whose first key
// has an empty name reads as empty.
TEST(IniRead, SectionTestAsTheKeyList) {
  TempDir dir;
  const std::pair<const char*, bool> cases[] = {
      {"[A]\nk\n", false},     {"[A]\n=v\nk=1\n", false}, {"[A]\n; c=1\n", false},
      {"[A]\nk\nj=1\n", true}, {"[ A ]\nk=1\n", true},
  };
  int n = 0;
  for (const auto& [text, present] : cases) {
    const std::string path = dir / ("case" + std::to_string(++n) + ".ini");
    WriteFile(path, text);
    EXPECT_EQ(TIniFile(path).SectionExists("A"), present) << text;
  }
  WriteFile(dir / "blank.ini", "[A]\nk=1\n");
  EXPECT_FALSE(TIniFile(dir / "blank.ini").SectionExists(" A")) << "asked with a blank";
}

TEST(IniRead, IntegerAndFlagReadings) {
  TempDir dir;
  WriteFile(dir / "update.ini", kScript);
  TIniFile ini(dir / "update.ini");
  EXPECT_EQ(ini.ReadInteger("OPER1", "Number", 7), 16);
  EXPECT_EQ(ini.ReadInteger("OPER1", "Text", 7), 7);
  EXPECT_EQ(ini.ReadInteger("OPER1", "Missing", -1), -1);
  EXPECT_TRUE(ini.ReadBool("OPER1", "Number", false));
  EXPECT_FALSE(ini.ReadBool("OPER1", "Text", false));
  EXPECT_FALSE(ini.ReadBool("OPER1", "Missing", false));
  EXPECT_TRUE(ini.ReadBool("OPER1", "Missing", true));
}

TEST(IniRead, MissingUnreadableAndDirectoryReadAsEmpty) {
  TempDir dir;
  std::filesystem::create_directories(dir / "adir");
  for (const std::string& path : {dir / "missing.ini", dir / "adir", dir / "no/such/dir.ini"}) {
    TIniFile ini(path);
    EXPECT_FALSE(ini.SectionExists("OPER1")) << path;
    EXPECT_EQ(ini.ReadString("OPER1", "TYP", "d"), "d") << path;
  }
}

TEST(IniRead, LongValueIsCutAfter2047Characters) {
  TempDir dir;
  std::string value(3000, 'v');
  value[2046] = 'E';
  WriteFile(dir / "long.ini", "[S]\nK=" + value + "\n");
  std::string read = TIniFile(dir / "long.ini").ReadString("S", "K", "");
  EXPECT_EQ(read.size(), 2047u);
  EXPECT_EQ(read.back(), 'E');
}

TEST(IniRead, PathIsResolvedWithoutRegardToCase) {
  TempDir dir;
  WriteFile(dir / "Sub/Update.ini", "[S]\nK=v\n");
  std::string upper = dir.path();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(TIniFile(upper + "SUB/UPDATE.INI").ReadString("S", "K", ""), "v");
}

// Alone, a reading reads the file; within a run, whose caches keep what was
// read, it must see the same.
TEST(IniRead, EveryReadingSeesTheFileAsItIsNow) {
  for (const bool run : {false, true}) {
    SCOPED_TRACE(run ? "with the caches of a run" : "alone");
    std::optional<platform::RunCaches> caches;
    if (run) caches.emplace();
    TempDir dir;
    const std::string path = dir / "live.ini";
    TIniFile ini(path);
    WriteFile(path, "[S]\nK=one\n");
    EXPECT_EQ(ini.ReadString("S", "K", ""), "one");
    // Same size, same inode: only the modification time tells.
    WriteFile(path, "[S]\nK=two\n");
    timespec times[2] = {{0, UTIME_OMIT}, {1000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(ini.ReadString("S", "K", ""), "two");
    std::filesystem::remove(path);
    EXPECT_EQ(ini.ReadString("S", "K", "gone"), "gone");
  }
}

TEST(IniRead, BinaryAndHugeFilesDoNotBreakTheReader) {
  TempDir dir;
  std::string binary;
  for (int i = 0; i < 100000; ++i) binary += static_cast<char>((i * 7919) % 256);
  WriteFile(dir / "binary.ini", binary + "\n[OPER1]\nTYP=REG\n");
  EXPECT_EQ(TIniFile(dir / "binary.ini").ReadString("OPER1", "TYP", ""), "REG");
  std::string line(1 << 20, 'x');
  WriteFile(dir / "huge.ini", "[S]\nK=" + line + "\n" + line + "\n[T]\nK=t\n");
  EXPECT_EQ(TIniFile(dir / "huge.ini").ReadString("T", "K", ""), "t");
}

// Every user of the text walks it with the one line reader: its lines end at
// LF, CR LF or a lone CR, blank lines are counted but not handed out, and the
// byte positions are what the writer splices at.
TEST(IniLineReader, SplitsAndClassifiesEveryKindOfLine) {
  using platform::IniLine;
  const std::string text = " [ S ] x\r\n\t;note\r\v\nk = v \n\nbare\r\n[open\n=\r";
  struct Expected {
    size_t begin, end, next, number;
    IniLine::Kind kind;
    const char* name;
    const char* value;
    bool hasValue;
  };
  const Expected expected[] = {
      {0, 8, 10, 0, IniLine::kHeader, "S", "", false},
      {10, 16, 17, 1, IniLine::kComment, "", "", false},
      // the lone vertical tab between CR and LF is a blank line of its own
      {19, 25, 26, 3, IniLine::kKey, "k", "v", true},
      {27, 31, 33, 5, IniLine::kKey, "bare", "", false},
      {33, 38, 39, 6, IniLine::kKey, "[open", "", false},
      {39, 40, 41, 7, IniLine::kKey, "", "", true},
  };
  platform::IniLineReader reader(text);
  IniLine line;
  for (const Expected& e : expected) {
    ASSERT_TRUE(reader.Next(&line)) << e.number;
    EXPECT_EQ(line.begin, e.begin) << e.number;
    EXPECT_EQ(line.end, e.end) << e.number;
    EXPECT_EQ(line.next, e.next) << e.number;
    EXPECT_EQ(line.number, e.number);
    EXPECT_EQ(line.kind, e.kind) << e.number;
    EXPECT_EQ(line.name, e.name) << e.number;
    EXPECT_EQ(line.value, e.value) << e.number;
    EXPECT_EQ(line.hasValue, e.hasValue) << e.number;
  }
  EXPECT_FALSE(reader.Next(&line));
}

// A script larger than a megabyte is read section by section from an index;
// every reading must come out as it does from the same text read whole.
TEST(IniRead, LargeScriptReadsLikeASmallOne) {
  const platform::RunCaches caches;  // as a run reads it; they keep the sections last read
  TempDir dir;
  const std::string later = "[oper2]\nTYP=LATER\nOnlyLater=1\n[Last]\nK=end";  // no line end
  std::string filler;
  for (int i = 0; i < 100000; ++i)
    filler += "[F" + std::to_string(i) + "]\nK=" + std::to_string(i) + "\n";
  WriteFile(dir / "small.ini", kScript + later);
  WriteFile(dir / "large.ini", kScript + filler + later);
  const TIniFile small(dir / "small.ini"), large(dir / "large.ini");
  const std::pair<const char*, const char*> readings[] = {{"OPER1", "TYP"},
                                                          {"oper1", "FILE"},
                                                          {"OPER1", "dup"},
                                                          {"OPER1", "Quoted"},
                                                          {"OPER2", "TYP"},
                                                          {"OPER2", "Crlf"},
                                                          {"OPER2", "OnlyLater"},
                                                          {"Spaced", "k"},
                                                          {"Header only", ""},
                                                          {"Last", "K"},
                                                          {"Missing", "K"},
                                                          {"Polish\xc3\xb3", "Key\xc3\xb3"},
                                                          {"", "top"}};
  for (const auto& [section, key] : readings) {
    EXPECT_EQ(large.ReadString(section, key, "<default>"),
              small.ReadString(section, key, "<default>"))
        << section << "/" << key;
    EXPECT_EQ(large.SectionExists(section), small.SectionExists(section)) << section;
  }
  EXPECT_EQ(large.ReadString("F12345", "K", ""), "12345");

  // A change is seen at the next reading, also of the section read last.
  EXPECT_EQ(large.ReadString("Last", "K", ""), "end");
  WriteFile(dir / "large.ini", kScript + filler + "[Last]\nK=changed\n");
  EXPECT_EQ(large.ReadString("Last", "K", ""), "changed");
}

// A script read from bytes taken once (a signed one) answers as the file of
// those bytes does, large and indexed or not, and never looks at the file
// again: a change or removal afterwards is not seen.
TEST(IniRead, TakenBytesReadAsTheFileAndOnlyThem) {
  TempDir dir;
  std::string filler;
  for (int i = 0; i < 100000; ++i)
    filler += "[F" + std::to_string(i) + "]\nK=" + std::to_string(i) + "\n";
  const std::string readings[][2] = {{"OPER1", "TYP"},    {"oper1", "FILE"},
                                     {"OPER1", "dup"},    {"OPER1", "Quoted"},
                                     {"OPER2", "Crlf"},   {"Spaced", "k"},
                                     {"Header only", ""}, {"Missing", "K"},
                                     {"", "top"},         {"Polish\xc3\xb3", "Key\xc3\xb3"},
                                     {"F99999", "K"}};
  for (const std::string& bytes :
       {std::string(kScript), kScript + filler, "\xEF\xBB\xBF" + std::string(kScript)}) {
    WriteFile(dir / "update.ini", bytes);
    const TIniFile file(dir / "update.ini");
    const TIniFile taken(dir / "update.ini", std::make_shared<platform::ProfileSnapshot>(bytes));
    for (const auto& [section, key] : readings) {
      EXPECT_EQ(taken.ReadString(section, key, "<default>"),
                file.ReadString(section, key, "<default>"))
          << section << "/" << key;
      EXPECT_EQ(taken.SectionExists(section), file.SectionExists(section)) << section;
    }
    WriteFile(dir / "update.ini", "[OPER1]\nTYP=REG\n");
    EXPECT_EQ(taken.ReadString("OPER1", "TYP", ""), "COPY");
    std::filesystem::remove(dir / "update.ini");
    EXPECT_EQ(taken.ReadString("OPER2", "TYP", ""), "INI");
    EXPECT_TRUE(taken.SectionExists("Spaced"));
  }
}

// A file saved with a byte-order mark reads as the same text without it,
// the large one (indexed when it has no mark) as well as the small one.
TEST(IniRead, FilesWithAByteOrderMarkReadAsTheirText) {
  const platform::RunCaches caches;  // a large file is decoded once, as in a run
  TempDir dir;
  std::string filler;
  for (int i = 0; i < 90000; ++i) filler += "[F" + std::to_string(i) + "]\nK=x\n";
  auto utf16 = [](const std::string& utf8, bool bigEndian) {
    std::string out;
    for (char32_t c : std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).u16string()) {
      const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
      out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
  };
  struct Encoding {
    const char* name;
    std::function<std::string(const std::string&)> encode;
  };
  const Encoding encodings[] = {
      {"UTF-8", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"UTF-16LE", [&](const std::string& t) { return "\xFF\xFE" + utf16(t, false); }},
      {"UTF-16BE", [&](const std::string& t) { return "\xFE\xFF" + utf16(t, true); }},
  };
  const TIniFile plain(dir / "plain.ini"), marked(dir / "marked.ini");
  for (const Encoding& e : encodings) {
    for (const std::string& text : {std::string(kScript), filler + kScript}) {
      WriteFile(dir / "plain.ini", text);
      WriteFile(dir / "marked.ini", e.encode(text));
      for (const char* section : {"OPER1", "oper2", "Spaced", "Polish\xc3\x93", ""}) {
        EXPECT_EQ(marked.SectionExists(section), plain.SectionExists(section)) << e.name;
        for (const char* key : {"TYP", "file", "Quoted", "dup", "Crlf", "k", "KEY\xc3\x93", "top"})
          EXPECT_EQ(marked.ReadString(section, key, "<default>"),
                    plain.ReadString(section, key, "<default>"))
              << e.name << " " << section << "/" << key << " of " << text.size();
      }
    }
  }
}

}  // namespace
