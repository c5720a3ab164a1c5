#include <exception>

#include "Checksum.h"
#include "OperationTargets.h"
#include "Script.h"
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

// Whether the new file may go in place: true when it matches the checksum.
// Else the line says why not, and nothing is moved.
bool NewFileMatches(const std::string& LSha256, const std::string& LNewFile) {
  switch (CheckSha256(LSha256, LNewFile).state) {
    case TChecksumState::kMatches:
      Log("SHA256 OK");
      return true;
    case TChecksumState::kDiffers:
      Log("SHA256 mismatch:" + LNewFile);
      return false;
    case TChecksumState::kInvalid:
      Log("SHA256 invalid:" + LSha256);
      return false;
    case TChecksumState::kUnreadable:
      Log("SHA256 unreadable:" + LNewFile);
      return false;
  }
  return false;
}

// A move of the operation; a file that another process holds open is
// waited for, and told of once.
bool Move(const std::string& from, const std::string& to) {
  return platform::MoveFileWaiting(from, to,
                                   [](const std::string& held) { Log("File in use:" + held); });
}

// A backup beside the old file is what a run killed before deleting it left
// behind: an older copy, which would make every later move to the backup,
// and so every later replacement, fail. Without the old file it is the only
// copy and stays.
void RemoveLeftoverBackup(const std::string& LOldFile, const std::string& backupFile) {
  if (platform::FileExists(backupFile) && platform::FileExists(LOldFile) &&
      platform::RemoveFile(backupFile))
    Log("Leftover backup removed:" + backupFile);
}

}  // namespace

bool TUpdateObj::ProcessOperationCopy(const std::string& section, bool* placed) {
  if (placed) *placed = false;
  GlobalData->AddDebugInfo("PROC:ProcessOperationCopy: " + section);
  const std::string LShutDownApp = FIniFile.ReadString(section, script_key::kShutdown, "");
  const TCopyTargets targets =
      CopyTargets(FIniFile, section, GlobalData->FAppDir, GlobalData->ToolDirectory());
  const std::string& LFileName = targets.LFileName;
  const std::string LSha256 = FIniFile.ReadString(section, script_key::kSha256, "");
  // A checked file, as a special application, counts as failed unless its
  // new copy is put in place.
  bool result = !IsSpecialApplication(LFileName) && LSha256.empty();

  CheckRestart(section);
  Log("LShutDownApp=" + LShutDownApp);
  Log("LFileName=" + LFileName);
  // A SOURCE that leads out of the tool directory names no new file of the
  // update: nothing is replaced, and the copy counts as failed.
  if (!targets.sourceRefused.empty()) {
    Log("SOURCE refused, " + targets.sourceRefused + ":" + targets.source);
    return false;
  }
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
  // Whether the new file is there decides, never its age, which is -1 too
  // for a file dated outside what the age can hold (before 1980).
  if (!platform::FileExists(LNewFile)) {
    Log("Source not found:" + LNewFile);
    // A run cut short after putting the new file in place left the old one
    // under the backup name: nothing else would ever remove it.
    RemoveLeftoverBackup(LOldFile, backupFile);
    // A checked file already in place was put there by an earlier run (one
    // cut short after its move, or the same script run again): done, so the
    // version entry after it is written too.
    if (!LSha256.empty() && platform::FileExists(LOldFile) &&
        CheckSha256(LSha256, LOldFile).state == TChecksumState::kMatches) {
      Log("Already applied:" + LOldFile);
      return true;
    }
    return result;
  }
  // Read just before the moves, so that only they lie between the check and
  // the file put in place.
  if (!LSha256.empty() && !NewFileMatches(LSha256, LNewFile)) return result;

  // At every step the old file is under its name or the backup name, and the
  // new file under its own name or the old file's name.
  bool inPlace = false;
  try {
    Log("RenameFile");
    Log("LOldFile:" + LOldFile);
    Log("LNewFile:" + LNewFile);
    platform::ForceDirectories(targets.targetDirectory);
    RemoveLeftoverBackup(LOldFile, backupFile);
    Move(LOldFile, backupFile);  // fails for a first installation
    if (Move(LNewFile, LOldFile)) {
      result = true;
      if (!FKeepBackups) platform::RemoveFile(backupFile);
      Log("Operacja OK");
      inPlace = true;
      if (placed) *placed = true;
    }
  } catch (const std::exception&) {
    // Falls through to the restore below; the failure goes no further.
  }
  if (!inPlace) {
    Log("Error restore File");
    Move(backupFile, LOldFile);
  }
  return result;
}
