// The floor of a crash-safe INI write without its syncs: the whole text of
// a 1,000-entry file written to a new file that is then renamed over the
// old one, with no reading, finding or checking around it.
//
// usage: ini_floor DIR ENTRIES COUNT
// prints: seconds per write
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ini_cases.h"

namespace {

bool Replace(const std::string& temp, const std::string& path, const std::string& text) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  return fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
         ::close(fd) == 0 && ::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ini_floor DIR ENTRIES COUNT\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string path = dir + "/app.ini", other = dir + "/app.ini.tmp";
  const int count = std::stoi(argv[3]);
  std::string text = bench::IniWithEntries(std::stoi(argv[2]));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    text[text.size() / 2] = static_cast<char>('a' + i % 26);
    if (!Replace(other, path, text)) {
      std::perror("ini_floor");
      return 1;
    }
  }
  std::printf(
      "%.9f\n",
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count);
  return 0;
}
