#pragma once
#include <map>
#include <string>
#include <vector>

#include "IniFile.h"
#include "support/RunFixture.h"

/// One COPY operation run in-process: GlobalData with the application
/// directory <temp>/Shop/ and the tool directory <temp>/Shop/Update/.
class CopyRun {
 public:
  explicit CopyRun(const std::vector<std::string>& args = {"-s", "-x"}) { run.Start(args); }

  /// Runs section OPER1 holding these key lines; keeps its log lines.
  bool Copy(const std::string& keys) {
    WriteFile(run.ToolDir() + "UPDATE.INI", "[OPER1]\n" + keys);
    const TIniFile script(run.ToolDir() + "UPDATE.INI");
    TUpdateObj update(script);
    const size_t first = GlobalData->FDebugInfo.size();
    const bool result = update.ProcessOperationCopy("OPER1");
    log.assign(GlobalData->FDebugInfo.begin() + static_cast<long>(first),
               GlobalData->FDebugInfo.end());
    return result;
  }

  std::string App(const std::string& relative) const { return run.dir / ("Shop/" + relative); }
  std::string Tool(const std::string& relative) const { return run.ToolDir() + relative; }
  /// The folder the operation takes new files from, as it logs it.
  std::string Source() const;
  /// {SRC} and {APP} (FAppDir) replaced, and the operation's detail prefix
  /// put in front unless the line is a PROC or restart line.
  std::string Expand(const std::string& line) const;
  std::vector<std::string> ExpandAll(const std::vector<std::string>& lines) const;
  /// The last n lines of the operation.
  std::vector<std::string> Tail(size_t n) const;

  /// Every file and folder under the temporary root with its content
  /// ("<dir>" for folders), the script left out.
  std::map<std::string, std::string> Tree() const;

  RunFixture run;
  std::vector<std::string> log;
};
