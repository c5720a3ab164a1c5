#include "RunSettings.h"

#include <optional>

#include "PathText.h"
#include "Text.h"
#include "platform/path.h"

namespace {

std::string WithoutSwitchPrefix(std::string argument) {
  if (!argument.empty() && platform::IsSwitchPrefix(argument[0])) argument.erase(0, 1);
  return argument;
}

// Each entry is its argument upper-cased, less one switch prefix, so the
// argument at the same position gives its spelling.
std::vector<std::string> NormaliseArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> params;
  if (arguments.size() < 2) return params;  // a single argument is ignored altogether
  for (const std::string& argument : arguments)
    params.push_back(WithoutSwitchPrefix(UpperAZ(argument)));
  return params;
}

// A path the run uses and the same as given, kept where they differ.
void AddSpelling(std::vector<platform::Spelling>* spellings, const std::string& used,
                 const std::string& given) {
  if (used != given) spellings->push_back({used, given});
}

// The spellings of a run, the tool's own folder first, which so goes before
// a switch naming it otherwise; then the application's program file and its
// folder (which the operations use on their own), then the script.
std::vector<platform::Spelling> Spellings(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& params,
                                          const std::string& toolDir,
                                          std::optional<size_t> application,
                                          std::optional<size_t> script) {
  std::vector<platform::Spelling> spellings;
  AddSpelling(&spellings, ToolDirSpelling(toolDir).used, toolDir);
  if (application) {
    const std::string given = WithoutSwitchPrefix(arguments[*application + 1]);
    const std::string& used = params[*application + 1];
    AddSpelling(&spellings, used, given);
    AddSpelling(&spellings, ExtractFilePath(used), ExtractFilePath(given));
  }
  if (script)
    AddSpelling(&spellings, params[*script + 1], WithoutSwitchPrefix(arguments[*script + 1]));
  return spellings;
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

// The parent of the tool directory, with its delimiter.
std::string DefaultAppDir(std::string toolDir) {
  // The root folder is its own parent; an empty folder would be the current one.
  if (toolDir.size() == 1 && toolDir[0] == platform::PathDelimiter()) return toolDir;
  if (EndsWithDelimiter(toolDir)) toolDir.pop_back();
  size_t cut = toolDir.rfind(platform::PathDelimiter());
  return cut == std::string::npos ? std::string() : toolDir.substr(0, cut + 1);
}

// The switch whose value names the update folder: "U", or "UPDATEDIR"
// where there is no "U" entry at all.
std::optional<size_t> UpdateFolderSwitch(const std::vector<std::string>& params) {
  std::optional<size_t> found = FindSwitch(params, "U");
  if (!found) found = FindSwitch(params, "UPDATEDIR");
  if (found && *found + 1 < params.size()) return found;
  return std::nullopt;
}

}  // namespace

std::string UpdateFolder(const std::vector<std::string>& arguments, const std::string& toolDir) {
  const std::optional<size_t> named = UpdateFolderSwitch(NormaliseArguments(arguments));
  // The folder as typed: the run's spellings keep its letters as given.
  return named ? platform::FolderFromCommandLine(WithoutSwitchPrefix(arguments[*named + 1]))
               : toolDir;
}

TRunSettings ReadRunSettings(const std::vector<std::string>& arguments,
                             const std::string& programDir,
                             std::vector<std::string>* openingLines) {
  TRunSettings s;
  std::vector<std::string>& log = *openingLines;
  s.FParams = NormaliseArguments(arguments);
  log = s.FParams;
  // Every setting that would take the tool's own folder takes the update
  // folder, as if the tool lay in it.
  s.FUpdateDir = UpdateFolder(arguments, programDir);
  const std::string& toolDir = s.FUpdateDir;

  s.FModeSilent = FindSwitch(s.FParams, "S") || FindSwitch(s.FParams, "SILENT");
  log.push_back("FModeSilent: " + BoolText(s.FModeSilent));
  if (UpdateFolderSwitch(s.FParams)) log.push_back("FUpdateDir: " + s.FUpdateDir);

  std::optional<size_t> fileSwitch = FindSwitch(s.FParams, "F");
  if (!fileSwitch) fileSwitch = FindSwitch(s.FParams, "FILE");
  std::optional<size_t> scriptSwitch;  // the switch whose value is the script
  if (auto script = SwitchValue(s.FParams, fileSwitch)) {
    scriptSwitch = fileSwitch;
    s.FconfigFile = *script;
    s.FFileDir = ExtractFilePath(*script);
    if (s.FFileDir.empty()) s.FFileDir = toolDir;
  } else {
    s.FFileDir = toolDir;
    s.FconfigFile = toolDir + "UPDATE.INI";
  }
  log.push_back("FconfigFile: " + s.FconfigFile);
  log.push_back("FFileDir: " + s.FFileDir);

  std::optional<size_t> waitSwitch = FindSwitch(s.FParams, "W");
  s.FWaitToClose = waitSwitch.has_value();
  std::optional<size_t> applicationSwitch;  // the switch whose value is the application
  if (auto application = SwitchValue(s.FParams, waitSwitch)) {
    applicationSwitch = waitSwitch;
    const std::string program = platform::ProgramFilePath(*application);
    s.FCloseApplication = ExtractFileName(program);
    s.FAppDir = ExtractFilePath(program);
  }
  log.push_back("FWaitToClose: " + BoolText(s.FWaitToClose));

  const std::optional<size_t> otherSwitch = FindSwitch(s.FParams, "Z");
  if (auto application = SwitchValue(s.FParams, otherSwitch);
      application && s.FCloseApplication.empty()) {
    applicationSwitch = otherSwitch;
    const std::string program = platform::ProgramFilePath(*application);
    s.FCloseApplication = ExtractFileName(program);
    s.FAppDir = ExtractFilePath(program);
  }
  log.push_back("FCloseApplication: " + s.FCloseApplication);

  s.FRunAppAfterFinish = FindSwitch(s.FParams, "D").has_value();
  log.push_back("FRunAppAfterFinish: " + BoolText(s.FRunAppAfterFinish));

  if (s.FAppDir.empty()) {
    s.FAppDir = DefaultAppDir(toolDir);
    log.push_back("FAppDir: " + s.FAppDir);
  }
  log.push_back(std::string(65, '='));
  s.FSpellings = Spellings(arguments, s.FParams, toolDir, applicationSwitch, scriptSwitch);
  return s;
}

platform::Spelling ToolDirSpelling(const std::string& toolDir) {
  return {UpperAZ(toolDir), toolDir};
}

std::string LogFilePath(const std::string& toolDir) {
  std::string path = toolDir;
  if (!EndsWithDelimiter(path)) path += platform::PathDelimiter();
  return path + "log.dat";
}

std::string ProgramStartedAtFinish(const std::string& toolDir,
                                   const std::string& closeApplication) {
  if (closeApplication.empty()) return "";
  return toolDir + ".." + platform::PathDelimiter() + closeApplication;
}
