#pragma once
#include <functional>
#include <string>
#include <vector>

// What the operations derive from the script and the settings before they
// touch anything, shared by the run and by reports that predict it.

/// The files one COPY section moves.
struct TCopyTargets {
  std::string LFileName;        // file-name part of FILE
  std::string targetDirectory;  // where the replaced file lies
  std::string LNewFile;         // the new copy, always directly beside the tool
  std::string LOldFile;         // the file replaced
  std::string backupFile;       // "_" and the name, beside the replaced file
};

/// Resolves FILE against the application directory; the new file lies in the
/// tool directory upper-cased a to z, whatever directory FILE names.
TCopyTargets CopyTargets(const std::string& file, const std::string& appDir,
                         const std::string& toolDir);

/// The names the tool alone gives the backup of the old file when "_" and
/// its name is taken: that name with ".upd-old", ".upd-old2", ... ".upd-old9".
std::vector<std::string> ReservedBackupFiles(const TCopyTargets& targets);

/// Where a replacement keeps the old file: "_" and its name (backupFile)
/// while no file has that name, which may be the application's own; else the
/// first reserved name that is free. taken tells whether a path is in use.
std::string ChooseBackupFile(const TCopyTargets& targets,
                             const std::function<bool(const std::string&)>& taken);

/// True for the applications whose failed replacement keeps the version
/// entry from being written (any letter case).
bool IsSpecialApplication(const std::string& fileName);

/// The INI file an INI section writes: FILE joined to the application
/// directory as text, with nothing inserted or removed.
std::string IniTargetPath(const std::string& appDir, const std::string& fileName);

/// True for the version entry, spelt exactly so.
bool IsVersionEntry(const std::string& param);
