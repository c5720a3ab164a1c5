#include <exception>

#include "PathText.h"
#include "Text.h"
#include "UpdateTools.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {

const std::string kDetail = "----:ProcessOperationCopy: ";

void Log(const std::string& text) {
  GlobalData->AddDebugInfo(kDetail + text);
}

// Replacing these applications decides whether the version entry may be
// written, so only their failures count.
bool IsSpecialApplication(const std::string& fileName) {
  const std::string upper = platform::AnsiUpperCase(fileName);
  return upper == "TORMEXA.EXE" || upper == "BRISKULA.EXE";
}

// No directory part: the application directory itself. An absolute one stays
// as it is; any other lies below the application directory, however short.
std::string TargetDirectory(const std::string& directoryPart) {
  if (directoryPart.empty()) return GlobalData->FAppDir;
  if (platform::IsAbsoluteDirectory(directoryPart)) return directoryPart;
  return GlobalData->FAppDir + directoryPart;
}

std::string AgeLine(const std::string& file) {
  return "File:" + file + "  FileAge:" + std::to_string(platform::FileAge(file));
}

}  // namespace

bool TUpdateObj::ProcessOperationCopy(const std::string& section) {
  GlobalData->AddDebugInfo("PROC:ProcessOperationCopy: " + section);
  const std::string LShutDownApp = FIniFile.ReadString(section, "SHUTDOWN", "");
  const std::string file = FIniFile.ReadString(section, "FILE", "");
  const std::string LFileName = ExtractFileName(file);
  const std::string directoryPart = ExtractFilePath(file);
  bool result = !IsSpecialApplication(LFileName);

  CheckRestart(section);
  Log("LShutDownApp=" + LShutDownApp);
  Log("LFileName=" + LFileName);
  if (!LShutDownApp.empty()) {
    Log("ShuttingDownApp-start:" + platform::NowText());
    GlobalData->WaitForClose();
    Log("ShuttingDownApp-end:" + platform::NowText());
  }

  // The new file lies beside the tool whatever directory FILE names.
  const std::string sourceDirectory = UpperAZ(GlobalData->ToolDirectory());
  const std::string targetDirectory = TargetDirectory(directoryPart);
  const std::string LNewFile = sourceDirectory + LFileName;
  const std::string LOldFile = targetDirectory + LFileName;
  const std::string backupFile = targetDirectory + "_" + LFileName;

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
    platform::ForceDirectories(targetDirectory);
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
