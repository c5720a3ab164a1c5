#include "UpdateTools.h"

#include <cstdio>
#include <optional>

#include "PathText.h"
#include "Script.h"
#include "Text.h"
#include "UOrvikToolsX.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/system.h"

TGlobalData* GlobalData = nullptr;

namespace {

bool logSavedAtFinish = true;

}  // namespace

TGlobalData::TGlobalData(const std::vector<std::string>& arguments, const std::string& toolPath) {
  std::vector<std::string> openingLines;
  static_cast<TRunSettings&>(*this) =
      ReadRunSettings(arguments, ExtractFilePath(toolPath), &openingLines);
  FToolDir = FUpdateDir;
  // Where a run that trusts no key keeps its state; the program block puts
  // a trusted run's elsewhere.
  std::string ignored;
  PlaceRunState(false, false, FToolDir, &FRunState, &ignored);
  FNamedPaths.emplace(FSpellings);
  for (const std::string& line : openingLines) AddDebugInfo(line);
}

TGlobalData::~TGlobalData() {
  SaveLog();
  // A refused restart request or program start goes unnoticed and
  // unreported: the run log is saved by now, and the run's outcome stands.
  if (FRestartWindows) {
    (void)platform::RequestRestart();
  } else if (FRunAppAfterFinish && !FCloseApplication.empty()) {
    (void)platform::StartProgram(ProgramStartedAtFinish(FToolDir, FCloseApplication));
  }
}

void TGlobalData::SaveLog() {
  const std::string path = LogFilePath(FToolDir);

  logSavedAtFinish = true;
  std::string error;
  if (!platform::SaveFileAtomically(path, FDebugInfo.Blocks(), &error)) {
    logSavedAtFinish = false;
    const std::string message =
        "upd: the run log could not be saved to " + path + ": " + error + "\n";
    std::fputs(message.c_str(), stderr);
  }
}

bool LogSavedAtFinish() {
  return logSavedAtFinish;
}

void TGlobalData::AddDebugInfo(const std::string& line) {
  FDebugInfo.push_back(line);
  if (FOnDebugInfo) FOnDebugInfo(line);
}

void TGlobalData::WaitForClose() {
  AddDebugInfo("Proc:WaitForClose-Enter:" + platform::NowText());
  KillProcess(p_mkpath(FAppDir, FCloseApplication, ""));
  AddDebugInfo("Proc:WaitForClose-Leave:" + platform::NowText());
}

void TUpdateObj::CheckRestart(const std::string& section) {
  if (!GlobalData->FRestartWindows)
    GlobalData->FRestartWindows = FIniFile.ReadBool(section, script_key::kRestartWindows, false);
  GlobalData->AddDebugInfo("****:CheckRestart: " + BoolText(GlobalData->FRestartWindows));
}

std::string p_mkpath(const std::string& dir, const std::string& fileName, const std::string& ext) {
  const char delimiter = platform::PathDelimiter();
  std::string directory = TrimControl(dir);
  std::string name = TrimControl(fileName);
  std::string extension = TrimControl(ext);

  std::string result = directory;
  if (!name.empty() && name[0] == delimiter) {
    if (EndsWithDelimiter(result)) result.pop_back();
  } else if (!EndsWithDelimiter(result)) {
    result += delimiter;
  }
  result += name;
  if (!extension.empty()) {
    if (extension[0] != '.') result += '.';
    result += extension;
  }
  return result;
}
