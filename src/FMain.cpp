#include "FMain.h"

#include <optional>

#include "Confirmation.h"
#include "Errors.h"
#include "IniFile.h"
#include "Script.h"
#include "Transaction.h"
#include "UpdateTools.h"

namespace {

// The stored description of the window, in pixels at 96 pixels per inch:
// the status text is lbInfo, the button btExit, the list ListBox1.
platform::DialogLayout MainLayout() {
  return {
      .caption = "Aktualiaztor",
      .client = {0, 0, 441, 176},
      .font = {"Tahoma", -11, false},
      .status = "lbInfo",
      .statusBounds = {8, 16, 33, 13},
      .statusFont = {"Tahoma", -11, true},
      .button = "Koniec",
      .buttonBounds = {176, 136, 75, 25},
      .listBounds = {8, 40, 417, 89},
      .lineHeight = 13,
  };
}

// Runs one operation. In a run that is one unit, any failure counts, those a
// plain run passes over too.
void RunOperation(TUpdateObj& update, const TOperation& operation, bool& LCopyOk,
                  TTransaction* unit) {
  switch (operation.type) {
    case TOperationType::kCopy: {
      bool placed = false;
      if (!update.ProcessOperationCopy(operation.section, &placed)) LCopyOk = false;
      if (unit && !placed) unit->Fail(operation.section, "the new file was not put in place");
      break;
    }
    case TOperationType::kIni:
      update.ProcessOperationIni(operation.section, LCopyOk);
      break;
    case TOperationType::kReg: {
      std::string failure;
      if (!update.ProcessOperationReg(operation.section, &failure) && unit)
        unit->Fail(operation.section, failure);
      break;
    }
    case TOperationType::kDelete:
      if (!update.ProcessOperationDelete(operation.section)) {
        LCopyOk = false;
        if (unit) unit->Fail(operation.section, "the file was not removed");
      }
      break;
    case TOperationType::kNone:
      break;
  }
}

}  // namespace

TFrmMain::TFrmMain() : Dialog(MainLayout()) {
  OnShow = [this] { FormShow(); };
  OnActivate = [this] { FormActivate(); };
  OnButton = [this] { btExitClick(); };
  FormCreate();
}

void TFrmMain::WykonajPlikKonfiguracyjny(const std::string& path) {
  if (FExecuted) return;
  SetLines(GlobalData->FDebugInfo);
  GlobalData->FOnDebugInfo = [this](const std::string& line) { AddToListBox(line); };
  SetStatus("Akualizacja.");
  FExecuted = true;  // before anything lets events in, so no second run starts

  const TIniFile script(path, GlobalData->FScriptContent);
  TUpdateObj update(script);
  // A trusted run installs copies of what it checked, never the new files
  // themselves, which belong to whoever filled the update folder.
  update.FCopyNewFiles = GlobalData->FRunState.trusted;
  // A script that is one unit is bracketed by a transaction; without it each
  // operation stands on its own, as always.
  std::optional<TTransaction> unit;
  if (RunsAsOneUnit(script)) {
    unit.emplace(script, GlobalData->FAppDir, GlobalData->ToolDirectory(), GlobalData->FRunState);
    unit->Begin();
    update.FKeepBackups = true;
    update.FBackupFiles = unit->BackupFiles();
  }
  bool LCopyOk = true;
  const unsigned long long end = WalkOperations(script, [&](const TOperation& operation) {
    SetStatus("Operacja: " + operation.section + "-" + operation.typ);
    if (unit && !unit->Admit(operation)) return true;
    try {
      RunOperation(update, operation, LCopyOk, unit ? &*unit : nullptr);
    } catch (const EUpdateFailed&) {
      throw;
    } catch (const std::exception& e) {
      if (unit) unit->Fail(operation.section, DescribeFailure(e));
      throw;
    } catch (...) {
      if (unit) unit->Fail(operation.section, "Exception: unknown failure");
      throw;
    }
    return true;
  });
  if (unit) {
    // A unit that asks for a watch is kept only once the application it
    // updated has come up: the finish starts it, then commits or rolls back.
    if (const std::optional<int32_t> seconds = ConfirmationWatch(script))
      GlobalData->FConfirmation.emplace(unit->Apply(end), *seconds);
    else
      unit->Commit(end);
  }
  SetStatus("Akualizacja zakończona.");
}

void TFrmMain::AddToListBox(const std::string& line) {
  AppendLine(line);
  platform::Application::ProcessMessages();
}

void TFrmMain::FormShow() {
  SetLines(GlobalData->FDebugInfo);
}

void TFrmMain::FormActivate() {
  if (!FExecuted) WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
}
