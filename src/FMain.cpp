#include "FMain.h"

#include "IniFile.h"
#include "Script.h"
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
  bool LCopyOk = true;
  WalkOperations(script, [&](const TOperation& operation) {
    SetStatus("Operacja: " + operation.section + "-" + operation.typ);
    switch (operation.type) {
      case TOperationType::kCopy:
        if (!update.ProcessOperationCopy(operation.section)) LCopyOk = false;
        break;
      case TOperationType::kIni:
        update.ProcessOperationIni(operation.section, LCopyOk);
        break;
      case TOperationType::kReg:
        update.ProcessOperationReg(operation.section);
        break;
      case TOperationType::kNone:
        break;
    }
    return true;
  });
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
