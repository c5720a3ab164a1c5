#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "fd.h"
#include "platform/process.h"
#include "resolve.h"

namespace platform {

namespace {

bool ReadLink(const std::string& link, std::string* target) {
  char buffer[4096];
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n < 0) return false;
  target->assign(buffer, static_cast<size_t>(n));
  return true;
}

std::string ExeLink(uint32_t id) {
  return "/proc/" + std::to_string(id) + "/exe";
}

// The image paths read by the latest snapshot, by process id. Matching by
// full path asks for the path of every entry right after the snapshot;
// reading each /proc link a second time would double the cost of closing the
// application. A path serves one request only, so a later one reads afresh.
struct SnapshotPath {
  uint32_t id;
  std::string path;
  int error;  // errno of the reading; 0 when the path was read
  bool served;
};
std::vector<SnapshotPath> snapshotPaths;

SnapshotPath* UnservedSnapshotPath(uint32_t id) {
  auto it = std::lower_bound(snapshotPaths.begin(), snapshotPaths.end(), id,
                             [](const SnapshotPath& entry, uint32_t v) { return entry.id < v; });
  if (it == snapshotPaths.end() || it->id != id || it->served) return nullptr;
  it->served = true;
  return &*it;
}

bool ParsePid(const char* name, uint32_t* id) {
  if (*name == '\0') return false;
  uint64_t value = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > UINT32_MAX) return false;
  }
  *id = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> TakeProcessSnapshot() {
  UniqueDir proc(::opendir("/proc"));
  if (!proc) return std::nullopt;
  std::vector<ProcessEntry> entries;
  std::vector<SnapshotPath> paths;
  while (dirent* entry = ::readdir(proc.get())) {
    uint32_t id;
    if (!ParsePid(entry->d_name, &id)) continue;
    std::string image;
    const int error = ReadLink(ExeLink(id), &image) ? 0 : errno;
    entries.push_back({id, image.substr(image.rfind('/') + 1)});
    paths.push_back({id, std::move(image), error, false});
  }
  std::sort(entries.begin(), entries.end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.id < b.id; });
  std::sort(paths.begin(), paths.end(),
            [](const SnapshotPath& a, const SnapshotPath& b) { return a.id < b.id; });
  snapshotPaths = std::move(paths);
  return entries;
}

bool ReadProcessImagePath(uint32_t id, std::string* path, std::string* error) {
  int reason = 0;
  if (SnapshotPath* known = UnservedSnapshotPath(id)) {
    reason = known->error;
    if (reason == 0) *path = std::move(known->path);
  } else if (!ReadLink(ExeLink(id), path)) {
    reason = errno;
  }
  if (reason == 0) return true;
  *error = std::strerror(reason);
  return false;
}

ProgramFile IdentifyProgramFile(const std::string& path) {
  ProgramFile file;
  struct stat st;
  file.path = ResolveCase(path, &st);
  if (FollowedState(file.path, &st)) {
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.identified = true;
  }
  return file;
}

// The image as the kernel holds it, so that neither a link nor another
// spelling of its folder tells it apart from the file named.
bool RunsProgramFile(uint32_t id, const std::string& imagePath, const ProgramFile& file) {
  if (imagePath.empty()) return false;
  struct stat image;
  if (file.identified && ::stat(ExeLink(id).c_str(), &image) == 0)
    return image.st_dev == file.device && image.st_ino == file.inode;
  return imagePath == file.path;
}

bool TerminateProcessById(uint32_t id) {
  if (id == 0 || id > static_cast<uint32_t>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(::getpid());
}

}  // namespace platform
