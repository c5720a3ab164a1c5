#pragma once
#include <string>
#include <vector>

#include "FMain.h"
#include "support/RunFixture.h"

/// An update script run in-process, as upd runs it: GlobalData from a
/// RunFixture (the application directory <temp>/Shop/, the tool directory
/// <temp>/Shop/Update/), the script written as UPDATE.INI into the tool
/// directory, then the whole script through the window's loop or one
/// section through its operation. Each run keeps the lines it logged.
class ScriptRun {
 public:
  using Lines = std::vector<std::string>;

  /// Starts GlobalData, which logs the settings; once per object.
  void Start(const Lines& args = {"-s", "-x"});
  /// Writes the script as UPDATE.INI into the tool directory.
  void WriteScript(const std::string& script) const;

  /// Writes the script, starts GlobalData with "-s -x" unless started, and
  /// runs the window's loop on the script the settings name. Returns every
  /// line logged after the settings.
  Lines RunLoop(const std::string& script);
  /// Run one operation section of the script as it is now through a
  /// TUpdateObj of their own, as the loop hands it over.
  bool RunCopy(const std::string& section);
  void RunIni(const std::string& section, bool copyOk);

  /// The lines logged after the settings so far.
  Lines LogSinceStart() const;

  std::string App(const std::string& relative) const { return run.dir / ("Shop/" + relative); }
  std::string Tool(const std::string& relative) const { return run.ToolDir() + relative; }

  RunFixture run;
  TFrmMain form;
  /// The lines the last run logged, also when it raised.
  Lines log;

 private:
  template <typename Body>
  auto Logged(Body body);

  size_t opening_ = 0;  // the settings' lines
};
