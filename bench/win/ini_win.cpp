// The Windows side of the INI figures: the same writes and readings made by
// the profile functions, for running under Wine.
//
// usage: ini_win.exe write|read DIR ENTRIES COUNT   (DIR a Windows path)
// prints: seconds per call
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "../ini_cases.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

double Since(std::chrono::steady_clock::time_point start, int count) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string mode = argv[1], dir = argv[2];
  const int entries = std::stoi(argv[3]), count = std::stoi(argv[4]);
  std::string section, key, value;
  char buffer[2048];
  if (mode == "write") {
    const std::string path = dir + "\\app.ini";
    WriteText(path, bench::IniWithEntries(entries));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      bench::WriteCase(i, entries, &section, &key, &value);
      if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()))
        return 1;
    }
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
    std::printf("%.9f\n", Since(start, count));
    return 0;
  }
  const std::string path = dir + "\\update.ini";
  WriteText(path, bench::ScriptWithEntries(entries));
  size_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    bench::ReadCase(i, entries, &section, &key);
    total += GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer, sizeof buffer,
                                      path.c_str());
  }
  if (total == 0) return 1;
  std::printf("%.9f\n", Since(start, count));
  return 0;
}
