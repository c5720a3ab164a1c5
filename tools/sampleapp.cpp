// A stand-in for a shop's desktop program: it notes that it runs, with its
// version, and then waits until it is closed.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

int main() {
  if (const char* log = std::getenv("SAMPLEAPP_LOG"))
    std::ofstream(log, std::ios::app) << "sample application " SAMPLEAPP_VERSION " running\n";
  for (int i = 0; i < 3600; ++i) sleep(1);
  return 0;
}
