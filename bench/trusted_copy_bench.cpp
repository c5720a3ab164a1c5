// A trusted run's COPY of N new files of SIZE MiB each (copied, hashed as
// they are copied, synced and put in place, the update folder named with
// -u) against copy_sync_floor copying the same bytes, on the same freshly
// laid out and synced tree.
//
// usage: trusted_copy_bench UPD UPD_CHECK FLOOR N SIZE_MIB REPEATS
// prints: trusted N SIZE upd_seconds floor_seconds
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "child.h"

namespace fs = std::filesystem;

namespace {

std::string FileName(long i) {
  std::string name = "f";
  name += std::to_string(i);
  return name;
}

// Bytes that do not compress, as a release's files mostly do not.
void WriteRandom(const fs::path& path, size_t size, std::mt19937_64& random) {
  std::ofstream out(path, std::ios::binary);
  std::vector<uint64_t> block(1 << 16);
  for (size_t done = 0; done < size; done += block.size() * 8) {
    for (uint64_t& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(std::min(size - done, block.size() * 8)));
  }
}

bool Run(const std::vector<std::string>& argv) {
  return RunChild(argv).status == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: trusted_copy_bench UPD UPD_CHECK FLOOR N SIZE_MIB REPEATS\n");
    return 2;
  }
  const std::string upd = fs::absolute(argv[1]), check = fs::absolute(argv[2]),
                    floor = fs::absolute(argv[3]);
  const long n = std::stol(argv[4]);
  const size_t size = std::stoul(argv[5]) << 20;
  const int repeats = std::stoi(argv[6]);
  std::string temp = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                     "/upd-bench-trusted.XXXXXX";
  if (!::mkdtemp(temp.data())) return 2;
  const fs::path root = temp, app = root / "app", tool = app / "update";
  fs::create_directories(root / "trust");
  fs::create_directories(root / "bin");
  fs::copy_file(upd, root / "bin/upd");
  if (!Run({check, "--new-key", (root / "key.pem").string(), (root / "trust/key.pem").string()}))
    return 1;
  ::setenv("UPD_RESTART_COMMAND", "true", 1);
  ::setenv("UPD_REGISTRY_DIR", (root / "registry").c_str(), 1);
  ::setenv("UPD_TRUSTED_KEYS", (root / "trust").c_str(), 1);
  ::setenv("UPD_STATE_DIR", (root / "state").c_str(), 1);

  std::mt19937_64 random(1);
  fs::create_directories(root / "new");
  std::string script;
  for (long i = 1; i <= n; ++i) {
    WriteRandom(root / "new" / FileName(i), size, random);
    script += "[OPER" + std::to_string(i) + "]\r\nTYP=COPY\r\nFILE=" + FileName(i) + "\r\n";
  }
  std::vector<double> updTimes, floorTimes;
  for (int r = 0; r < repeats; ++r) {
    for (const bool trusted : {false, true}) {
      fs::remove_all(app);
      fs::create_directories(tool);
      for (long i = 1; i <= n; ++i) {
        std::ofstream(app / FileName(i)) << "old\n";
        fs::copy_file(root / "new" / FileName(i), tool / FileName(i));
      }
      // Each repeat is the product's next update, as a machine that trusts
      // keys runs only one that is newer than the last.
      std::ofstream(tool / "UPDATE.INI", std::ios::binary)
          << "[UPDATE]\r\nPRODUCT=bench\r\nSEQUENCE=" << r + 1 << "\r\n"
          << script;
      if (!Run({check, "--hash", (tool / "UPDATE.INI").string()}) ||
          !Run({check, "--sign", (tool / "UPDATE.INI").string(), "--key",
                (root / "key.pem").string()}))
        return 1;
      ::sync();
      const ChildRun run = trusted
                               ? RunChild({(root / "bin/upd").string(), "-u", tool.string(), "-w",
                                           (app / "shop").string(), "-s"})
                               : RunChild({floor, tool.string(), app.string(), std::to_string(n)});
      if (run.status != 0 || fs::file_size(app / FileName(n)) != size) {
        std::fprintf(stderr, "trusted_copy_bench: %s failed\n", trusted ? "upd" : "the floor");
        return 1;
      }
      (trusted ? updTimes : floorTimes).push_back(run.seconds);
    }
  }
  fs::remove_all(root);
  std::printf("trusted %ld %zu %.6f %.6f\n", n, size >> 20, Median(updTimes), Median(floorTimes));
  return 0;
}
