#include "UpdateTools.h"

#include <iostream>
#include <optional>

#include "PathText.h"
#include "Text.h"
#include "UOrvikToolsX.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/system.h"

TGlobalData* GlobalData = nullptr;

namespace {

bool logSavedAtFinish = true;

std::vector<std::string> NormaliseArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> params;
  if (arguments.size() < 2) return params;  // a single argument is ignored altogether
  for (const std::string& argument : arguments) {
    std::string entry = UpperAZ(argument);
    if (!entry.empty() && platform::IsSwitchPrefix(entry[0])) entry.erase(0, 1);
    params.push_back(std::move(entry));
  }
  return params;
}

std::optional<size_t> FindSwitch(const std::vector<std::string>& params, std::string_view name) {
  for (size_t i = 0; i < params.size(); ++i)
    if (UpperAZ(params[i]) == name) return i;
  return std::nullopt;
}

// The entry after the switch's first occurrence, when there is one.
std::optional<std::string> SwitchValue(const std::vector<std::string>& params,
                                       std::optional<size_t> position) {
  if (!position || *position + 1 >= params.size()) return std::nullopt;
  return params[*position + 1];
}

bool EndsWithDelimiter(const std::string& text) {
  return !text.empty() && text.back() == platform::PathDelimiter();
}

// The parent of the tool directory, with its delimiter.
std::string DefaultAppDir(std::string toolDir) {
  if (EndsWithDelimiter(toolDir)) toolDir.pop_back();
  size_t cut = toolDir.rfind(platform::PathDelimiter());
  return cut == std::string::npos ? std::string() : toolDir.substr(0, cut + 1);
}

}  // namespace

TGlobalData::TGlobalData(const std::vector<std::string>& arguments, const std::string& toolPath)
    : FToolDir(ExtractFilePath(toolPath)) {
  FParams = NormaliseArguments(arguments);
  FDebugInfo = FParams;

  FModeSilent = FindSwitch(FParams, "S") || FindSwitch(FParams, "SILENT");
  AddDebugInfo("FModeSilent: " + BoolText(FModeSilent));

  std::optional<size_t> fileSwitch = FindSwitch(FParams, "F");
  if (!fileSwitch) fileSwitch = FindSwitch(FParams, "FILE");
  if (auto script = SwitchValue(FParams, fileSwitch)) {
    FconfigFile = *script;
    FFileDir = ExtractFilePath(*script);
    if (FFileDir.empty()) FFileDir = FToolDir;
  } else {
    FFileDir = FToolDir;
    FconfigFile = FToolDir + "UPDATE.INI";
  }
  AddDebugInfo("FconfigFile: " + FconfigFile);
  AddDebugInfo("FFileDir: " + FFileDir);

  std::optional<size_t> waitSwitch = FindSwitch(FParams, "W");
  FWaitToClose = waitSwitch.has_value();
  if (auto application = SwitchValue(FParams, waitSwitch)) {
    FCloseApplication = ExtractFileName(*application);
    FAppDir = ExtractFilePath(*application);
  }
  AddDebugInfo("FWaitToClose: " + BoolText(FWaitToClose));

  if (auto application = SwitchValue(FParams, FindSwitch(FParams, "Z"));
      application && FCloseApplication.empty()) {
    FCloseApplication = ExtractFileName(*application);
    FAppDir = ExtractFilePath(*application);
  }
  AddDebugInfo("FCloseApplication: " + FCloseApplication);

  FRunAppAfterFinish = FindSwitch(FParams, "D").has_value();
  AddDebugInfo("FRunAppAfterFinish: " + BoolText(FRunAppAfterFinish));

  if (FAppDir.empty()) {
    FAppDir = DefaultAppDir(FToolDir);
    AddDebugInfo("FAppDir: " + FAppDir);
  }
  AddDebugInfo(std::string(65, '='));
}

TGlobalData::~TGlobalData() {
  SaveLog();
  if (FRestartWindows) {
    platform::RequestRestart();
  } else if (FRunAppAfterFinish && !FCloseApplication.empty()) {
    platform::StartProgram(FToolDir + ".." + platform::PathDelimiter() + FCloseApplication);
  }
}

void TGlobalData::SaveLog() {
  std::string path = FToolDir;
  if (!EndsWithDelimiter(path)) path += platform::PathDelimiter();
  path += "log.dat";

  logSavedAtFinish = true;
  std::string error;
  if (!platform::SaveFileAtomically(path, FDebugInfo.Blocks(), &error)) {
    logSavedAtFinish = false;
    std::cerr << "upd: the run log could not be saved to " << path << ": " << error << "\n";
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
    GlobalData->FRestartWindows = FIniFile.ReadBool(section, "RESTARTWINDOWS", false);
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
