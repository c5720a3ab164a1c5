// The program block: settings first, then the closing of the target
// application, the run of the update script, and the finish last.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "Errors.h"
#include "FMain.h"
#include "PathText.h"
#include "RunSettings.h"
#include "RunState.h"
#include "ScriptTrust.h"
#include "Transaction.h"
#include "UpdateTools.h"
#include "Usage.h"
#include "platform/caches.h"
#include "platform/dialog.h"
#include "platform/run-lock.h"
#include "platform/system.h"

namespace {

using platform::Application;

// How long a run waits for another one in the same tool folder to end.
constexpr std::chrono::seconds kOtherRunWait{30};

// Window mode. The target application is closed by now, so a missing
// display must not stop the update: it then runs as in silent mode.
void RunWithWindow(TFrmMain& FrmMain) {
  std::string reason;
  if (Application::OpenDisplay(&reason)) {
    Application::Run(FrmMain);
    return;
  }
  const std::string notice =
      "upd: no display is available (" + reason + "); running the update without a window\n";
  std::fputs(notice.c_str(), stderr);
  FrmMain.WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
}

// The failure box. Where no box can be seen, the failure goes to standard
// error and is also the last line of the run log, so that log.dat tells why
// the run ended. Not through the sink: the window it fed is gone by now.
void ReportFailure(const std::string& text) {
  const std::string title = Application::Title();
  if (!Application::ShowError(title, text)) GlobalData->FDebugInfo.push_back(title + ": " + text);
}

// Returns the exit code of the run; a failure that escapes ends it with 1.
int RunProgram(const TTrustStore& trust) {
  try {
    AdmitScript(*GlobalData, trust);  // a refused script closes no application
    GlobalData->WaitForClose();
    // What a run that died left half done is finished or undone first, so
    // that this run starts from a whole application.
    TTransaction::FinishInterrupted(GlobalData->FRunState);
    TFrmMain FrmMain;
    if (GlobalData->FModeSilent)
      FrmMain.WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
    else
      RunWithWindow(FrmMain);
    return 0;
  } catch (const std::exception& e) {
    ReportFailure(DescribeFailure(e));
    return 1;
  } catch (...) {
    ReportFailure("Exception: unknown failure");
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before any library is loaded while the program runs: none from its own
  // folder, which may be the update folder that someone else filled.
  platform::RestrictLibraryLoading();
  platform::InitLocale();
  const platform::RunCaches caches;  // what the run keeps of the files it reads
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  // Asked for help or the version, the tool touches nothing: no process, no
  // script, no log.dat.
  if (const std::optional<std::string> answer = AnswerToRequest(arguments))
    return platform::ShowInformation(Application::Title(), *answer) ? 0 : 1;
  // The script and log.dat lie in the tool's own folder: without it the tool
  // touches nothing, rather than take another folder for it.
  std::string error;
  const std::string toolPath = platform::ToolPath(&error);
  if (toolPath.empty()) {
    const std::string message =
        "upd: the path of this program cannot be read (" + error + "): nothing was done\n";
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  // A machine that trusts keys keeps the run's journal and lock out of the
  // update folder, which someone else may have filled.
  const std::string updateDir = UpdateFolder(arguments, ExtractFilePath(toolPath));
  const TTrustStore trust = ReadTrustStore();
  TRunState state;
  if (!PlaceRunState(trust.trusted, true, updateDir, &state, &error)) {
    const std::string message = "upd: " + error + ": nothing was done\n";
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  // One run at a time on an update folder, held until the process ends.
  platform::RunLock runLock;
  if (!runLock.Acquire(state.lock, kOtherRunWait, &error)) {
    const std::string message = "upd: another run holds the update folder " + updateDir + " (" +
                                error + "): nothing was done\n";
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  auto globalData = std::make_unique<TGlobalData>(arguments, toolPath);
  GlobalData = globalData.get();
  GlobalData->FRunState = state;
  const int exitCode = RunProgram(trust);
  // The finish: log.dat, then restart or program start, and the watch of a
  // run that awaits its confirmation. A lost log is no success.
  const bool finished = GlobalData->Finish(ReportFailure);
  globalData.reset();
  GlobalData = nullptr;
  return finished ? exitCode : 1;
}
