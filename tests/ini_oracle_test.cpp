// Replays the cases in which the Windows profile functions (under Wine) were
// asked to read and write INI files: our engine must answer the same, byte
// for byte, unless the case is marked as a deliberate difference. The cases
// come from tests/ini-oracle/generate.py, which also points this test at a
// fresh batch (UPD_INI_ORACLE_FIXTURE) and collects our answers
// (UPD_INI_ORACLE_ANSWERS).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "Errors.h"
#include "IniFile.h"
#include "platform/common/ini-edit.h"
#include "platform/common/ini-file.h"
#include "support/TempDir.h"

namespace {

struct OracleCase {
  long id = 0;
  std::string kind;  // R read, E section test, W write
  std::optional<std::string> file, section, key, value, wine, wineFile, mark, ours, oursFile;
  bool oursFileGiven = false;  // ours-file may say none: no file afterwards
};

// A quoted text with C escapes (\\ \" \r \n \t \xHH), as the generator writes it.
std::string Unescape(const std::string& quoted) {
  std::string out;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    char c = quoted[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    c = quoted[++i];
    if (c == 'x') {
      out += static_cast<char>(std::stoi(quoted.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
  }
  return out;
}

std::string Escape(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 32 || byte >= 127) {
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::vector<OracleCase> LoadCases(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<OracleCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word == "case") {
      cases.emplace_back();
      std::istringstream(rest) >> cases.back().id >> cases.back().kind;
      continue;
    }
    if (cases.empty()) continue;
    OracleCase& c = cases.back();
    const bool none = rest == "none";
    std::optional<std::string> text;
    if (!none) text = Unescape(rest);
    if (word == "file") c.file = text;
    if (word == "section") c.section = text;
    if (word == "key") c.key = text;
    if (word == "value") c.value = text;
    if (word == "wine") c.wine = text;
    if (word == "mark") c.mark = text;
    if (word == "ours") c.ours = text;
    if (word == "wine-file") c.wineFile = text;
    if (word == "ours-file") {
      c.oursFile = text;
      c.oursFileGiven = true;
    }
  }
  return cases;
}

struct Answer {
  std::string result;
  std::optional<std::string> file;  // W only: the file afterwards, if any
};

// The file after a write by the engine as the Windows build sets it up, which
// ends the lines of a file that has none to follow as Windows does.
std::optional<std::string> AsTheWindowsBuildWrites(const OracleCase& c) {
  std::optional<std::string> after =
      platform::SetIniFileEntry(c.file.value_or(""), c.section.value_or(""), c.key.value_or(""),
                                c.value.value_or(""), platform::kWindowsNewFileLineEnd);
  return after ? after : c.file;
}

// Marks of a difference of the Linux build alone: the Windows build's engine
// writes what Windows (and Wine) write there.
bool LinuxBuildOnly(const OracleCase& c) {
  return !c.mark || c.mark->rfind("a file with no line end to follow", 0) == 0;
}

Answer Ask(const OracleCase& c, const std::string& path) {
  if (c.file) WriteFile(path, *c.file);
  TIniFile ini(path);
  Answer answer;
  if (c.kind == "R") {
    answer.result = ini.ReadString(c.section.value_or(""), c.key.value_or(""), "<def>");
  } else if (c.kind == "E") {
    answer.result = ini.SectionExists(c.section.value_or("")) ? "1" : "0";
  } else {
    try {
      ini.WriteString(c.section.value_or(""), c.key.value_or(""), c.value.value_or(""));
      answer.result = "1";
    } catch (const EIniFileException&) {
      answer.result = "0";
    }
    if (PathExists(path)) answer.file = ReadFile(path);
  }
  ::unlink(path.c_str());
  return answer;
}

std::string Shown(const std::optional<std::string>& text) {
  return text ? Escape(*text) : "none";
}

TEST(IniOracle, OurEngineAnswersAsTheProfileFunctions) {
  const char* given = std::getenv("UPD_INI_ORACLE_FIXTURE");
  const std::string fixture =
      given ? given : std::string(UPD_TEST_DATA) + "/ini-oracle/profile-cases.txt";
  const std::vector<OracleCase> cases = LoadCases(fixture);
  ASSERT_FALSE(cases.empty()) << fixture;

  const char* answersPath = std::getenv("UPD_INI_ORACLE_ANSWERS");
  std::ofstream answers;
  if (answersPath) answers.open(answersPath, std::ios::binary);

  TempDir dir;
  for (const OracleCase& c : cases) {
    const Answer got = Ask(c, dir / ("c" + std::to_string(c.id) + ".ini"));
    if (answers.is_open())
      answers << c.id << ' ' << c.kind << ' ' << Escape(got.result) << ' ' << Shown(got.file)
              << '\n';
    const std::string& result = c.ours ? *c.ours : c.wine.value_or("");
    EXPECT_EQ(Escape(got.result), Escape(result)) << "case " << c.id << " " << c.mark.value_or("");
    if (c.kind != "W") continue;
    const std::optional<std::string>& file = c.oursFileGiven ? c.oursFile : c.wineFile;
    EXPECT_EQ(Shown(got.file), Shown(file)) << "case " << c.id << " " << c.mark.value_or("");
    if (LinuxBuildOnly(c)) {
      EXPECT_EQ(Shown(AsTheWindowsBuildWrites(c)), Shown(c.wineFile))
          << "case " << c.id << " as the Windows build writes it";
    }
  }
}

// The same readings from the bytes of each file taken once, as a signed
// script is read: the same answers as from the file.
TEST(IniOracle, ReadingsFromTakenBytesAnswerAsTheFile) {
  const std::vector<OracleCase> cases =
      LoadCases(std::string(UPD_TEST_DATA) + "/ini-oracle/profile-cases.txt");
  TempDir dir;
  for (const OracleCase& c : cases) {
    if (c.kind == "W") continue;
    const std::string path = dir / ("c" + std::to_string(c.id) + ".ini");
    const Answer fromFile = Ask(c, path);
    const TIniFile taken(path, std::make_shared<platform::ProfileSnapshot>(c.file.value_or("")));
    const std::string fromBytes =
        c.kind == "R" ? taken.ReadString(c.section.value_or(""), c.key.value_or(""), "<def>")
                      : (taken.SectionExists(c.section.value_or("")) ? "1" : "0");
    EXPECT_EQ(Escape(fromBytes), Escape(fromFile.result)) << "case " << c.id;
  }
}

}  // namespace
