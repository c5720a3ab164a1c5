// The floor of a COPY run: the same moves that upd makes for N files (old to
// backup, new into place, backup deleted), with nothing else around them.
#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: copy_floor APPDIR TOOLDIR N\n");
    return 2;
  }
  const std::filesystem::path app = argv[1], tool = argv[2];
  const long n = std::stol(argv[3]);
  for (long i = 1; i <= n; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    std::string backup = "_";
    backup += name;
    std::filesystem::rename(app / name, app / backup);
    std::filesystem::rename(tool / name, app / name);
    std::filesystem::remove(app / backup);
  }
  return 0;
}
