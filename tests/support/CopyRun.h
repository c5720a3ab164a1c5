#pragma once
#include <map>
#include <string>
#include <vector>

#include "support/ScriptRun.h"

/// One COPY operation run in-process on a ScriptRun: the application
/// directory <temp>/Shop/ and the tool directory <temp>/Shop/Update/.
class CopyRun : public ScriptRun {
 public:
  explicit CopyRun(const std::vector<std::string>& args = {"-s", "-x"}) { Start(args); }

  /// Runs section OPER1 holding these key lines; its lines go to log.
  bool Copy(const std::string& keys) {
    WriteScript("[OPER1]\n" + keys);
    return RunCopy("OPER1");
  }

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
};
