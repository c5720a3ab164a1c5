#include <exception>

#include "OperationTargets.h"
#include "UpdateTools.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

const std::string kDetail = "----:ProcessOperationCopy: ";

void Log(const std::string& text) {
  GlobalData->AddDebugInfo(kDetail + text);
}

std::string AgeLine(const std::string& file) {
  return "File:" + file + "  FileAge:" + std::to_string(platform::FileAge(file));
}

}  // namespace

bool TUpdateObj::ProcessOperationCopy(const std::string& section) {
  GlobalData->AddDebugInfo("PROC:ProcessOperationCopy: " + section);
  const std::string LShutDownApp = FIniFile.ReadString(section, "SHUTDOWN", "");
  const TCopyTargets targets = CopyTargets(FIniFile.ReadString(section, "FILE", ""),
                                           GlobalData->FAppDir, GlobalData->ToolDirectory());
  const std::string& LFileName = targets.LFileName;
  bool result = !IsSpecialApplication(LFileName);

  CheckRestart(section);
  Log("LShutDownApp=" + LShutDownApp);
  Log("LFileName=" + LFileName);
  if (!LShutDownApp.empty()) {
    Log("ShuttingDownApp-start:" + platform::NowText());
    GlobalData->WaitForClose();
    Log("ShuttingDownApp-end:" + platform::NowText());
  }

  const std::string& LNewFile = targets.LNewFile;
  const std::string& LOldFile = targets.LOldFile;
  const std::string& backupFile = targets.backupFile;

  Log("checking fileDate");
  Log("FileNew:" + LNewFile);
  Log("FileOld:" + LOldFile);
  Log(AgeLine(LNewFile));
  Log(AgeLine(LOldFile));
  if (platform::FileAge(LNewFile) == -1) {
    Log("Source not found:" + LNewFile);
    return result;
  }

  // At every step the old file is under its name or the backup name, and the
  // new file under its own name or the old file's name.
  bool inPlace = false;
  try {
    Log("RenameFile");
    Log("LOldFile:" + LOldFile);
    Log("LNewFile:" + LNewFile);
    platform::ForceDirectories(targets.targetDirectory);
    platform::MoveFileNoReplace(LOldFile, backupFile);  // fails for a first installation
    if (platform::MoveFileNoReplace(LNewFile, LOldFile)) {
      result = true;
      platform::RemoveFile(backupFile);
      Log("Operacja OK");
      inPlace = true;
    }
  } catch (const std::exception&) {
    // Falls through to the restore below; the failure goes no further.
  }
  if (!inPlace) {
    Log("Error restore File");
    platform::MoveFileNoReplace(backupFile, LOldFile);
  }
  return result;
}
