/*
 * Compares device numbers first, then copies the tool folder's entries into a temporary folder,
 * deletes the original and leaves a symbolic link to the copy under its name.
 */
#include "support/OtherVolume.h"

#include <sys/stat.h>

#include <filesystem>

#include "support/EnvGuard.h"

namespace fs = std::filesystem;

ToolFolderOnAnotherVolume::ToolFolderOnAnotherVolume(const Scenario& s) {
  struct stat here, there;
  if (::stat(s.Path("").c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev)
    return;
  {
    EnvGuard tmp("TMPDIR", "/dev/shm");
    folder_ = std::make_unique<TempDir>();
  }
  path_ = folder_->path();
  const fs::path tool = fs::path(s.Path("app/update")).lexically_normal();
  for (const fs::directory_entry& e : fs::directory_iterator(tool))
    fs::copy(e.path(), fs::path(path_) / e.path().filename(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The link can only take the name once the real folder is gone.
  fs::remove_all(tool);
  fs::create_directory_symlink(path_, tool);
}
