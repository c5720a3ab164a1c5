/*
 * Ends processes by program name or path. KillProcess walks one snapshot of the process list,
 * compares entries with the wanted program and hands the id of a match to KillProcessByPID.
 * GetPathFromPID supplies an image path the snapshot lacks.
 */
#include "UOrvikToolsX.h"

#include "Errors.h"
#include "PathText.h"
#include "platform/process.h"

bool KillProcess(const std::string& name) {
  // "app.exe" equals its own file name, so it is matched as a bare name; "dir/app.exe" does not.
  const bool byFullPath = ExtractFileName(name) != name;
  // A path that names a folder is no process's image: nothing to look for.
  if (byFullPath && ExtractFileName(name).empty()) return false;
  auto snapshot = platform::TakeProcessSnapshot();
  if (!snapshot || snapshot->empty()) return false;

  const platform::ProgramFile wanted =
      byFullPath ? platform::IdentifyProgramFile(name) : platform::ProgramFile();
  const uint32_t self = platform::CurrentProcessId();
  bool result = false;
  for (const platform::ProcessEntry& entry : *snapshot) {
    // Terminating ourselves would lose the run and its log.
    if (entry.id == self) continue;
    bool matches = entry.exeFile == name;
    if (byFullPath) {
      // Asked without raising, so one process whose path cannot be read does not end the walk.
      const std::string image =
          entry.imagePath ? *entry.imagePath : GetPathFromPID(entry.id, false);
      matches = platform::RunsProgramFile(entry.id, image, wanted);
    }
    if (matches) result = KillProcessByPID(entry.id);
  }
  return result;
}

std::string GetPathFromPID(uint32_t processId, bool raiseOnError) {
  std::string path, error;
  if (platform::ReadProcessImagePath(processId, &path, &error)) return path;
  if (raiseOnError) throw EOSError(error);
  return {};
}

bool KillProcessByPID(uint32_t processId) {
  return platform::TerminateProcessById(processId);
}
