#pragma once
#include <functional>
#include <string>
#include <vector>

#include "IniFile.h"

// What the operations derive from the script and the settings before they
// touch anything, shared by the run and by reports that predict it.

/// The files one COPY section moves.
struct TCopyTargets {
  std::string LFileName;        // file-name part of FILE
  std::string targetDirectory;  // where the replaced file lies
  std::string LNewFile;         // the new copy: beside the tool, or where SOURCE says below it
  std::string LOldFile;         // the file replaced
  std::string backupFile;       // "_" and the name, beside the replaced file
  std::string source;           // SOURCE as read; empty without the key
  std::string sourceRefused;  // why SOURCE names no file below the tool directory; empty if it does
};

/// The files of the COPY section: FILE resolved against the application
/// directory. The new file lies in the tool directory upper-cased a to z:
/// directly, with the file-name part of FILE, whatever directory FILE names;
/// or, where the section has SOURCE, at that path below it. LNewFile is
/// empty when SOURCE is refused (see SourceRefusal).
TCopyTargets CopyTargets(const TIniFile& script, const std::string& section,
                         const std::string& appDir, const std::string& toolDir);

/// Why a SOURCE value cannot name the new file: a path that starts from a
/// root, that has a ".." part, or that ends in a separator; empty when it
/// names a file below the tool directory.
std::string SourceRefusal(const std::string& source);

/// The file one DELETE section removes.
struct TDeleteTarget {
  std::string LFileName;   // file-name part of FILE
  std::string LOldFile;    // the file removed
  std::string backupFile;  // "_" and the name beside it, kept until the run ends
  std::string refused;     // why FILE names nothing that may be removed; empty if it does
};

/// FILE resolved against the application directory as COPY resolves it.
/// Refused: a FILE without a file name, and one outside the application
/// directory (an absolute directory part, or ".." that climbs out of it).
TDeleteTarget DeleteTarget(const std::string& file, const std::string& appDir);

/// The names the tool alone gives the backup of the old file when "_" and
/// its name is taken: that name with ".upd-old", ".upd-old2", ... ".upd-old9".
std::vector<std::string> ReservedBackupFiles(const std::string& backupFile);

/// Where a replacement keeps the old file: "_" and its name (backupFile)
/// while no file has that name, which may be the application's own; else the
/// first reserved name that is free. taken tells whether a path is in use.
std::string ChooseBackupFile(const std::string& backupFile,
                             const std::function<bool(const std::string&)>& taken);

/// True for the applications whose failed replacement keeps the version
/// entry from being written (any letter case).
bool IsSpecialApplication(const std::string& fileName);

/// The INI file an INI section writes: FILE joined to the application
/// directory as text, with nothing inserted or removed.
std::string IniTargetPath(const std::string& appDir, const std::string& fileName);

/// True for the version entry, spelt exactly so.
bool IsVersionEntry(const std::string& param);
