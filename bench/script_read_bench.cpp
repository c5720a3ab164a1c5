// How long the operation loop spends reading a large update script: the
// section test and the TYP reading of every section, as the loop does them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "IniFile.h"

namespace {

std::string WriteScript(int sections) {
  std::string path = "/tmp/upd-bench-" + std::to_string(getpid()) + ".ini";
  std::ofstream out(path, std::ios::trunc);
  for (int i = 1; i <= sections; ++i)
    out << "[OPER" << i << "]\nTYP=NONE\nFILE=file" << i << ".dll\nSHUTDOWN=\n";
  return path;
}

void BM_ReadScriptLikeTheLoop(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  const std::string path = WriteScript(sections);
  for (auto _ : state) {
    TIniFile script(path);
    int n = 1;
    while (script.SectionExists("OPER" + std::to_string(n))) {
      benchmark::DoNotOptimize(script.ReadString("OPER" + std::to_string(n), "TYP", ""));
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * sections);
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadScriptLikeTheLoop)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
