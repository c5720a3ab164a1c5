/*
 * Turns the FILE and SOURCE texts of a script section into the paths an operation works on, and
 * says why a text is refused. COPY and DELETE share TargetDirectory, so both resolve FILE alike.
 * Paths are joined as plain text, so appDir and toolDir must already end in a separator. Nothing
 * here touches a file; whether a name is in use comes from the caller's taken function.
 */
#include "OperationTargets.h"

#include "PathText.h"
#include "Script.h"
#include "Text.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {

// No directory part: the application directory itself. An absolute one stays
// as it is; any other lies below the application directory, however short.
std::string TargetDirectory(const std::string& directoryPart, const std::string& appDir) {
  if (directoryPart.empty()) return appDir;
  if (platform::IsAbsoluteDirectory(directoryPart)) return directoryPart;
  return appDir + directoryPart;
}

}  // namespace

TCopyTargets CopyTargets(const TIniFile& script, const std::string& section,
                         const std::string& appDir, const std::string& toolDir) {
  const std::string file = script.ReadString(section, script_key::kFile, "");
  TCopyTargets t;
  // With '/' as separator, FILE "bin/app" and appDir "/opt/shop/" give the old file
  // "/opt/shop/bin/app" and the backup "/opt/shop/bin/_app"; without SOURCE the new file is plain
  // "app" in the tool directory.
  t.LFileName = ExtractFileName(file);
  t.targetDirectory = TargetDirectory(ExtractFilePath(file), appDir);
  t.source = script.ReadString(section, script_key::kSource, "");
  t.sourceRefused = t.source.empty() ? "" : SourceRefusal(t.source);
  if (t.sourceRefused.empty())
    t.LNewFile = UpperAZ(toolDir) + (t.source.empty() ? t.LFileName : t.source);
  t.LOldFile = t.targetDirectory + t.LFileName;
  t.backupFile = t.targetDirectory + "_" + t.LFileName;
  return t;
}

std::vector<std::string> ReservedBackupFiles(const std::string& backupFile) {
  std::vector<std::string> names{backupFile + ".upd-old"};
  for (int n = 2; n <= 9; ++n) names.push_back(backupFile + ".upd-old" + std::to_string(n));
  return names;
}

// The result can still be a taken name when all ten are in use, so a caller has to ask taken
// again, as the pre-flight does.
std::string ChooseBackupFile(const std::string& backupFile,
                             const std::function<bool(const std::string&)>& taken) {
  if (!taken(backupFile)) return backupFile;
  const std::vector<std::string> reserved = ReservedBackupFiles(backupFile);
  for (const std::string& name : reserved)
    if (!taken(name)) return name;
  return reserved.front();  // the move to it fails, as a move to a taken name does
}

std::string SourceRefusal(const std::string& source) {
  if (platform::IsRootedPath(source)) return "it is no path below the update folder";
  if (HasParentPart(source)) return "it has a .. part";
  // back() needs a non-empty source, which CopyTargets ensures. '/' is tested by itself because
  // EndsWithDelimiter knows only the platform's separator.
  if (source.back() == '/' || EndsWithDelimiter(source)) return "it names a folder";
  return "";
}

TDeleteTarget DeleteTarget(const std::string& file, const std::string& appDir) {
  TDeleteTarget t;
  const std::string directoryPart = ExtractFilePath(file);
  t.LFileName = ExtractFileName(file);
  const std::string directory = TargetDirectory(directoryPart, appDir);
  t.LOldFile = directory + t.LFileName;
  t.backupFile = directory + "_" + t.LFileName;
  // The paths above are filled in even for a refused FILE, so callers check refused before using
  // them. ClimbsOut gets the whole FILE, so "sub/../x" passes and "../x" does not.
  if (t.LFileName.empty())
    t.refused = "it names no file";
  else if (platform::IsAbsoluteDirectory(directoryPart) || ClimbsOut(file))
    t.refused = "it lies outside the application folder";
  return t;
}

bool IsSpecialApplication(const std::string& fileName) {
  const std::string upper = platform::AnsiUpperCase(fileName);
  // Compared in capitals, so a name added here must be written in capitals to match.
  return upper == "TORMEXA.EXE" || upper == "BRISKULA.EXE";
}

std::string IniTargetPath(const std::string& appDir, const std::string& fileName) {
  return appDir + fileName;
}

bool IsVersionEntry(const std::string& param) {
  return param == "VersionUpdate";
}
