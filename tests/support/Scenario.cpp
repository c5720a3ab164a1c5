#include "support/Scenario.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "Text.h"

extern char** environ;

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

std::string RegexEscape(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

const char* kTimestamp = R"([0-9./-]+( [0-9:]+( ?[AP]M)?)?)";

bool LineMatches(const std::string& expected, const std::string& actual) {
  if (expected.find("{TS}") == std::string::npos) return expected == actual;
  std::string pattern;
  size_t start = 0;
  for (size_t pos; (pos = expected.find("{TS}", start)) != std::string::npos; start = pos + 4)
    pattern += RegexEscape(expected.substr(start, pos - start)) + kTimestamp;
  pattern += RegexEscape(expected.substr(start));
  return std::regex_match(actual, std::regex(pattern));
}

}  // namespace

Scenario::Scenario() {
  std::filesystem::create_directories(root_ / "app/update");
  std::filesystem::copy_file(UPD_BINARY, root_ / "app/update/upd");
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

std::string Scenario::Expand(const std::string& text) const {
  const std::string rootDir = root_.path(), app = rootDir + "app/", tool = app + "update/";
  std::string out = text;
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
  std::vector<std::string> argv;
  for (const std::string& w : wrapper) argv.push_back(Expand(w));
  argv.push_back(Path("app/update/upd"));
  for (const std::string& a : args) argv.push_back(Expand(a));

  std::map<std::string, std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) environment[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  environment["UPD_RESTART_COMMAND"] = "echo restart >> '" + Path("restart.log") + "'";
  environment["UPD_REGISTRY_DIR"] = Path("registry");
  for (const auto& [key, value] : env) environment[key] = Expand(value);

  std::vector<std::string> envStrings;
  for (const auto& [key, value] : environment) envStrings.push_back(key + "=" + value);
  std::vector<char*> cArgs, cEnv;
  for (std::string& a : argv) cArgs.push_back(a.data());
  cArgs.push_back(nullptr);
  for (std::string& e : envStrings) cEnv.push_back(e.data());
  cEnv.push_back(nullptr);

  const std::string errPath = Path("stderr.txt");
  pid_t pid = fork();
  if (pid == 0) {
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(err, 2);
    execvpe(cArgs[0], cArgs.data(), cEnv.data());  // a wrapper is found on PATH
    _exit(127);
  }
  Result result;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the tool did not end within two minutes";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.stderrText = ReadFile(errPath);
  return result;
}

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
