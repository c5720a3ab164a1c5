#include "UpdateTools.h"

#include <cstdio>
#include <optional>

#include "Errors.h"
#include "PathText.h"
#include "Script.h"
#include "Text.h"
#include "UOrvikToolsX.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/system.h"

TGlobalData* GlobalData = nullptr;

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

// Where no program block reports a failure, the run log tells of it.
TGlobalData::~TGlobalData() {
  if (!FFinished) Finish([this](const std::string& failure) { FDebugInfo.push_back(failure); });
}

bool TGlobalData::Finish(const std::function<void(const std::string&)>& report) {
  FFinished = true;
  const std::string program = ProgramStartedAtFinish(FToolDir, FCloseApplication);
  if (FConfirmation) return FinishWatched(program, report);
  const bool saved = SaveLog();
  // A refused restart request or program start goes unnoticed and
  // unreported: the run log is saved by now, and the run's outcome stands.
  if (FRestartWindows) {
    (void)platform::RequestRestart();
  } else if (FRunAppAfterFinish && !FCloseApplication.empty()) {
    (void)platform::StartProgram(program);
  }
  return saved;
}

// Such a run always starts the application (ConfirmationWatch saw to it).
bool TGlobalData::FinishWatched(const std::string& program,
                                const std::function<void(const std::string&)>& report) {
  // The finish logs, and the window the lines fed is gone by now.
  FOnDebugInfo = nullptr;
  std::optional<std::string> failure;
  const auto guarded = [&failure](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      failure = DescribeFailure(e);
    }
  };
  guarded([&] { FConfirmation->Await(program); });
  SaveLog();  // what it tells while the watch lasts; a failure shows in the second save
  if (!failure) guarded([&] { FConfirmation->Watch(program); });
  // Rolled back: the old version comes up again, as after any roll back
  // that is complete.
  std::string error;
  if (failure && FRunAppAfterFinish) {
    if (platform::StartProgram(program, &error))
      AddDebugInfo("----:Confirm: Old version started:" + program);
    else
      AddDebugInfo("----:Confirm: Old version not started: " + error + ":" + program);
  }
  if (failure) report(*failure);
  return SaveLog() && !failure;
}

bool TGlobalData::SaveLog() {
  const std::string path = LogFilePath(FToolDir);
  std::string error;
  if (platform::SaveFileAtomically(path, FDebugInfo.Blocks(), &error)) return true;
  const std::string message =
      "upd: the run log could not be saved to " + path + ": " + error + "\n";
  std::fputs(message.c_str(), stderr);
  return false;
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
