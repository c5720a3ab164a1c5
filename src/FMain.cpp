#include "FMain.h"

#include <memory>

#include "IniFile.h"
#include "Script.h"
#include "UpdateTools.h"

namespace {

// The stored description of the window, in pixels at 96 pixels per inch.
const platform::TFont kFormFont{"Tahoma", -11, false};
const platform::TFont kLabelFont{"Tahoma", -11, true};

}  // namespace

TFrmMain::TFrmMain()
    : TForm("Aktualiaztor", {0, 0, 441, 176}, kFormFont),
      lbInfo(*this, {8, 16, 33, 13}, "lbInfo", kLabelFont),
      btExit(*this, {176, 136, 75, 25}, "Koniec", /*isDefault=*/true),
      ListBox1(*this, {8, 40, 417, 89}, /*itemHeight=*/13) {
  OnShow = [this] { FormShow(); };
  OnActivate = [this] { FormActivate(); };
  btExit.OnClick = [this] { btExitClick(); };
  FormCreate();
}

void TFrmMain::WykonajPlikKonfiguracyjny(const std::string& path) {
  if (FExecuted) return;
  ListBox1.Assign(GlobalData->FDebugInfo);
  GlobalData->FOnDebugInfo = [this](const std::string& line) { AddToListBox(line); };
  lbInfo.SetCaption("Akualizacja.");
  FExecuted = true;  // before anything lets events in, so no second run starts

  const TIniFile script(path);
  TUpdateObj update(script);
  bool LCopyOk = true;
  WalkOperations(script, [&](const TOperation& operation) {
    lbInfo.SetCaption("Operacja: " + operation.section + "-" + operation.typ);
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
  lbInfo.SetCaption("Akualizacja zakończona.");
}

void TFrmMain::AddToListBox(const std::string& line) {
  ListBox1.Add(line);
  platform::Application::ProcessMessages();
}

void TFrmMain::FormShow() {
  ListBox1.Assign(GlobalData->FDebugInfo);
}

void TFrmMain::FormActivate() {
  if (!FExecuted) WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
}
