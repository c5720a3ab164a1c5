#pragma once
#include <string>
#include <vector>

#include "platform/files.h"

/// The settings of one run as the command line fixes them.
struct TRunSettings {
  std::vector<std::string> FParams;
  bool FModeSilent = false;
  bool FRunAppAfterFinish = false;
  bool FWaitToClose = false;
  std::string FconfigFile;
  std::string FFileDir;
  std::string FAppDir;
  std::string FCloseApplication;
  /// The update folder: where the script, the new files and log.dat lie and
  /// whose parent is the default application directory; the tool's own
  /// folder unless -u named another, ending in a delimiter.
  std::string FUpdateDir;
  /// The tool directory and the paths the switches named, as the run uses
  /// them (upper-cased) and as they were given, where the two differ: the
  /// files are looked up under the given ones (platform::NamedPaths).
  std::vector<platform::Spelling> FSpellings;
};

/// The update folder of a tool lying in toolDir (ending in a delimiter): the
/// folder of -u (or -updatedir), made full, else toolDir.
std::string UpdateFolder(const std::vector<std::string>& arguments, const std::string& toolDir);

/// Reads the arguments (the words after the program's name) of a tool lying
/// in toolDir (ending in a delimiter); *openingLines receives the first lines
/// of the run log: the normalised arguments and one line per setting. Every
/// setting that the tool's folder gives is taken from the update folder.
TRunSettings ReadRunSettings(const std::vector<std::string>& arguments, const std::string& toolDir,
                             std::vector<std::string>* openingLines);

/// The tool directory as the operations use it and as the system gave it.
platform::Spelling ToolDirSpelling(const std::string& toolDir);

/// Where the finish saves the run log.
std::string LogFilePath(const std::string& toolDir);

/// The program the finish starts when asked to: <toolDir>/../<application>;
/// empty when no application was named.
std::string ProgramStartedAtFinish(const std::string& toolDir, const std::string& closeApplication);
