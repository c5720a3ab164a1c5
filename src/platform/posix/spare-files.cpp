#include "spare-files.h"

#include <fcntl.h>
#include <unistd.h>

#include <unordered_map>

#include "platform/profile.h"
#include "resolve.h"

namespace platform {

namespace {

struct Spare {
  std::string name;
  dev_t dev;
  ino_t ino;
};

// By the path of the file each one was kept for.
std::unordered_map<std::string, Spare>& Spares() {
  static std::unordered_map<std::string, Spare> spares;
  return spares;
}

int batches = 0;

// A spare is written over in place, so it must still be the file that was
// kept, under no other name: anything else under its name is not ours.
bool StillKept(const struct stat& st, const Spare& spare) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_dev == spare.dev &&
         st.st_ino == spare.ino;
}

void Remove(const Spare& spare) {
  struct stat st;
  if (::lstat(spare.name.c_str(), &st) == 0 && StillKept(st, spare) &&
      ::unlink(spare.name.c_str()) == 0)
    NoteEntryRemoved(spare.name);
}

}  // namespace

ProfileWriteBatch::ProfileWriteBatch() {
  ++batches;
}

ProfileWriteBatch::~ProfileWriteBatch() {
  if (--batches == 0) RemoveSpares();
}

bool SparesWanted() {
  return batches > 0;
}

UniqueFd TakeSpare(const std::string& path, std::string* name) {
  auto& spares = Spares();
  auto it = spares.find(path);
  if (it == spares.end()) return UniqueFd();
  const Spare spare = std::move(it->second);
  spares.erase(it);
  UniqueFd fd(::open(spare.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd.valid() && ::fstat(fd.get(), &st) == 0 && StillKept(st, spare)) {
    *name = spare.name;
    return fd;
  }
  Remove(spare);  // one that cannot be opened goes, if it is still ours
  return UniqueFd();
}

void KeepSpare(const std::string& path, const std::string& name, const struct stat& kept) {
  Spares()[path] = Spare{name, kept.st_dev, kept.st_ino};
}

void RemoveSpares() {
  for (const auto& [path, spare] : Spares()) Remove(spare);
  Spares().clear();
}

}  // namespace platform
