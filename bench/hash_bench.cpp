// A silent upd run of one COPY section with a SHA256 checksum, whose new
// file is SIZE MiB, against sha256sum reading the same file: the run checks
// the file and moves it into place, then the file is moved back for the next
// round. Both read the file from the page cache (sha256sum reads it first,
// to learn the checksum, which also warms the cache); the rounds take turns.
//
// usage: hash_bench UPD SHA256SUM SIZE_MIB ROUNDS
// prints: hash SIZE_MIB sha256sum_seconds upd_seconds upd_max_rss_kib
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
void WriteRandom(const fs::path& path, long mib) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(20);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  for (long i = 0; i < mib; ++i) {
    for (uint64_t& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size() * sizeof block[0]));
  }
}

// The first word sha256sum prints for the file.
std::string Sha256sum(const std::string& sha256sum, const fs::path& file) {
  const std::string command = sha256sum + " '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  char digest[65] = {};
  const bool read = pipe && std::fscanf(pipe, "%64s", digest) == 1;
  if (pipe) ::pclose(pipe);
  return read ? digest : "";
}

bool LogHas(const fs::path& log, const std::string& line) {
  std::ifstream in(log, std::ios::binary);
  for (std::string text; std::getline(in, text);)
    if (text == line + "\r") return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: hash_bench UPD SHA256SUM SIZE_MIB ROUNDS\n");
    return 2;
  }
  const std::string upd = fs::absolute(argv[1]), sha256sum = argv[2];
  const long mib = std::stol(argv[3]);
  const int rounds = std::stoi(argv[4]);
  std::string base = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string temp = base + "/upd-bench-hash.XXXXXX";
  if (!::mkdtemp(temp.data())) return 2;
  const fs::path root = temp, app = root / "app", tool = app / "update";
  ::setenv("UPD_RESTART_COMMAND", "true", 1);
  ::setenv("UPD_REGISTRY_DIR", (root / "registry").c_str(), 1);

  fs::create_directories(tool);
  fs::copy_file(upd, tool / "upd");
  WriteRandom(tool / "big", mib);
  const std::string digest = Sha256sum(sha256sum, tool / "big");
  std::ofstream(tool / "UPDATE.INI") << "[OPER1]\nTYP=COPY\nFILE=big\nSHA256=" << digest << "\n";

  std::vector<double> sumTimes, updTimes;
  long rss = 0;
  for (int r = 0; r < rounds; ++r) {
    ChildRun sum = RunChild({sha256sum, (tool / "big").string()});
    ChildRun run = RunChild({(tool / "upd").string(), "-s", "-x"});
    if (sum.status != 0 || run.status != 0 ||
        !LogHas(tool / "log.dat", "----:ProcessOperationCopy: SHA256 OK") ||
        !fs::exists(app / "big")) {
      std::fprintf(stderr, "hash_bench: a run failed (sha256sum %d, upd %d)\n", sum.status,
                   run.status);
      fs::remove_all(root);
      return 1;
    }
    fs::rename(app / "big", tool / "big");
    sumTimes.push_back(sum.seconds);
    updTimes.push_back(run.seconds);
    rss = std::max(rss, run.maxRssKiB);
  }
  fs::remove_all(root);
  std::printf("hash %ld %.6f %.6f %ld\n", mib, Median(sumTimes), Median(updTimes), rss);
  return 0;
}
