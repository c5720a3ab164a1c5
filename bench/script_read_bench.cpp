// How long the operation loop spends reading a large update script: the
// walk over its sections, which tests each and reads its TYP.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "IniFile.h"
#include "Script.h"
#include "platform/caches.h"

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
  const platform::RunCaches caches;  // as a run keeps them
  for (auto _ : state) {
    TIniFile script(path);
    const unsigned long long end = WalkOperations(script, [](const TOperation& operation) {
      benchmark::DoNotOptimize(operation.type);
      return true;
    });
    benchmark::DoNotOptimize(end);
  }
  state.SetItemsProcessed(state.iterations() * sections);
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadScriptLikeTheLoop)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
