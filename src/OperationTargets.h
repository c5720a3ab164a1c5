#pragma once
#include <string>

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

/// True for the applications whose failed replacement keeps the version
/// entry from being written (any letter case).
bool IsSpecialApplication(const std::string& fileName);

/// The INI file an INI section writes: FILE joined to the application
/// directory as text, with nothing inserted or removed.
std::string IniTargetPath(const std::string& appDir, const std::string& fileName);

/// True for the version entry, spelt exactly so.
bool IsVersionEntry(const std::string& param);
