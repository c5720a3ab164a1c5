// A silent upd run of N COPY operations against the floor program making the
// same moves, on the same freshly laid out tree. upd is started as on a real
// run: from the tool directory inside the application's, with -w naming the
// application, so that every path it uses comes out upper-cased.
//
// usage: copy_bench UPD FLOOR N REPEATS [unit|unsynced]
// prints: copy N upd_seconds floor_seconds upd_max_rss_kib log_bytes
// With "unit", the script is one unit ([UPDATE] ATOMIC=1), and the run of
// the same script without the section takes the floor's place. With
// "unsynced", the tree is not synced before the runs (the new files laid
// out a moment before, as a deployment tool leaves them), and the floor
// makes each new file durable before its moves.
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

// "f" followed by the number (built up, as GCC 12 warns wrongly on "f" + text).
std::string FileName(long i) {
  std::string name = "f";
  name += std::to_string(i);
  return name;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// app/f1..fN old, app/update/f1..fN new, the script and upd beside them.
void LayOut(const fs::path& root, const std::string& upd, long n, bool unit, bool synced = true) {
  fs::remove_all(root);
  const fs::path app = root / "app", tool = app / "update";
  fs::create_directories(tool);
  std::string script = unit ? "[UPDATE]\r\nATOMIC=1\r\n" : "";
  for (long i = 1; i <= n; ++i) {
    const std::string name = FileName(i);
    WriteText(app / name, "old\n");
    WriteText(tool / name, "new\n");
    script += "[OPER";
    script += std::to_string(i);
    script += "]\r\nTYP=COPY\r\nFILE=";
    script += name;
    script += "\r\n";
  }
  WriteText(tool / "UPDATE.INI", script);
  fs::copy_file(upd, tool / "upd");
  if (synced) ::sync();
}

bool Replaced(const fs::path& root, long n) {
  const fs::path app = root / "app";
  return ReadText(app / "f1") == "new\n" && ReadText(app / FileName(n)) == "new\n" &&
         !fs::exists(app / "update" / "f1") && !fs::exists(app / "_f1");
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 6 ? argv[5] : "";
  if (argc != 5 && !(argc == 6 && (mode == "unit" || mode == "unsynced"))) {
    std::fprintf(stderr, "usage: copy_bench UPD FLOOR N REPEATS [unit|unsynced]\n");
    return 2;
  }
  const bool unit = mode == "unit", synced = mode != "unsynced";
  const std::string upd = fs::absolute(argv[1]), floor = fs::absolute(argv[2]);
  const long n = std::stol(argv[3]);
  const int repeats = std::stoi(argv[4]);
  std::string base = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string temp = base + "/upd-bench-copy.XXXXXX";
  if (!::mkdtemp(temp.data())) return 2;
  const fs::path root = temp;
  ::setenv("UPD_RESTART_COMMAND", "true", 1);
  ::setenv("UPD_REGISTRY_DIR", (root / "registry").c_str(), 1);

  std::vector<double> updTimes, floorTimes;
  long rss = 0;
  uintmax_t logBytes = 0;
  for (int r = 0; r < repeats; ++r) {
    const fs::path tree = root / "tree", app = tree / "app", tool = app / "update";
    LayOut(tree, upd, n, false, synced);
    std::vector<std::string> floorRun = {floor, app.string(), tool.string(), std::to_string(n)};
    if (!synced) floorRun.push_back("sync");
    const ChildRun plain =
        unit ? RunChild({(tool / "upd").string(), "-w", (app / "shop").string(), "-s"})
             : RunChild(floorRun);
    if (plain.status != 0 || !Replaced(tree, n)) {
      std::fprintf(stderr, "copy_bench: the floor program failed\n");
      return 1;
    }
    floorTimes.push_back(plain.seconds);

    LayOut(tree, upd, n, unit, synced);
    ChildRun run = RunChild({(tool / "upd").string(), "-w", (app / "shop").string(), "-s"});
    if (run.status != 0 || !Replaced(tree, n)) {
      std::fprintf(stderr, "copy_bench: upd failed (exit %d)\n", run.status);
      return 1;
    }
    updTimes.push_back(run.seconds);
    rss = std::max(rss, run.maxRssKiB);
    logBytes = fs::file_size(tool / "log.dat");
  }
  fs::remove_all(root);
  std::printf("copy %ld %.6f %.6f %ld %ju\n", n, Median(updTimes), Median(floorTimes), rss,
              logBytes);
  return 0;
}
