#include "support/PowerCut.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/Command.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Moves every entry of one folder into another, on the same file system;
// what cannot be moved stays, for the test's checks to miss.
void MoveContent(const std::string& from, const std::string& to) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(from, ec))
    fs::rename(e.path(), fs::path(to) / e.path().filename(), ec);
}

bool MountedOn(const std::string& folder) {
  struct stat here, parent;
  fs::path path = fs::path(folder).lexically_normal();
  if (path.filename().empty()) path = path.parent_path();
  return ::stat(path.c_str(), &here) == 0 && ::stat(path.parent_path().c_str(), &parent) == 0 &&
         here.st_dev != parent.st_dev;
}

}  // namespace

std::string PowerCutUnavailable() {
  if (::geteuid() != 0) return "mounting the power-cut file system needs root";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse here";
  if (!*UPD_POWERCUT_FS) return "libfuse3-dev was missing when the tests were built";
  if (::access(UPD_POWERCUT_FS, X_OK) != 0) return std::string(UPD_POWERCUT_FS) + " is not built";
  return "";
}

PowerCutMount::PowerCutMount(const std::string& folder, const std::string& journal)
    : folder_(folder) {
  MoveContent(folder_, backing_.path());
  Mount(journal);
}

PowerCutMount::PowerCutMount(const std::string& folder) : folder_(folder) {
  MoveContent(folder_, backing_.path());
}

PowerCutMount::~PowerCutMount() {
  Unmount();
}

void PowerCutMount::Mount(const std::string& journal) {
  // A folder that is not empty is mounted over as it is: its own files
  // were moved to the backing folder, so nothing is hidden.
  if (!fs::is_empty(folder_)) MoveContent(folder_, backing_.path());
  // What the file system says of a failure, kept beside the journal.
  const std::string errors = journal + ".err";
  const int errFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = StartCommand({UPD_POWERCUT_FS, backing_.path(), folder_, journal}, CurrentEnvironment(),
                      -1, errFd);
  if (errFd >= 0) ::close(errFd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!MountedOn(folder_)) {
    int status;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = "the power-cut file system ended before it was mounted: " + ReadFile(errors);
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      failure_ = "the power-cut file system was not mounted within 20 seconds";
      Unmount();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  failure_.clear();
}

void PowerCutMount::Unmount() {
  if (pid_ < 0) return;
  // Busy only for the moment a process that just ended lets its files go.
  for (int i = 0; i < 500 && MountedOn(folder_) && ::umount2(folder_.c_str(), 0) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (MountedOn(folder_)) ::umount2(folder_.c_str(), MNT_DETACH);
  int status;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  MoveContent(backing_.path(), folder_);
}
