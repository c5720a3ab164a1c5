// upd-check: finds the silent pitfalls of an update script before it ships,
// and shows what upd would do with it (--plan), changing nothing.
#include <filesystem>
#include <iostream>

#include "PathText.h"
#include "Text.h"
#include "check/Plan.h"
#include "check/ScriptCheck.h"
#include "platform/path.h"
#include "platform/system.h"

namespace {

const char* kUsage =
    "usage: upd-check SCRIPT\n"
    "       upd-check --plan [--tool-dir DIRECTORY] [upd's switches: -f SCRIPT, -w PROGRAM, "
    "-z PROGRAM, -s, -d]\n"
    "Diagnostics go to standard output as SCRIPT:LINE: warning|error: text.\n"
    "Exit status: 0 no finding, 1 warnings only, 2 errors or an unreadable script.\n";

// Where upd is taken to lie: as given, else beside the script named with
// -f, else the current directory; absolute and ending in a delimiter.
std::string ToolDirectory(const std::string& given, const std::vector<std::string>& updArguments) {
  std::string dir = given;
  for (size_t i = 0; dir.empty() && i + 1 < updArguments.size(); ++i) {
    const std::string word = UpperAZ(updArguments[i]);
    if (word == "-F" || word == "-FILE") dir = ExtractFilePath(updArguments[i + 1]);
  }
  std::error_code error;
  std::string absolute = std::filesystem::absolute(dir.empty() ? "." : dir, error).string();
  if (error) absolute = dir;
  while (absolute.size() > 1 && (absolute.ends_with("/.") || absolute.ends_with("\\.")))
    absolute.resize(absolute.size() - 2);
  if (!EndsWithDelimiter(absolute)) absolute += platform::PathDelimiter();
  return absolute;
}

int Plan(const std::vector<std::string>& args) {
  std::string toolDir;
  std::vector<std::string> updArguments;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--tool-dir" && i + 1 < args.size())
      toolDir = args[++i];
    else
      updArguments.push_back(args[i]);
  }
  return PrintPlan(std::cout, updArguments, ToolDirectory(toolDir, updArguments));
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitLocale();
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (!args.empty() && args[0] == "--plan") return Plan(args);
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    std::cerr << kUsage;
    return 2;
  }
  const std::vector<Diagnostic> diagnostics = CheckScript(args[0]);
  for (const Diagnostic& d : diagnostics) std::cout << FormatDiagnostic(args[0], d) << "\n";
  return CheckExitStatus(diagnostics);
}
