// The floor of a COPY run: the same moves that upd makes for N files (old to
// backup, new into place, backup deleted), with nothing else around them;
// with "sync", each new file's data made durable (fdatasync) before its
// moves, as a run must for new files that may be in memory alone.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "sync")) {
    std::fprintf(stderr, "usage: copy_floor APPDIR TOOLDIR N [sync]\n");
    return 2;
  }
  const std::filesystem::path app = argv[1], tool = argv[2];
  const long n = std::stol(argv[3]);
  const bool sync = argc == 5;
  for (long i = 1; i <= n; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    if (sync) {
      const int fd = ::open((tool / name).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::fdatasync(fd) != 0 || ::close(fd) != 0) return 1;
    }
    std::string backup = "_";
    backup += name;
    std::filesystem::rename(app / name, app / backup);
    std::filesystem::rename(tool / name, app / name);
    std::filesystem::remove(app / backup);
  }
  return 0;
}
