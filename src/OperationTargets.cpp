#include "OperationTargets.h"

#include "PathText.h"
#include "Text.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {

// No directory part: the application directory itself. An absolute one stays
// as it is; any other lies below the application directory, however short.
std::string TargetDirectory(const std::string& directoryPart, const std::string& appDir) {
  if (directoryPart.empty()) return appDir;
  if (platform::IsAbsoluteDirectory(directoryPart)) return directoryPart;
  return appDir + directoryPart;
}

}  // namespace

TCopyTargets CopyTargets(const std::string& file, const std::string& appDir,
                         const std::string& toolDir) {
  TCopyTargets t;
  t.LFileName = ExtractFileName(file);
  t.targetDirectory = TargetDirectory(ExtractFilePath(file), appDir);
  t.LNewFile = UpperAZ(toolDir) + t.LFileName;
  t.LOldFile = t.targetDirectory + t.LFileName;
  t.backupFile = t.targetDirectory + "_" + t.LFileName;
  return t;
}

std::vector<std::string> ReservedBackupFiles(const TCopyTargets& targets) {
  std::vector<std::string> names{targets.backupFile + ".upd-old"};
  for (int n = 2; n <= 9; ++n) names.push_back(targets.backupFile + ".upd-old" + std::to_string(n));
  return names;
}

std::string ChooseBackupFile(const TCopyTargets& targets,
                             const std::function<bool(const std::string&)>& taken) {
  if (!taken(targets.backupFile)) return targets.backupFile;
  const std::vector<std::string> reserved = ReservedBackupFiles(targets);
  for (const std::string& name : reserved)
    if (!taken(name)) return name;
  return reserved.front();  // the move to it fails, as a move to a taken name does
}

bool IsSpecialApplication(const std::string& fileName) {
  const std::string upper = platform::AnsiUpperCase(fileName);
  return upper == "TORMEXA.EXE" || upper == "BRISKULA.EXE";
}

std::string IniTargetPath(const std::string& appDir, const std::string& fileName) {
  return appDir + fileName;
}

bool IsVersionEntry(const std::string& param) {
  return param == "VersionUpdate";
}
