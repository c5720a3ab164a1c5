// INI writes and script readings through this program's engine, timed per
// call. Built twice: ini_bench as the tool runs, timing its syncs
// (synctime.cpp), and ini_bench_nosync with the syncs made no-ops
// (nosync.cpp).
//
// usage: ini_bench write|read DIR ENTRIES COUNT
// prints: seconds per call, then of them the seconds spent syncing
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "IniFile.h"
#include "ini_cases.h"
#include "platform/caches.h"
#include "platform/system.h"
#include "synctime.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

double Since(std::chrono::steady_clock::time_point start, int count) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
}

int Write(const std::string& dir, int entries, int count) {
  const std::string path = dir + "/app.ini";
  WriteText(path, bench::IniWithEntries(entries));
  const TIniFile ini(path);
  std::string section, key, value;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    bench::WriteCase(i, entries, &section, &key, &value);
    ini.WriteString(section, key, value);
  }
  const double perWrite = Since(start, count);
  const double syncing = SecondsSyncing() / count;
  bench::WriteCase(count - 1, entries, &section, &key, &value);
  if (ini.ReadString(section, key, "") != value) {
    std::fprintf(stderr, "ini_bench: the last write is not in the file\n");
    return 1;
  }
  std::printf("%.9f %.9f\n", perWrite, syncing);
  return 0;
}

int Read(const std::string& dir, int entries, int count) {
  const std::string path = dir + "/update.ini";
  WriteText(path, bench::ScriptWithEntries(entries));
  const TIniFile script(path);
  std::string section, key;
  size_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    bench::ReadCase(i, entries, &section, &key);
    total += script.ReadString(section, key, "").size();
  }
  const double perReading = Since(start, count);

  // A change to the file is seen at the very next reading, even one that
  // keeps the file's size.
  std::string text = bench::ScriptWithEntries(entries);
  text.replace(text.find("TYP=COPY"), 8, "TYP=NONE");
  WriteText(path, text);
  if (total == 0 || script.ReadString("OPER1", "TYP", "") != "NONE") {
    std::fprintf(stderr, "ini_bench: a reading did not see the changed file\n");
    return 1;
  }
  std::printf("%.9f %.9f\n", perReading, SecondsSyncing() / count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: ini_bench write|read DIR ENTRIES COUNT\n");
    return 2;
  }
  const platform::RunCaches caches;  // as upd keeps what it reads
  const std::string mode = argv[1], dir = argv[2];
  const int entries = std::stoi(argv[3]), count = std::stoi(argv[4]);
  return mode == "write" ? Write(dir, entries, count) : Read(dir, entries, count);
}
