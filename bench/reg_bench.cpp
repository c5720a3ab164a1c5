// REG writes into a root key that already holds many values, made as the REG
// operation makes them: open the key with creation, write, close.
//
// usage: reg_bench DIR VALUES COUNT
// prints: seconds per write
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Registry.h"
#include "ini_cases.h"
#include "platform/caches.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: reg_bench DIR VALUES COUNT\n");
    return 2;
  }
  const platform::RunCaches caches;  // as upd keeps the store it wrote last
  const std::string dir = argv[1];
  const int values = std::stoi(argv[2]), count = std::stoi(argv[3]);
  ::setenv("UPD_REGISTRY_DIR", dir.c_str(), 1);
  {
    std::ofstream store(dir + "/HKEY_CURRENT_USER.reg", std::ios::binary | std::ios::trunc);
    store << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Bench]\r\n";
    for (int i = 0; i < values; ++i) store << "\"V" << i << "\"=\"" << i << "\"\r\n";
  }
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    TRegistry registry;
    registry.SetRootKey(kHKeyCurrentUser);
    registry.OpenKey("Software\\Bench", true);
    registry.WriteString(bench::Numbered("V", i % values), bench::Numbered("W", i));
    registry.CloseKey();
  }
  const double perWrite =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
  std::printf("%.9f\n", perWrite);
  return 0;
}
