#include "Preflight.h"

#include <map>

#include "Checksum.h"
#include "OperationTargets.h"
#include "PathText.h"
#include "Registry.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

using namespace script_key;

class Preflight {
 public:
  Preflight(const TIniFile& script, const std::string& appDir, const std::string& toolDir,
            const std::vector<std::string>& ownFiles)
      : script_(script), appDir_(appDir), toolDir_(toolDir), scriptId_(Id(script.FileName())) {
    for (const std::string& file : ownFiles) ownIds_.insert(Id(file));
  }

  TPreflight Run() {
    const std::string confirm = ConfirmValue(script_);
    if (!confirm.empty() && !ConfirmSeconds(confirm))
      result_.findings.push_back(std::string(kUpdateSection) + ": " + kConfirm +
                                 " is no number of seconds from 1 to " +
                                 std::to_string(kConfirmMaxSeconds) + ":" + confirm);
    WalkOperations(script_, [this](const TOperation& operation) {
      result_.operations = operation.number;
      prefix_ = operation.section + ": ";
      switch (operation.type) {
        case TOperationType::kCopy:
          Copy(operation);
          break;
        case TOperationType::kIni:
          Ini(operation.section);
          break;
        case TOperationType::kReg:
          Reg(operation.section);
          break;
        case TOperationType::kDelete:
          Delete(operation.section);
          break;
        case TOperationType::kNone:
          break;
      }
      return true;
    });
    // A backup's name that another section changes: the one would take the
    // other's file for its own backup, at the commit or in a roll back.
    for (const auto& [id, backup] : backupIds_)
      if (auto target = targets_.find(id); target != targets_.end())
        result_.findings.push_back(backup.section + ": The backup " + backup.path +
                                   " is a file that " + target->second + " changes too");
    return std::move(result_);
  }

 private:
  struct Named {
    std::string section, path;
  };

  // A file by what it is, not by how the script spells it: two spellings of
  // one file (letter case, "./", "sub/../") are one. Its text where nothing
  // of the path exists.
  static std::string Id(const std::string& path) {
    const std::string id = platform::FileIdentity(path);
    return id.empty() ? "path:" + platform::AnsiUpperCase(path) : id;
  }

  bool made(const std::string& path) const { return madeFiles_.contains(Id(path)); }

  // A file this section changes.
  void Target(const std::string& path) {
    targets_.emplace(Id(path), prefix_.substr(0, prefix_.size() - 2));
  }

  void Find(const std::string& what) { result_.findings.push_back(prefix_ + what); }

  void Step(TJournalStep step) { result_.steps.push_back(std::move(step)); }

  void Copy(const TOperation& operation) {
    const std::string& section = operation.section;
    const TCopyTargets t = CopyTargets(script_, section, appDir_, toolDir_);
    if (!t.sourceRefused.empty())
      return Find("SOURCE refused, " + t.sourceRefused + ":" + t.source);
    const std::string sha = script_.ReadString(section, kSha256, "");
    // A file an earlier section makes is there by the time this one runs.
    const bool oldThere = platform::FileExists(t.LOldFile) || made(t.LOldFile);
    if (!platform::FileExists(t.LNewFile)) {
      if (!sha.empty() && oldThere &&
          CheckSha256(sha, t.LOldFile).state == TChecksumState::kMatches) {
        result_.applied.insert(operation.number);
        result_.appliedLines.push_back(prefix_ + "Already applied:" + t.LOldFile);
      } else {
        Find("Source not found:" + t.LNewFile);
      }
      return;
    }
    if (!sha.empty()) {
      switch (CheckSha256(sha, t.LNewFile).state) {
        case TChecksumState::kMatches:
          break;
        case TChecksumState::kDiffers:
          return Find("SHA256 mismatch:" + t.LNewFile);
        case TChecksumState::kInvalid:
          return Find("SHA256 invalid:" + sha);
        case TChecksumState::kUnreadable:
          return Find("SHA256 unreadable:" + t.LNewFile);
      }
    }
    // Each file is moved once: a second section for it would find it gone,
    // and its undo could not tell the two apart.
    for (const std::string* path : {&t.LNewFile, &t.LOldFile})
      if (!moved_.insert(Id(*path)).second)
        return Find("Replaced by an earlier section too:" + *path);
    if (!oldThere && platform::DirectoryExists(t.LOldFile))
      return Find("A folder is in the way:" + t.LOldFile);

    Folders(t.targetDirectory);
    TJournalStep step;
    step.kind = TJournalStep::kCopy;
    step.path = t.LOldFile;
    step.backup = Backup(t.backupFile);
    if (step.backup.empty()) return;
    step.newFile = t.LNewFile;
    step.existed = oldThere;
    Target(t.LOldFile);
    Step(std::move(step));
    // What an INI section later finds in this file is the new copy.
    contentSource_[Id(t.LOldFile)] = t.LNewFile;
  }

  // A leftover backup, which the replacement or removal would delete: kept
  // aside until the run is committed instead. False, with the finding, when
  // something is in the way of that.
  // A name that anything has may be the application's own file: the old
  // file waits under a free one, which its undo can then trust. Empty, with
  // a finding, when none is free.
  std::string Backup(const std::string& backupFile) {
    auto taken = [this](const std::string& path) {
      return backups_.contains(path) || platform::NameTaken(path);
    };
    const std::string backup = ChooseBackupFile(backupFile, taken);
    if (taken(backup)) {
      Find("No free name for the backup:" + backup);
      return "";
    }
    backups_.insert(backup);
    backupIds_.emplace(Id(backup), Named{prefix_.substr(0, prefix_.size() - 2), backup});
    return backup;
  }

  void Delete(const std::string& section) {
    const std::string file = script_.ReadString(section, kFile, "");
    const TDeleteTarget t = DeleteTarget(file, appDir_);
    if (!t.refused.empty()) return Find("Refused, " + t.refused + ":" + file);
    if (platform::DirectoryExists(t.LOldFile)) return Find("Refused, a folder:" + t.LOldFile);
    if (!platform::FileExists(t.LOldFile) && !made(t.LOldFile)) {
      if (platform::NamesCollide(t.LOldFile))
        Find("Refused, more than one name matches it without regard to letter case:" + t.LOldFile);
      return;  // nothing to remove: the run passes over it
    }
    if (!moved_.insert(Id(t.LOldFile)).second)
      return Find("Changed by an earlier section too:" + t.LOldFile);
    TJournalStep step = PathStep(TJournalStep::kDelete, t.LOldFile);
    step.backup = Backup(t.backupFile);
    if (step.backup.empty()) return;
    Target(t.LOldFile);
    Step(std::move(step));
    // An INI section that writes this file later finds none.
    contentSource_[Id(t.LOldFile)] = "";
  }

  // The folders the replacement makes for its file, outermost first.
  void Folders(const std::string& directory) {
    // Most files of a script share a folder: each is looked at once.
    if (!folders_.insert(directory).second) return;
    std::vector<std::string> missing;
    std::string dir = directory;
    for (;;) {
      while (EndsWithDelimiter(dir)) dir.pop_back();
      if (dir.empty() || platform::DirectoryExists(dir)) break;
      missing.push_back(dir);
      const size_t cut = platform::LastPathDelimiter(dir);
      if (cut == std::string::npos) break;
      dir = dir.substr(0, cut + 1);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
      if (made_.insert(*it).second) Step(PathStep(TJournalStep::kFolder, *it));
  }

  void Ini(const std::string& section) {
    const std::string file = script_.ReadString(section, kFile, "");
    if (file.empty()) return;  // the section writes nothing
    if (!platform::ProfileEntryStorable(script_.ReadString(section, kSection, ""),
                                        script_.ReadString(section, kParam, ""),
                                        script_.ReadString(section, kValue, "")))
      return Find("The INI entry cannot be stored as one line");
    // The write goes through a link to the file it leads to, and so does
    // its undo: the link stays as it is.
    const std::string target = platform::WrittenFile(IniTargetPath(appDir_, file));
    const std::string id = Id(target);
    // The run would read the rest of the script as this write leaves it,
    // which the pre-flight and the journal cannot foresee; a file of the
    // run's own would change what the run or the next one does.
    if (id == scriptId_) return Find("The INI entry goes into the script itself");
    if (ownIds_.contains(id))
      return Find("The INI entry goes into a file of the run's own:" + target);
    Target(target);
    if (!seenIni_.insert(id).second) return;  // its state before is known
    auto source = contentSource_.find(id);
    const std::string& read = source != contentSource_.end() ? source->second : target;
    TJournalStep step = PathStep(TJournalStep::kIni, target);
    step.existed = !read.empty() && platform::FileExists(read);
    if (!step.existed) madeFiles_.insert(id);
    std::string error;
    if (step.existed && !platform::ReadWholeFile(read, &step.data, &error))
      return Find("Cannot read " + read + ": " + error);
    Step(std::move(step));
  }

  void Reg(const std::string& section) {
    const auto root = static_cast<uint32_t>(
        script_.ReadInteger(section, kRoot, static_cast<int32_t>(kHKeyCurrentUser)));
    const std::string key = script_.ReadString(section, kKey, "");
    const int32_t oper = script_.ReadInteger(section, kOper, -1);
    if (!platform::RootKeyName(root)) return Find("ROOT names no root key");
    if (oper < 1 || oper > 3) return Find("OPER is none of 1, 2 and 3");
    if (key.empty()) return;  // the section writes nothing

    // The key as the write opens it: one leading backslash dropped, runs of
    // them read as one.
    std::vector<std::string> parts;
    const std::string rest = key.starts_with('\\') ? key.substr(1) : key;
    for (size_t start = 0;;) {
      const size_t cut = rest.find('\\', start);
      const std::string part = rest.substr(start, cut - start);
      if (!part.empty()) parts.push_back(part);
      if (cut == std::string::npos) break;
      start = cut + 1;
    }
    std::string path, error;
    bool exists = true;
    // A root key's store that the run makes (Linux) goes with its roll back.
    if (!RootThere(root, &error)) return Find("Cannot read the registry: " + error);
    for (const std::string& part : parts) {
      path += (path.empty() ? "" : "\\") + part;
      if (exists && !platform::RegistryKeyExists(root, path, &exists, &error))
        return Find("Cannot read the registry: " + error);
      if (!exists && madeKeys_.insert(KeyId(root, path)).second)
        Step(KeyStep(TJournalStep::kRegKey, root, path));
    }
    const std::string name = script_.ReadString(section, kFieldName, "");
    if (!seenValues_.insert(KeyId(root, path) + "\n" + platform::AnsiUpperCase(name)).second)
      return;
    TJournalStep step = KeyStep(TJournalStep::kRegValue, root, path);
    step.name = name;
    if (exists) {
      platform::RegistryKey opened;
      std::optional<platform::RegistryValue> value;
      if (!opened.Open(root, path, false, &error) || !opened.GetValue(name, &value, &error))
        return Find("Cannot read the registry: " + error);
      if (value) {
        step.existed = true;
        step.type = static_cast<uint32_t>(value->type);
        step.data = value->data;
      }
    }
    Step(std::move(step));
  }

  // Whether the root key is there, journaling it as made when it is not.
  bool RootThere(uint32_t root, std::string* error) {
    if (!madeKeys_.insert(KeyId(root, "")).second) return true;
    bool exists = true;
    if (!platform::RegistryKeyExists(root, "", &exists, error)) return false;
    if (!exists) Step(KeyStep(TJournalStep::kRegKey, root, ""));
    return true;
  }

  static TJournalStep PathStep(TJournalStep::Kind kind, const std::string& path) {
    TJournalStep step;
    step.kind = kind;
    step.path = path;
    return step;
  }

  static TJournalStep KeyStep(TJournalStep::Kind kind, uint32_t root, const std::string& path) {
    TJournalStep step = PathStep(kind, path);
    step.root = root;
    return step;
  }

  static std::string KeyId(uint32_t root, const std::string& path) {
    return std::to_string(root) + "\\" + platform::AnsiUpperCase(path);
  }

  const TIniFile& script_;
  const std::string appDir_, toolDir_;
  std::string prefix_;
  TPreflight result_;
  const std::string scriptId_;
  std::set<std::string> ownIds_;
  std::set<std::string> moved_, backups_, made_, folders_, seenIni_, madeKeys_, seenValues_;
  std::map<std::string, std::string> targets_;  // what the sections change -> the first of them
  std::map<std::string, Named> backupIds_;
  std::set<std::string> madeFiles_;  // files an INI section makes
  // replaced file -> the new copy; removed file -> ""
  std::map<std::string, std::string> contentSource_;
};

}  // namespace

TPreflight RunPreflight(const TIniFile& script, const std::string& appDir,
                        const std::string& toolDir, const std::vector<std::string>& ownFiles) {
  return Preflight(script, appDir, toolDir, ownFiles).Run();
}
