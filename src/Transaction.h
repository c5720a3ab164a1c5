#pragma once
#include <map>
#include <string>
#include <vector>

#include "IniFile.h"
#include "Journal.h"
#include "Preflight.h"
#include "RunState.h"
#include "Script.h"

/// A unit whose operations are all done, not committed yet: what its commit
/// or its roll back needs once the walk that made it is over.
struct TAppliedUnit {
  TJournal journal;
  std::string path;  // where the journal lies
};

/// An all-or-nothing run of a script: the pre-flight, the journal, and at the
/// end the commit, or on the first failure the roll back of every change
/// made. The operations run as in any run; this only brackets them. Its
/// lines go to the run log.
class TTransaction {
 public:
  /// A unit of the script with the application folder and the tool's (update)
  /// folder of the run, keeping its journal where state says.
  TTransaction(const TIniFile& script, std::string appDir, std::string toolDir,
               const TRunState& state);

  /// The pre-flight, then the journal, before the first change. Raises
  /// EUpdateFailed, with nothing changed, when the pre-flight finds anything
  /// or the journal cannot be written.
  void Begin();
  /// The backup each replacement keeps its old file under, by old file, as
  /// the journal has them.
  std::map<std::string, std::string> BackupFiles() const;
  /// Before an operation runs: false for a replacement that an earlier run
  /// applied, which is passed over. Fails the run (see Fail) when the walk
  /// goes past the operations the pre-flight saw: the script changed meanwhile.
  bool Admit(const TOperation& operation);
  /// The operation named failed for the reason: undoes every change of the
  /// run, newest first, and raises EUpdateFailed.
  [[noreturn]] void Fail(const std::string& section, const std::string& reason);
  /// After the walk, which ended at the section numbered end: makes the files
  /// put in place durable, marks the journal committed, then removes the
  /// backups and the journal.
  void Commit(unsigned long long end);
  /// What Commit does before the mark: the unit is then applied and waits
  /// for its commit or roll back (Confirmation.h).
  TAppliedUnit Apply(unsigned long long end);

  /// Records in the journal that the applied unit awaits the confirmation of
  /// the started application until `by` (seconds since 1970, UTC). Rolls
  /// back, raising EUpdateFailed as Fail does, when it cannot be written.
  static void AwaitConfirmation(TAppliedUnit& unit, int64_t by);
  /// The commit of an applied unit, as Commit ends; rolls back as Fail does
  /// when the journal cannot be marked.
  static void Commit(TAppliedUnit& unit);
  /// Undoes every change of an applied unit: what failed, for the reason,
  /// as Fail does.
  [[noreturn]] static void RollBack(const TAppliedUnit& unit, const std::string& what,
                                    const std::string& reason);

  /// At the start of every run, before the script is read: finishes the
  /// clean-up of a committed run that was cut short, or rolls back one that
  /// was not committed, from the journal where the run keeps it. A trusted
  /// run never reads a journal in the update folder: it is only logged as
  /// ignored. Raises EUpdateFailed when the journal cannot be read or a
  /// change it names cannot be undone; the journal then stays for the next
  /// run.
  static void FinishInterrupted(const TRunState& state);

 private:
  const TIniFile& script_;
  std::string appDir_, toolDir_, journalPath_;
  std::vector<std::string> ownFiles_;  // what the run keeps for itself
  TPreflight preflight_;
  TJournal journal_;
};
