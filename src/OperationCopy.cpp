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

// Whether the copy of the new file, made beside the old one, may go in
// place: true when what was copied matches the checksum. The new file is
// read once, as it is copied; what its name holds later is not what goes in.
bool CopyMatches(const std::string& LSha256, const TCopyTargets& targets,
                 platform::FileCopy* copy) {
  if (!IsSha256Text(LSha256)) {
    Log("SHA256 invalid:" + LSha256);
    return false;
  }
  std::string error;
  bool made = false;
  try {
    made = platform::ForceDirectories(targets.targetDirectory, &error) &&
           copy->Make(targets.LNewFile, targets.LOldFile, &error);
  } catch (const std::exception&) {
    made = false;  // a target directory that cannot be named
  }
  if (!made) {
    Log("SHA256 unreadable:" + targets.LNewFile);
    return false;
  }
  if (!DigestMatches(LSha256, copy->digest())) {
    Log("SHA256 mismatch:" + targets.LNewFile);
    return false;
  }
  Log("SHA256 OK");
  return true;
}

// A move of the operation; a file that another process holds open is
// waited for, and told of once.
bool Move(const std::string& from, const std::string& to) {
  return platform::MoveFileWaiting(from, to,
                                   [](const std::string& held) { Log("File in use:" + held); });
}

// The copy put in place; the new file then goes from the update folder, as
// a move would have taken it.
bool PlaceCopy(platform::FileCopy& copy, const std::string& LNewFile) {
  std::string error;
  if (!copy.Place(&error)) return false;
  platform::RemoveFile(LNewFile);
  return true;
}

// Names only the tool gives a backup (ReservedBackupFiles) are its own:
// beside the old file they are what a run cut short after putting a new file
// in place left behind, and go. "_" and the name is never taken for one: it
// may be a file of the application's own, and where a run cut short left the
// old file under it, that copy stays rather than risk the other. Without the
// old file a backup may be the only copy left, and stays.
void RemoveLeftoverBackups(const TCopyTargets& targets) {
  // A run takes such a name only when "_" and the name is taken.
  if (!platform::NameTaken(targets.backupFile) || !platform::FileExists(targets.LOldFile)) return;
  for (const std::string& reserved : ReservedBackupFiles(targets.backupFile))
    if (platform::FileExists(reserved) && platform::RemoveFile(reserved))
      Log("Leftover backup removed:" + reserved);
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

  Log("checking fileDate");
  Log("FileNew:" + LNewFile);
  Log("FileOld:" + LOldFile);
  Log(AgeLine(LNewFile));
  Log(AgeLine(LOldFile));
  // Whether the new file is there decides, never its age, which is -1 too
  // for a file dated outside what the age can hold (before 1980).
  if (!platform::FileExists(LNewFile)) {
    Log("Source not found:" + LNewFile);
    RemoveLeftoverBackups(targets);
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
  // Checked just before the moves, so that only they lie between the check
  // and the file put in place; a copy is checked as it is made.
  platform::FileCopy copy;
  if (FCopyNewFiles ? !CopyMatches(LSha256, targets, &copy)
                    : !LSha256.empty() && !NewFileMatches(LSha256, LNewFile))
    return result;
  // The new file's bytes are on the disk before the old file leaves its
  // name: one laid into the folder a moment ago may be in memory alone, and
  // a power cut would leave nothing in its place. The checksum's reading and
  // a copy made them so; else the file system of the new files is synced
  // once for the whole run where it can be, or each file on its own.
  std::string error;
  if (!FCopyNewFiles && LSha256.empty() && !FNewFilesDurable) {
    FNewFilesDurable = platform::SyncFileSystem(GlobalData->ToolDirectory(), &error);
    if (!FNewFilesDurable && !platform::SyncFileData(LNewFile, &error)) {
      Log("New file not synced:" + LNewFile + ": " + error);
      return result;
    }
  }

  // "_" and the name, unless a file has it already: an application may ship
  // such a file, and a run that this one does not know of may have left one.
  // Asked once: most replacements find it free, and so need no other name.
  const auto kept = FBackupFiles.find(LOldFile);
  const bool taken = kept == FBackupFiles.end() && platform::NameTaken(targets.backupFile);
  if (taken) RemoveLeftoverBackups(targets);
  const std::string backupFile = kept != FBackupFiles.end() ? kept->second
                                 : taken ? ChooseBackupFile(targets.backupFile, platform::NameTaken)
                                         : targets.backupFile;
  // At every step the old file is under its name or the backup name, and the
  // new file under its own name or the old file's name.
  bool inPlace = false;
  try {
    Log("RenameFile");
    Log("LOldFile:" + LOldFile);
    Log("LNewFile:" + LNewFile);
    platform::ForceDirectories(targets.targetDirectory);
    Move(LOldFile, backupFile);  // fails for a first installation
    if (FCopyNewFiles ? PlaceCopy(copy, LNewFile) : Move(LNewFile, LOldFile)) {
      result = true;
      inPlace = true;
      if (placed) *placed = true;
      if (!FKeepBackups) platform::RemoveFile(backupFile);
      Log("Operacja OK");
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
