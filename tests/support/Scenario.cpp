/*
 * Lays out a temporary application tree with a copy of the tool, runs that copy and checks the log
 * it wrote. Run, RunThrough and RunInstalled all end in RunProgram, which expands placeholders in
 * the words, builds the environment and collects the exit code and output. Expected log lines go
 * through the same Expand, so both sides use the tool's spelling of paths. The log and restart
 * checks read files below the root, so they belong after a run.
 */
#include "support/Scenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "Text.h"
#include "support/Command.h"
#include "support/Wine.h"

namespace {

// The search goes on behind the inserted text, so a replacement that itself contains from is not
// replaced again. from must not be empty, since an empty text is found at every position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

// Puts a backslash before each character with a meaning in a regex, so "a.b" becomes "a\.b" and
// matches only itself.
std::string RegexEscape(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// Wine gives the regional formats of en-US: 3/5/2026 7:04:09 AM.
const char* TimestampPattern() {
  return UnderWine() ? R"([0-9]{1,2}/[0-9]{1,2}/[0-9]{4}( [0-9]{1,2}:[0-9]{2}:[0-9]{2} [AP]M)?)"
                     : R"([0-9./-]+( [0-9:]+( ?[AP]M)?)?)";
}

std::string ToolFile() {
  return UnderWine() ? "app/update/upd.exe" : "app/update/upd";
}

std::string ToolBinary() {
  if (!UnderWine()) return UPD_BINARY;
  const char* exe = std::getenv("UPD_WINE_EXE");
  if (!exe || !*exe) throw std::runtime_error("UPD_SCENARIO_TARGET=wine needs UPD_WINE_EXE");
  return exe;
}

// Text around each {TS} is escaped and must match literally: "at {TS}!" becomes "at ", the
// timestamp pattern and "!". The step of 4 is the length of "{TS}". regex_match needs the whole
// line to fit, so trailing text fails.
bool LineMatches(const std::string& expected, const std::string& actual) {
  if (expected.find("{TS}") == std::string::npos) return expected == actual;
  std::string pattern;
  size_t start = 0;
  for (size_t pos; (pos = expected.find("{TS}", start)) != std::string::npos; start = pos + 4)
    pattern += RegexEscape(expected.substr(start, pos - start)) + TimestampPattern();
  pattern += RegexEscape(expected.substr(start));
  return std::regex_match(actual, std::regex(pattern));
}

}  // namespace

Scenario::Scenario() {
  std::filesystem::create_directories(root_ / "app/update");
  std::filesystem::copy_file(ToolBinary(), Path(ToolFile()));
}

std::string Scenario::Path(const std::string& relative) const {
  return root_ / relative;
}

void Scenario::Write(const std::string& relative, const std::string& content) const {
  WriteFile(Path(relative), content);
}

std::string Scenario::Read(const std::string& relative) const {
  return ReadFile(Path(relative));
}

bool Scenario::Exists(const std::string& relative) const {
  return PathExists(Path(relative));
}

std::string Scenario::ReadIni(const std::string& relative) const {
  std::string text = Read(relative);
  if (UnderWine()) text = ReplaceAll(text, "\r\n", "\n");
  return text;
}

// The delimiter is taken from the last character of the root, which must therefore end in one.
// With the root /tmp/x/, {APP} becomes /tmp/x/app/ and {TOOL} becomes /tmp/x/app/update/. The
// closing brace is part of each name searched for, so {APP} does not match inside {APPUP}.
std::string Scenario::Expand(const std::string& text) const {
  const std::string rootDir = UnderWine() ? WinePath(root_.path()) : root_.path();
  const std::string delimiter(1, rootDir.back());
  const std::string app = rootDir + "app" + delimiter, tool = app + "update" + delimiter;
  std::string out = ReplaceAll(text, "{EXE}", UnderWine() ? ".exe" : "");
  out = ReplaceAll(out, "{/}", delimiter);
  for (auto [name, value] : {std::pair{"ROOT", rootDir}, {"APP", app}, {"TOOL", tool}}) {
    out = ReplaceAll(out, std::string("{") + name + "UP}", UpperAZ(value));
    out = ReplaceAll(out, std::string("{") + name + "}", value);
  }
  return out;
}

Scenario::Result Scenario::Run(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env) const {
  return RunThrough({}, args, env);
}

Scenario::Result Scenario::RunThrough(const std::vector<std::string>& wrapper,
                                      const std::vector<std::string>& args,
                                      const std::map<std::string, std::string>& env) const {
  return RunProgram(Path(ToolFile()), wrapper, args, env);
}

std::string Scenario::InstalledTool() const {
  return Path(UnderWine() ? "bin/upd.exe" : "bin/upd");
}

Scenario::Result Scenario::RunInstalled(const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& env,
                                        const std::vector<std::string>& wrapper) const {
  // The copy is made on the first call only; later runs of the same scenario start the file that
  // lies there.
  if (!PathExists(InstalledTool())) {
    std::filesystem::create_directories(Path("bin"));
    std::filesystem::copy_file(ToolBinary(), InstalledTool());
  }
  return RunProgram(InstalledTool(), wrapper, args, env);
}

Scenario::Result Scenario::RunProgram(const std::string& program,
                                      const std::vector<std::string>& wrapper,
                                      const std::vector<std::string>& args,
                                      const std::map<std::string, std::string>& env) const {
  std::vector<std::string> argv;
  // Wrapper words and arguments are expanded, but the program is not, as it is already a path of
  // this machine.
  for (const std::string& w : wrapper) argv.push_back(Expand(w));
  if (UnderWine()) argv.push_back("/usr/lib/wine/wine64");
  argv.push_back(program);
  for (const std::string& a : args) argv.push_back(Expand(a));

  Environment environment = UnderWine() ? WineSession::Get().Env() : CurrentEnvironment();
  environment["UPD_RESTART_COMMAND"] = "echo restart >> '" + Path("restart.log") + "'";
  environment["UPD_REGISTRY_DIR"] = Path("registry");
  std::function<void()> watch;
  Result result;
  std::string boxText;
  std::set<std::string> handled;
  if (UnderWine()) {
    environment["UPD_RESTART_RECORD"] = WinePath(Path("restart.log"));
    environment["UPD_TEST_STARTED_LOG"] = WinePath(Path("started.log"));
    // A box waits for its OK; it is read and dismissed as it comes.
    watch = [&result, &boxText, &handled] {
      for (const std::string& text : WineSession::Get().DismissWindows("upd", &handled)) {
        boxText += "upd: " + text + "\n";
        ++result.boxes;
      }
    };
  }
  // These come last so that a test can override the entries set above, such as UPD_REGISTRY_DIR.
  for (const auto& [key, value] : env) environment[key] = Expand(value);

  CommandResult run = RunCommand(argv, environment, std::chrono::seconds(120), watch);
  // A timeout marks the test as failed without leaving the function, so the output gathered so far
  // still reaches the caller.
  if (run.timedOut) ADD_FAILURE() << "the tool did not end within two minutes";
  result.exitCode = run.exitCode;
  result.stderrText = run.err + boxText;
  result.stdoutText = run.out;
  return result;
}

// "a\r\nb\r\n" gives the two lines "a" and "b", and an empty log gives none. An unfinished last
// line fails the test but is kept, so that a comparison can still show it.
std::vector<std::string> Scenario::LogLines() const {
  std::string text = Read("app/update/log.dat");
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "log.dat does not end in CR LF";
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Returns as soon as the file appears; a run that asked for no restart costs the full 200 waits of
// 10 ms, two seconds.
bool Scenario::RestartRequested() const {
  // The request is started, not awaited: give the recorder a moment.
  for (int i = 0; i < 200 && !Exists("restart.log"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return Exists("restart.log");
}

void Scenario::ExpectLog(const std::vector<std::string>& expected) const {
  CompareLog(expected, true);
}

void Scenario::ExpectLogStartsWith(const std::vector<std::string>& expected) const {
  CompareLog(expected, false);
}

void Scenario::CompareLog(const std::vector<std::string>& expected, bool whole) const {
  std::vector<std::string> actual = LogLines();
  size_t n = whole ? std::max(expected.size(), actual.size()) : expected.size();
  for (size_t i = 0; i < n; ++i) {
    std::string want = i < expected.size() ? Expand(expected[i]) : "<no line>";
    std::string got = i < actual.size() ? actual[i] : "<no line>";
    EXPECT_TRUE(LineMatches(want, got))
        << "log.dat line " << i + 1 << "\n  expected: " << want << "\n  actual:   " << got;
  }
}
