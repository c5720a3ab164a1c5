// The program block: settings first, then the closing of the target
// application, the run of the update script, and the finish last.
#include <iostream>
#include <memory>

#include "Errors.h"
#include "FMain.h"
#include "UpdateTools.h"
#include "platform/system.h"

namespace {

void ReportFailure(const std::exception& e) {
  std::cerr << DescribeFailure(e) << "\n";
}

// Returns the exit code of the run; a failure that escapes ends it with 1.
int RunProgram() {
  try {
    GlobalData->WaitForClose();
    TFrmMain FrmMain;
    if (!GlobalData->FModeSilent)
      std::cerr << "upd: no window can be shown here; running without a window\n";
    FrmMain.WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
    return 0;
  } catch (const std::exception& e) {
    ReportFailure(e);
    return 1;
  } catch (...) {
    std::cerr << "Exception: unknown failure\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitLocale();
  auto globalData =
      std::make_unique<TGlobalData>(platform::ProgramArguments(argc, argv), platform::ToolPath());
  GlobalData = globalData.get();
  const int exitCode = RunProgram();
  globalData.reset();  // the finish: log.dat, then restart or program start
  GlobalData = nullptr;
  return LogSavedAtFinish() ? exitCode : 1;  // a lost log is no success
}
