#include "check/Checksums.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Checksum.h"
#include "IniFile.h"
#include "OperationTargets.h"
#include "RunSettings.h"
#include "Script.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/profile.h"

namespace {

struct Found {
  std::string section;
  std::string fileName;
  std::string digest;
};

// Whether the owner may not write the file: the read-only attribute on
// Windows, no write bit for the owner on Linux.
bool MarkedReadOnly(const std::string& path) {
  std::error_code error;
  const std::filesystem::perms perms = std::filesystem::status(path, error).permissions();
  return !error && (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

}  // namespace

int WriteChecksums(std::ostream& out, std::ostream& err, const std::string& script,
                   const std::string& toolDir) {
  const platform::NamedPaths named({ToolDirSpelling(toolDir)});
  std::vector<platform::ProfileSection> listing;
  std::string error;
  if (!platform::ListProfile(script, &listing, &error)) {
    err << script << ": cannot read the script: " << error << "\n";
    return 2;
  }
  // Every file is read before anything is written, so that a missing one
  // leaves the script as it was.
  const TIniFile reader(script);
  std::vector<Found> found;
  bool failed = false;
  WalkOperations(reader, [&](const TOperation& operation) {
    if (operation.type != TOperationType::kCopy) return true;
    const std::string& section = operation.section;
    // The application directory only places the replaced file; the new one
    // lies in the tool directory whatever FILE says.
    const TCopyTargets t = CopyTargets(reader, section, "", toolDir);
    platform::Sha256Digest digest;
    if (!t.sourceRefused.empty()) {
      err << script << ": [" << section << "] SOURCE=" << t.source
          << " is refused: " << t.sourceRefused << "\n";
      failed = true;
    } else if (!platform::FileExists(t.LNewFile)) {
      err << script << ": [" << section << "] the new file is missing: " << t.LNewFile << "\n";
      failed = true;
    } else if (!platform::FileSha256(t.LNewFile, &digest, &error)) {
      err << script << ": [" << section << "] cannot read " << t.LNewFile << ": " << error << "\n";
      failed = true;
    } else {
      found.push_back({section, t.LFileName, Sha256Text(digest)});
    }
    return true;
  });
  if (failed) {
    err << script << ": nothing written\n";
    return 2;
  }
  // A script its owner marked read-only stays as it is, as Windows keeps it,
  // even where root rights or a writable folder would let it be replaced.
  const bool writes = std::any_of(found.begin(), found.end(), [&](const Found& f) {
    return reader.ReadString(f.section, script_key::kSha256, "") != f.digest;
  });
  if (writes && MarkedReadOnly(script)) {
    err << script << ": cannot write " << script_key::kSha256
        << ": the script is marked read-only; nothing written\n";
    return 2;
  }
  for (const Found& f : found) {
    std::string error;
    if (reader.ReadString(f.section, script_key::kSha256, "") != f.digest &&
        !platform::WriteProfileString(script, f.section, script_key::kSha256, f.digest, &error)) {
      err << script << ": cannot write " << script_key::kSha256 << " into [" << f.section
          << "]: " << error << "\n";
      return 2;
    }
    out << "[" << f.section << "] " << f.fileName << " " << f.digest << "\n";
  }
  return 0;
}
