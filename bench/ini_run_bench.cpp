// A silent upd run of N INI operations into one file of the application,
// started as copy_bench starts it. The operations cycle over the KEYS keys of
// one section that the file holds from the start, so that it keeps its size
// whatever N is: a write then depends on N only through the script, and ten
// times the operations should take about ten times the time.
//
// usage: ini_run_bench UPD N REPEATS [KEYS]
// prints: ini N KEYS median_seconds
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Operation i writes key k(i mod keys) the value i, so the last round of
// writes decides what the file holds.
std::string Key(long i, long keys) {
  std::string key = "k";
  key += std::to_string(i % keys);
  return key;
}

void LayOut(const fs::path& root, const std::string& upd, long n, long keys) {
  fs::remove_all(root);
  const fs::path app = root / "app", tool = app / "update";
  fs::create_directories(tool);
  std::string script;
  for (long i = 1; i <= n; ++i) {
    script += "[OPER";
    script += std::to_string(i);
    script += "]\r\nTYP=INI\r\nFILE=shop.ini\r\nSECTION=Main\r\nPARAM=";
    script += Key(i, keys);
    script += "\r\nVALUE=";
    script += std::to_string(i);
    script += "\r\n";
  }
  WriteText(tool / "UPDATE.INI", script);
  // Every key there from the start: each write finds a file of the same size.
  std::string ini = "[Main]\r\n";
  for (long k = 0; k < keys; ++k) {
    ini += Key(k, keys);
    ini += "=0\r\n";
  }
  WriteText(app / "shop.ini", ini);
  fs::copy_file(upd, tool / "upd");
  ::sync();
}

bool Written(const fs::path& root, long n, long keys) {
  const std::string text = ReadText(root / "app" / "shop.ini");
  std::string last = "\r\n";
  last += Key(n, keys);
  last += "=";
  last += std::to_string(n);
  last += "\r\n";
  return text.find(last) != std::string::npos;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: ini_run_bench UPD N REPEATS [KEYS]\n");
    return 2;
  }
  const std::string upd = fs::absolute(argv[1]);
  const long n = std::stol(argv[2]);
  const int repeats = std::stoi(argv[3]);
  const long keys = argc == 5 ? std::stol(argv[4]) : 1000;
  std::string base = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string temp = base + "/upd-bench-ini.XXXXXX";
  if (!::mkdtemp(temp.data())) return 2;
  const fs::path root = temp;
  ::setenv("UPD_RESTART_COMMAND", "true", 1);
  ::setenv("UPD_REGISTRY_DIR", (root / "registry").c_str(), 1);

  std::vector<double> times;
  for (int r = 0; r < repeats; ++r) {
    const fs::path tree = root / "tree", app = tree / "app", tool = app / "update";
    LayOut(tree, upd, n, keys);
    ChildRun run = RunChild({(tool / "upd").string(), "-w", (app / "shop").string(), "-s"});
    if (run.status != 0 || !Written(tree, n, keys)) {
      std::fprintf(stderr, "ini_run_bench: upd failed (exit %d)\n", run.status);
      return 1;
    }
    times.push_back(run.seconds);
  }
  fs::remove_all(root);
  std::printf("ini %ld %ld %.6f\n", n, keys, Median(times));
  return 0;
}
