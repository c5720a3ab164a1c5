#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Confirmation.h"
#include "IniFile.h"
#include "RunLog.h"
#include "RunSettings.h"
#include "RunState.h"

/// Everything the tool knows about the current run: the settings from the
/// command line, the restart flag and the run log. One instance, GlobalData,
/// lives for the whole process; destroying it performs the finish.
class TGlobalData : public TRunSettings {
 public:
  /// Reads the arguments (the words after the program's name) and fixes the
  /// settings; writes the opening lines of the run log.
  TGlobalData(const std::vector<std::string>& arguments, const std::string& toolPath);
  /// The finish, unless Finish ran.
  ~TGlobalData();
  TGlobalData(const TGlobalData&) = delete;
  TGlobalData& operator=(const TGlobalData&) = delete;

  /// The finish: saves log.dat, then requests the restart or starts the
  /// target application again. A run that awaits its confirmation starts it
  /// watched instead, then commits or rolls back (Confirmation.h), hands a
  /// failure to report and saves log.dat again. False when log.dat could not
  /// be saved or the watch ended in a roll back. Once.
  bool Finish(const std::function<void(const std::string&)>& report);
  /// Appends a line to the run log and hands it to the sink, when set.
  void AddDebugInfo(const std::string& line);
  /// Terminates every running instance of the target application.
  void WaitForClose();
  /// The update folder, ending in a delimiter: the directory of the running
  /// program file unless -u named another, where the run takes it in its
  /// place (the new files, log.dat, the program started at the finish).
  const std::string& ToolDirectory() const { return FToolDir; }

  // The settings (FModeSilent, FconfigFile, FAppDir, ...) come from TRunSettings.
  TRunLog FDebugInfo;
  bool FRestartWindows = false;
  /// The script's bytes as its signature was checked; the run reads the
  /// script from them when set, else from the file (ScriptTrust.h).
  std::shared_ptr<const platform::ProfileSnapshot> FScriptContent;
  std::function<void(const std::string&)> FOnDebugInfo;
  /// Where the run's journal and lock lie, and whether the machine trusts
  /// keys: a trusted run copies the new files rather than move them.
  TRunState FRunState;
  /// A unit whose operations are all done and that awaits the confirmation
  /// of the application the finish starts.
  std::optional<TConfirmation> FConfirmation;

 private:
  /// False, having said so on standard error, when log.dat cannot be saved.
  bool SaveLog();
  /// The finish of a run that awaits its confirmation.
  bool FinishWatched(const std::string& program,
                     const std::function<void(const std::string&)>& report);

  std::string FToolDir;
  // The files of the run are those of the folders named, until its finish.
  std::optional<platform::NamedPaths> FNamedPaths;
  bool FFinished = false;
};

/// The one instance, owned by the program block.
extern TGlobalData* GlobalData;

/// The operations of one run of the update script, which it reads through
/// the loop's reader.
class TUpdateObj {
 public:
  explicit TUpdateObj(const TIniFile& iniFile) : FIniFile(iniFile) {}

  /// Replaces one file; false only when the new copy of a special
  /// application, or of a file with a checksum, was not put in place.
  /// *placed, when asked, tells whether the new copy was put in place.
  bool ProcessOperationCopy(const std::string& section, bool* placed = nullptr);
  /// Writes one INI entry; the version entry only while copyOk holds.
  void ProcessOperationIni(const std::string& section, bool copyOk);
  /// Writes one registry value; swallows every failure, but returns false
  /// for one, with its reason in *failure when asked.
  bool ProcessOperationReg(const std::string& section, std::string* failure = nullptr);
  /// Removes one file of the application, keeping it under the backup name
  /// while FKeepBackups holds; true when it is gone (also when it was not
  /// there), false when it stays or the section is refused: a FILE outside
  /// the application directory, or a folder.
  bool ProcessOperationDelete(const std::string& section);
  /// Sets the restart flag from RESTARTWINDOWS unless it is already set.
  void CheckRestart(const std::string& section);

  const TIniFile& FIniFile;
  /// Whether a replacement or a removal leaves the backup of the old file in
  /// place, for the caller to remove (an all-or-nothing run does at its end).
  bool FKeepBackups = false;
  /// Whether a replacement installs a checked copy of the new file rather
  /// than move the file itself (a run that trusts keys: platform::FileCopy).
  bool FCopyNewFiles = false;
  /// Whether the new files' bytes were made durable for the whole run at
  /// once (their file system synced before the first move).
  bool FNewFilesDurable = false;
  /// The backups a unit chose for its old files (replaced or removed) before
  /// its first change, by old file; any other run chooses its own
  /// (ChooseBackupFile).
  std::map<std::string, std::string> FBackupFiles;
};

/// Joins directory, file name and extension with exactly one delimiter
/// between directory and name; each part is trimmed first.
std::string p_mkpath(const std::string& dir, const std::string& fileName, const std::string& ext);
