// The floor of a trusted run's COPY: the same bytes copied into a temporary
// file beside each destination, synced, and renamed into place; nothing else.
//
// usage: copy_sync_floor FROM_DIR TO_DIR N   (files f1..fN)
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string from = argv[1], to = argv[2];
  const long n = std::stol(argv[3]);
  std::vector<char> block(128 * 1024);
  for (long i = 1; i <= n; ++i) {
    const std::string name = "/f" + std::to_string(i);
    const int in = ::open((from + name).c_str(), O_RDONLY | O_CLOEXEC);
    std::string temp = to + name + ".XXXXXX";
    const int out = ::mkstemp(temp.data());
    if (in < 0 || out < 0) return 1;
    for (ssize_t got; (got = ::read(in, block.data(), block.size())) > 0;)
      if (::write(out, block.data(), static_cast<size_t>(got)) != got) return 1;
    if (::fsync(out) != 0 || ::close(out) != 0 || ::close(in) != 0) return 1;
    if (::rename(temp.c_str(), (to + name).c_str()) != 0) return 1;
  }
  return 0;
}
