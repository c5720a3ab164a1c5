/*
 * Turns the short lines of a test into the full text a COPY operation logs, and reads back what it
 * left in the log and on disk. Expand relies on GlobalData, so a run must have been started
 * before.
 */
#include "support/CopyRun.h"

#include <algorithm>
#include <filesystem>

#include "Text.h"

std::string CopyRun::Source() const {
  return UpperAZ(run.ToolDir());
}

std::string CopyRun::Expand(const std::string& line) const {
  std::string out = line;
  // Each search begins at the front again, so a value must not contain its own placeholder or the
  // loop would not end.
  for (auto [name, value] : {std::pair{"{SRC}", Source()}, {"{APP}", GlobalData->FAppDir}})
    for (size_t pos; (pos = out.find(name)) != std::string::npos;)
      out.replace(pos, std::string(name).size(), value);
  if (out.rfind("PROC:", 0) == 0 || out.rfind("****:", 0) == 0) return out;
  return "----:ProcessOperationCopy: " + out;
}

std::vector<std::string> CopyRun::ExpandAll(const std::vector<std::string>& lines) const {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(Expand(line));
  return out;
}

std::vector<std::string> CopyRun::Tail(size_t n) const {
  // Asking for more lines than there are gives the whole log.
  return {log.end() - static_cast<long>(std::min(n, log.size())), log.end()};
}

std::map<std::string, std::string> CopyRun::Tree() const {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(run.dir.path())) {
    const std::string path = entry.path();
    // The root path ends in a slash, so the rest has none in front.
    const std::string relative = path.substr(run.dir.path().size());
    if (relative == "Shop/Update/UPDATE.INI") continue;
    tree[relative] = entry.is_directory() ? "<dir>" : ReadFile(path);
  }
  return tree;
}
