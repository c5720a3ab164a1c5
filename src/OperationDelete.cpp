#include "OperationTargets.h"
#include "Script.h"
#include "UpdateTools.h"
#include "platform/files.h"

namespace {

const std::string kDetail = "----:ProcessOperationDelete: ";

void Log(const std::string& text) {
  GlobalData->AddDebugInfo(kDetail + text);
}

}  // namespace

bool TUpdateObj::ProcessOperationDelete(const std::string& section) {
  GlobalData->AddDebugInfo("PROC:ProcessOperationDelete: " + section);
  const std::string file = FIniFile.ReadString(section, script_key::kFile, "");
  const TDeleteTarget target = DeleteTarget(file, GlobalData->FAppDir);
  const std::string& LOldFile = target.LOldFile;
  Log("LFileName=" + target.LFileName);
  if (!target.refused.empty()) {
    Log("Refused, " + target.refused + ":" + file);
    return false;
  }
  Log("FileOld:" + LOldFile);
  if (platform::DirectoryExists(LOldFile)) {
    Log("Refused, a folder:" + LOldFile);
    return false;
  }
  if (!platform::FileExists(LOldFile)) {
    // Where several names differ from it in letter case only, none is the
    // file meant, and none may go.
    if (platform::NamesCollide(LOldFile)) {
      Log("Refused, more than one name matches it without regard to letter case:" + LOldFile);
      return false;
    }
    // Removed by an earlier run, or never installed: what the section wants.
    Log("Not found, nothing to remove:" + LOldFile);
    return true;
  }
  // The file goes aside under the backup name first, as a replaced file
  // does, so that a unit can put it back: "_" and its name unless a file
  // has it (which stays), else a name only the tool gives, where a file is
  // what a killed run left.
  const auto kept = FBackupFiles.find(LOldFile);
  std::string backupFile;
  if (kept != FBackupFiles.end()) {
    backupFile = kept->second;
  } else {
    for (const std::string& reserved : ReservedBackupFiles(target.backupFile))
      if (platform::FileExists(reserved) && platform::RemoveFile(reserved))
        Log("Leftover backup removed:" + reserved);
    backupFile = ChooseBackupFile(target.backupFile, platform::NameTaken);
  }
  std::string error;
  if (!platform::MoveFileWaiting(
          LOldFile, backupFile, [](const std::string& held) { Log("File in use:" + held); },
          &error)) {
    Log("Error delete File:" + LOldFile + ": " + error);
    return false;
  }
  if (!FKeepBackups) platform::RemoveFile(backupFile);
  Log("Operacja OK");
  return true;
}
