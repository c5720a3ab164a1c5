// upd-check on a script of N sections, COPY, INI and REG in turn, whose
// COPY sections find their new files: the lint (upd-check SCRIPT) and the
// plan (upd-check --plan), each the median of REPEATS runs on the same tree.
//
// usage: check_bench UPD_CHECK N REPEATS
// prints: check N lint_seconds plan_seconds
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

// One section of each kind in turn; a COPY section's new file beside the script.
std::string Section(long i, const fs::path& tool) {
  std::string text = "[OPER";
  text += std::to_string(i);
  text += "]\r\n";
  const std::string n = std::to_string(i);
  switch (i % 3) {
    case 1:
      std::ofstream(tool / ("f" + n), std::ios::binary) << "new\n";
      return text + "TYP=COPY\r\nFILE=f" + n + "\r\n";
    case 2:
      return text + "TYP=INI\r\nFILE=shop.ini\r\nSECTION=Main\r\nPARAM=K" + n + "\r\nVALUE=" + n +
             "\r\n";
    default:
      return text + "TYP=REG\r\nKEY=Software\\Shop\r\nOPER=1\r\nFIELDNAME=V" + n +
             "\r\nVALUE=x\r\n";
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: check_bench UPD_CHECK N REPEATS\n");
    return 2;
  }
  const std::string check = argv[1];
  const long n = std::atol(argv[2]);
  const int repeats = std::atoi(argv[3]);
  const char* tmp = std::getenv("TMPDIR");
  const fs::path root = fs::path(tmp ? tmp : "/tmp") / ("check-bench-" + std::to_string(n));
  const fs::path tool = root / "app" / "update";
  fs::remove_all(root);
  fs::create_directories(tool);
  std::string script;
  for (long i = 1; i <= n; ++i) script += Section(i, tool);
  std::ofstream(tool / "UPDATE.INI", std::ios::binary) << script;

  std::vector<double> lint, plan;
  for (int r = 0; r < repeats; ++r) {
    const ChildRun l = RunChild({check, (tool / "UPDATE.INI").string()});
    const ChildRun p = RunChild({check, "--plan", "--tool-dir", tool.string(), "-s"});
    if (l.status < 0 || l.status > 1 || p.status != 0) {
      std::fprintf(stderr, "upd-check failed: lint %d, plan %d\n", l.status, p.status);
      return 1;
    }
    lint.push_back(l.seconds);
    plan.push_back(p.seconds);
  }
  fs::remove_all(root);
  std::printf("check %ld %.6f %.6f\n", n, Median(lint), Median(plan));
  return 0;
}
