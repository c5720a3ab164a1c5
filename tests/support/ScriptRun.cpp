/*
 * Runs update scripts inside the test process and cuts the lines of each run out of GlobalData's
 * FDebugInfo. RunCopy and RunIni use GlobalData as it stands, so Start or RunLoop has to come
 * first.
 */
#include "support/ScriptRun.h"

#include "IniFile.h"

namespace {

ScriptRun::Lines LinesFrom(size_t first) {
  const auto& all = GlobalData->FDebugInfo;
  // Capped at the end of the log, so a start beyond it gives an empty list.
  return {all.begin() + static_cast<long>(std::min(first, all.size())), all.end()};
}

}  // namespace

void ScriptRun::Start(const Lines& args) {
  run.Start(args);
  opening_ = GlobalData->FDebugInfo.size();
}

void ScriptRun::WriteScript(const std::string& script) const {
  WriteFile(run.ToolDir() + "UPDATE.INI", script);
}

// Runs body and keeps what it logged, whether it returns or raises.
template <typename Body>
auto ScriptRun::Logged(Body body) {
  // The destructor also runs while an exception unwinds, which is how log gets filled when body
  // raises; first is the log's length before body starts.
  struct Keep {
    ScriptRun& self;
    size_t first;
    ~Keep() { self.log = LinesFrom(first); }
  } keep{*this, GlobalData->FDebugInfo.size()};
  return body();
}

ScriptRun::Lines ScriptRun::RunLoop(const std::string& script) {
  WriteScript(script);
  if (!GlobalData) Start();
  Logged([this] { form.WykonajPlikKonfiguracyjny(GlobalData->FconfigFile); });
  return LogSinceStart();
}

bool ScriptRun::RunCopy(const std::string& section) {
  return Logged([&] {
    const TIniFile script(GlobalData->FconfigFile);
    TUpdateObj update(script);
    return update.ProcessOperationCopy(section);
  });
}

void ScriptRun::RunIni(const std::string& section, bool copyOk) {
  Logged([&] {
    const TIniFile script(GlobalData->FconfigFile);
    TUpdateObj update(script);
    update.ProcessOperationIni(section, copyOk);
  });
}

ScriptRun::Lines ScriptRun::LogSinceStart() const {
  return LinesFrom(opening_);
}
