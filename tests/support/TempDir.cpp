/*
 * Makes a uniquely named folder that lives as long as its object, and gives free functions that
 * write, read, find and date files by path; these keep no state and work on any path.
 */
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string root = base && *base ? base : "/tmp";
  if (root.back() != '/') root += '/';
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << root << "upd-test-" << getpid() << "-" << std::hex << random();
    // mkdir refuses a name already taken, so success means the folder is new; any failure draws
    // another number, up to 100 times.
    if (::mkdir(name.str().c_str(), 0755) == 0) {
      path_ = name.str() + "/";
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory under " + root);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

bool SetModified(const std::string& path, int64_t seconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  struct stat st;
  // A file system may clamp the time and still report success, so the stored second is read back
  // and compared.
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 && ::stat(path.c_str(), &st) == 0 &&
         st.st_mtim.tv_sec == seconds;
}
