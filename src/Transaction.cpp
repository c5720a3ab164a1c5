#include "Transaction.h"

#include <set>

#include "Errors.h"
#include "PathText.h"
#include "RunSettings.h"
#include "UpdateTools.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace {

void Log(const std::string& line) {
  GlobalData->AddDebugInfo(line);
}

const std::string kRollback = "----:Rollback: ";

// What a step changes, as its log lines name it.
std::string Target(const TJournalStep& step) {
  if (step.kind == TJournalStep::kRegKey)
    return platform::RootKeyName(step.root).value_or("?") + "\\" + step.path;
  if (step.kind == TJournalStep::kRegValue)
    return platform::RootKeyName(step.root).value_or("?") + "\\" + step.path + "\\" + step.name;
  return step.path;
}

// A move of the roll back, waiting for a file that another process holds
// open as the run's own moves do: a virus scanner or the application's
// helper must not leave a half undone application.
bool MoveBack(const std::string& from, const std::string& to, std::string* error) {
  return platform::MoveFileWaiting(
      from, to, [](const std::string& held) { Log(kRollback + "File in use:" + held); }, error);
}

// Puts the new file back beside the tool from where it replaced the old one.
// When a file lies under the new file's name already (a move across file
// systems cut short before it removed its source, or a new file laid there
// again), the one in place goes instead: it holds nothing of the
// application's, whose old file waits under the backup's name.
bool TakeBackNewFile(const TJournalStep& step, std::string* error) {
  if (!platform::NameTaken(step.path)) return true;
  if (platform::NameTaken(step.newFile)) return platform::RemoveFile(step.path, error);
  if (!MoveBack(step.path, step.newFile, error)) return false;
  Log(kRollback + "New file back:" + step.newFile);
  return true;
}

// A journal of an older version set a leftover backup aside before its
// replacement; while that had not happened yet, the file under the backup's
// name is the leftover, and the replacement was never begun.
bool LeftoverNotSetAside(const TJournal& journal, const TJournalStep& copy) {
  for (const TJournalStep& step : journal.steps)
    if (step.kind == TJournalStep::kAside && step.path == copy.backup)
      return !platform::NameTaken(step.backup);
  return false;
}

// Undoes one change if it was made and is not undone yet, so that a roll
// back cut short can simply run again; false, with the reason, when the
// change stays.
bool Undo(const TJournal& journal, const TJournalStep& step, std::string* error) {
  switch (step.kind) {
    case TJournalStep::kFolder:
      if (!platform::DirectoryExists(step.path)) return true;
      // Whatever else came into the folder meanwhile is not the run's to delete.
      if (platform::RemoveEmptyDirectory(step.path, error))
        Log(kRollback + "Folder removed:" + step.path);
      else
        Log(kRollback + "Folder kept, it holds files:" + step.path);
      return true;

    case TJournalStep::kAside:
      if (!platform::FileExists(step.backup) || platform::FileExists(step.path)) return true;
      if (!platform::MoveFileNoReplace(step.backup, step.path, error)) return false;
      Log(kRollback + "Leftover backup back:" + step.path);
      return true;

    case TJournalStep::kDelete:
      // Removed while its backup is there and its name free: put back.
      if (!platform::FileExists(step.backup) || platform::FileExists(step.path)) return true;
      if (!MoveBack(step.backup, step.path, error)) return false;
      Log(kRollback + "File restored:" + step.path);
      return true;

    case TJournalStep::kCopy:
      // The backup's name was free when the run began, so a file under it is
      // the old one, which the run moved aside; without one the old file
      // never left its place, or is back.
      if (step.existed &&
          (!platform::NameTaken(step.backup) || platform::DirectoryExists(step.backup) ||
           LeftoverNotSetAside(journal, step)))
        return true;
      if (!TakeBackNewFile(step, error)) return false;
      if (!step.existed) return true;
      if (!MoveBack(step.backup, step.path, error)) return false;
      Log(kRollback + "File restored:" + step.path);
      return true;

    case TJournalStep::kIni: {
      std::string now;
      const bool there = platform::FileExists(step.path);
      if (!step.existed) {
        if (!there) return true;
        if (!platform::RemoveFile(step.path, error)) return false;
        Log(kRollback + "INI removed:" + step.path);
        return true;
      }
      if (there && platform::ReadWholeFile(step.path, &now, error) && now == step.data) return true;
      if (!platform::SaveFileAtomically(step.path, step.data, error)) return false;
      Log(kRollback + "INI restored:" + step.path);
      return true;
    }

    case TJournalStep::kRegKey: {
      bool exists = false;
      if (!platform::RegistryKeyExists(step.root, step.path, &exists, error)) return false;
      if (!exists) return true;
      if (platform::DeleteEmptyRegistryKey(step.root, step.path, error))
        Log(kRollback + "REG key deleted:" + Target(step));
      else
        Log(kRollback + "REG key kept, it holds values or keys:" + Target(step));
      return true;
    }

    case TJournalStep::kRegValue: {
      bool exists = false;
      if (!platform::RegistryKeyExists(step.root, step.path, &exists, error)) return false;
      if (!exists && !step.existed) return true;
      platform::RegistryKey key;
      std::optional<platform::RegistryValue> now;
      // A key is only made again for a value that was in it.
      if (!key.Open(step.root, step.path, !exists, error) || !key.GetValue(step.name, &now, error))
        return false;
      if (!step.existed) {
        if (!now) return true;
        if (!key.DeleteValue(step.name, error)) return false;
        Log(kRollback + "REG value deleted:" + Target(step));
        return true;
      }
      const auto type = static_cast<platform::RegistryType>(step.type);
      if (now && now->type == type && now->data == step.data) return true;
      if (!key.SetValue(step.name, type, step.data, error)) return false;
      Log(kRollback + "REG value restored:" + Target(step));
      return true;
    }
  }
  return true;
}

// Undoes every step, newest first, going on past a step that fails; the
// number of steps that stay.
size_t UndoAll(const TJournal& journal) {
  size_t failed = 0;
  for (auto it = journal.steps.rbegin(); it != journal.steps.rend(); ++it) {
    std::string error;
    if (!Undo(journal, *it, &error)) {
      ++failed;
      Log(kRollback + "Failed:" + Target(*it) + ": " + error);
    }
  }
  return failed;
}

// Removes what a committed run kept for its undo: the old files' backups
// and the leftover backups set aside. Whatever cannot be removed is named.
void RemoveBackups(const TJournal& journal) {
  size_t removed = 0;
  for (const TJournalStep& step : journal.steps) {
    const std::string* backup =
        step.kind == TJournalStep::kCopy && step.existed                          ? &step.backup
        : step.kind == TJournalStep::kAside || step.kind == TJournalStep::kDelete ? &step.backup
                                                                                  : nullptr;
    if (!backup) continue;
    std::string error;
    if (platform::RemoveFile(*backup, &error))
      ++removed;
    else if (platform::FileExists(*backup))  // one already gone is no failure
      Log("----:Commit: Backup not removed:" + *backup + ": " + error);
  }
  Log("----:Commit: Backups removed: " + std::to_string(removed));
}

// Makes what the steps changed in their folders durable: the application's
// folders may lie on another file system than the journal's, whose next
// change (the commit's mark, its removal) could reach the disk first and
// leave a half-changed application that no journal tells of. False, with
// the folder and the reason, when one cannot be synced.
bool SyncFolders(const TJournal& journal, std::string* error) {
  std::set<std::string> folders;
  for (const TJournalStep& step : journal.steps) {
    switch (step.kind) {
      case TJournalStep::kCopy:
        folders.insert(ExtractFilePath(step.newFile));
        [[fallthrough]];
      case TJournalStep::kFolder:
      case TJournalStep::kAside:
      case TJournalStep::kDelete:
      case TJournalStep::kIni:
        folders.insert(ExtractFilePath(step.path));
        break;
      case TJournalStep::kRegKey:
      case TJournalStep::kRegValue:
        break;  // the store is replaced whole and synced with its folder
    }
  }
  for (const std::string& folder : folders) {
    if (folder.empty() || !platform::DirectoryExists(folder)) continue;
    if (!platform::SyncFolder(folder, error)) {
      *error = folder + ": " + *error;
      return false;
    }
  }
  return true;
}

// A roll back that cannot be finished leaves the application part old,
// part new: it is not started at the end, however the run was asked to.
void KeepTheApplicationStopped() {
  GlobalData->FRunAppAfterFinish = false;
}

void RemoveJournal(const std::string& path) {
  std::string error;
  if (!platform::RemoveFile(path, &error))
    Log("----:Commit: Journal not removed:" + path + ": " + error);
}

// After the commit's mark: the backups go, and once their removal is
// durable the journal too, so that a cut cannot bring back a backup that no
// journal tells of.
void FinishCommit(const TJournal& journal, const std::string& path) {
  RemoveBackups(journal);
  std::string error;
  if (!SyncFolders(journal, &error)) {
    Log("----:Commit: Not durable, the journal stays:" + error);
    return;
  }
  RemoveJournal(path);
}

}  // namespace

TTransaction::TTransaction(const TIniFile& script, std::string appDir, std::string toolDir,
                           const TRunState& state)
    : script_(script),
      appDir_(std::move(appDir)),
      toolDir_(std::move(toolDir)),
      journalPath_(state.journal),
      ownFiles_{state.journal, state.lock, state.folderJournal, LogFilePath(toolDir_)} {}

void TTransaction::Begin() {
  Log("PROC:Preflight: all or nothing");
  preflight_ = RunPreflight(script_, appDir_, toolDir_, ownFiles_);
  for (const std::string& line : preflight_.appliedLines) Log("----:Preflight: " + line);
  for (const std::string& finding : preflight_.findings) Log("----:Preflight: " + finding);
  if (!preflight_.findings.empty()) {
    const size_t more = preflight_.findings.size() - 1;
    throw EUpdateFailed("nothing was changed: " + preflight_.findings.front() +
                        (more ? " (and " + std::to_string(more) + " more)" : ""));
  }
  journal_.script = script_.FileName();
  journal_.steps = std::move(preflight_.steps);
  const std::string& path = journalPath_;
  std::string error;
  // Written in place, with no temporary file that a kill could leave: one
  // cut short lacks its last line, and nothing was changed yet.
  if (!platform::WriteFileSynced(path, RenderJournal(journal_), false, &error)) {
    platform::RemoveFile(path);
    throw EUpdateFailed("nothing was changed: the journal " + path +
                        " cannot be written: " + error);
  }
  Log("----:Preflight: Journal:" + path);
}

std::map<std::string, std::string> TTransaction::BackupFiles() const {
  std::map<std::string, std::string> backups;
  for (const TJournalStep& step : journal_.steps)
    if (step.kind == TJournalStep::kCopy || step.kind == TJournalStep::kDelete)
      backups[step.path] = step.backup;
  return backups;
}

bool TTransaction::Admit(const TOperation& operation) {
  const size_t index = operation.number - 1;
  if (index >= preflight_.operations)
    Fail(operation.section, "the script changed after the pre-flight");
  return !preflight_.applied.contains(operation.number);
}

void TTransaction::Fail(const std::string& section, const std::string& reason) {
  RollBack({journal_, journalPath_}, section, reason);
}

void TTransaction::RollBack(const TAppliedUnit& unit, const std::string& what,
                            const std::string& reason) {
  Log("PROC:Rollback: " + what + " failed: " + reason);
  const size_t failed = UndoAll(unit.journal);
  // Neither a restart nor anything else of the run's end follows a roll back.
  GlobalData->FRestartWindows = false;
  const std::string& path = unit.path;
  std::string error;
  if (failed || !SyncFolders(unit.journal, &error)) {
    if (!failed) Log(kRollback + "Not durable:" + error);
    Log(kRollback + "Incomplete, the journal stays:" + path);
    KeepTheApplicationStopped();
    throw EUpdateFailed(what + " failed (" + reason + "); changes that could not be undone: " +
                        std::to_string(failed ? failed : 1) + ", see " + path);
  }
  if (!platform::RemoveFile(path, &error))
    Log(kRollback + "Journal not removed:" + path + ": " + error);
  Log(kRollback + "Complete");
  throw EUpdateFailed(what + " failed (" + reason + "); every change of the run was undone");
}

void TTransaction::Commit(unsigned long long end) {
  TAppliedUnit unit = Apply(end);
  Commit(unit);
}

TAppliedUnit TTransaction::Apply(unsigned long long end) {
  if (end != preflight_.operations + 1)
    Fail(OperationSectionName(end), "the script changed after the pre-flight");
  std::string error;
  // The files put in place held their data on disk before they were moved;
  // the moves that put them there are durable before the mark says so.
  if (!SyncFolders(journal_, &error)) Fail("Commit", error + " cannot be synced");
  return {journal_, journalPath_};
}

void TTransaction::AwaitConfirmation(TAppliedUnit& unit, int64_t by) {
  std::string error;
  // A line cut short reads as none: the run is then rolled back as one that
  // was never confirmed, which is what it is.
  if (!platform::WriteFileSynced(unit.path, JournalAwaiting(by), true, &error))
    RollBack(unit, "Confirm", "the journal " + unit.path + " cannot be written: " + error);
  unit.journal.confirmBy = by;
}

void TTransaction::Commit(TAppliedUnit& unit) {
  TJournal& journal = unit.journal;
  const std::string& path = unit.path;
  std::string error;
  journal.committed = true;
  if (!platform::WriteFileSynced(path, kJournalCommitted, true, &error)) {
    // The mark may be on disk all the same: the journal is made whole again
    // without it, so that a run after this one rolls back too.
    journal.committed = false;
    std::string ignored;
    platform::SaveFileAtomically(path, RenderJournal(journal), &ignored);
    RollBack(unit, "Commit", "the journal " + path + " cannot be written: " + error);
  }
  Log("PROC:Commit: " + path);
  FinishCommit(journal, path);
}

void TTransaction::FinishInterrupted(const TRunState& state) {
  // Anyone who fills the update folder could have written this one: what it
  // says is never acted on with the trust the run has.
  if (state.journal != state.folderJournal && platform::FileExists(state.folderJournal))
    Log("----:Journal: Ignored, a trusted run keeps its journal elsewhere:" + state.folderJournal);
  const std::string& path = state.journal;
  if (!platform::FileExists(path)) return;
  std::string text, error;
  std::optional<TJournal> journal;
  const bool read = platform::ReadWholeFile(path, &text, &error);
  if (read && JournalUnfinished(text)) {
    Log("PROC:Rollback: unfinished journal, nothing was changed:" + path);
    RemoveJournal(path);
    return;
  }
  if (read) journal = ParseJournal(text, &error);
  if (!journal)
    throw EUpdateFailed("the journal of an interrupted run, " + path + ", cannot be read (" +
                        error + "): nothing was done");
  if (journal->committed) {
    Log("PROC:Commit: interrupted run finished:" + path);
    FinishCommit(*journal, path);
    return;
  }
  // What was never confirmed is not kept, however far its watch had come.
  if (journal->confirmBy)
    Log("PROC:Rollback: unconfirmed run, its watch was to end " +
        platform::TimestampText(static_cast<std::time_t>(*journal->confirmBy)) + ":" + path);
  else
    Log("PROC:Rollback: interrupted run:" + path);
  const size_t failed = UndoAll(*journal);
  if (failed || !SyncFolders(*journal, &error)) {
    if (!failed) Log(kRollback + "Not durable:" + error);
    Log(kRollback + "Incomplete, the journal stays:" + path);
    KeepTheApplicationStopped();
    throw EUpdateFailed("the interrupted run of " + path +
                        " could not be rolled back, changes that stay: " +
                        std::to_string(failed ? failed : 1) + "; nothing else was done");
  }
  if (!platform::RemoveFile(path, &error)) {
    Log(kRollback + "Journal not removed:" + path + ": " + error);
    throw EUpdateFailed("the journal " + path + " cannot be removed (" + error +
                        "): nothing else was done");
  }
  Log(kRollback + "Complete");
}
