// The floor of the empty run: a program that does nothing but what the empty
// run must do, save its run log so that it survives a power cut. It writes
// SIZE bytes to a new file beside PATH, syncs it, renames it over PATH and
// syncs the folder, as upd saves log.dat; built and linked as upd is (see
// CMakeLists.txt).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: save_floor PATH SIZE\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string temporary = path + ".tmp";
  const std::string text(std::strtoul(argv[2], nullptr, 10), 'x');
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) {
    std::perror(folder.c_str());
    return 1;
  }
  ::close(dir);
  return 0;
}
