// upd-check --make on two releases of FILES files and TOTAL_MIB MiB in a
// hundred folders, every tenth file changed (half of them in their size,
// half in their bytes only), against its floor: sha256sum over every file of
// both trees, then cp of the changed files. Both read the trees from the
// page cache (a floor run first warms it); the rounds take turns.
//
// usage: make_bench UPD_CHECK SHA256SUM FILES TOTAL_MIB ROUNDS
// prints: make FILES TOTAL_MIB floor_seconds make_seconds make_max_rss_kib
// (the seconds are the medians of the rounds, the memory their peak)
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Bytes no compressor or deduplicating disk makes light of.
void WriteRandom(const fs::path& path, uint64_t size, std::mt19937_64& random) {
  std::ofstream out(path, std::ios::binary);
  std::vector<uint64_t> block(1 << 14);  // 128 KiB
  while (size > 0) {
    for (uint64_t& word : block) word = random();
    const uint64_t n = std::min<uint64_t>(size, block.size() * sizeof block[0]);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    size -= n;
  }
}

std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: make_bench UPD_CHECK SHA256SUM FILES TOTAL_MIB ROUNDS\n");
    return 2;
  }
  const std::string check = fs::absolute(argv[1]), sha256sum = argv[2];
  const long files = std::stol(argv[3]), mib = std::stol(argv[4]);
  const int rounds = std::stoi(argv[5]);
  std::string temp = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                     "/upd-bench-make.XXXXXX";
  if (!::mkdtemp(temp.data())) return 2;
  const fs::path root = temp, old = root / "old", updated = root / "new";

  // The releases: sizes around the mean, a hundred folders of them.
  std::mt19937_64 random(39);
  const uint64_t mean = static_cast<uint64_t>(mib) * 1024 * 1024 / static_cast<uint64_t>(files);
  std::ofstream changed(root / "changed.list", std::ios::binary);
  for (long i = 0; i < files; ++i) {
    const fs::path name = fs::path("dir" + std::to_string(i % 100)) / ("file" + std::to_string(i));
    const uint64_t size = mean / 2 + random() % (mean + 1);
    fs::create_directories((old / name).parent_path());
    fs::create_directories((updated / name).parent_path());
    WriteRandom(old / name, size, random);
    if (i % 10 == 0) {
      WriteRandom(updated / name, i % 20 == 0 ? size : size + 1 + random() % 4096, random);
      changed << name.string() << '\0';
    } else {
      fs::copy_file(old / name, updated / name);
    }
  }
  changed.close();

  const std::string floor =
      "find " + Quoted(old) + " " + Quoted(updated) + " -type f -print0 | xargs -0 " + sha256sum +
      " >/dev/null && mkdir " + Quoted(root / "floor") + " && cd " + Quoted(updated) +
      " && xargs -0 -a " + Quoted(root / "changed.list") + " cp --parents -t " +
      Quoted(root / "floor");
  const std::vector<std::string> floorRun = {"/bin/sh", "-c", floor};
  const std::vector<std::string> makeRun = {check, "--make", old.string(), updated.string(),
                                            (root / "out").string()};
  RunChild(floorRun);  // the trees into the page cache
  fs::remove_all(root / "floor");

  std::vector<double> floorTimes, makeTimes;
  long rss = 0;
  for (int r = 0; r < rounds; ++r) {
    const ChildRun f = RunChild(floorRun);
    const ChildRun m = RunChild(makeRun);
    if (f.status != 0 || m.status != 0) {
      std::fprintf(stderr, "make_bench: a run failed (floor %d, upd-check --make %d)\n", f.status,
                   m.status);
      fs::remove_all(root);
      return 1;
    }
    fs::remove_all(root / "floor");
    fs::remove_all(root / "out");
    floorTimes.push_back(f.seconds);
    makeTimes.push_back(m.seconds);
    rss = std::max(rss, m.maxRssKiB);
  }
  fs::remove_all(root);
  std::printf("make %ld %ld %.6f %.6f %ld\n", files, mib, Median(floorTimes), Median(makeTimes),
              rss);
  return 0;
}
