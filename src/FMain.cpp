#include "FMain.h"

#include <memory>

#include "IniFile.h"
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
  for (long long n = 1;; ++n) {
    const std::string section = "OPER" + std::to_string(n);
    if (!script.SectionExists(section)) break;
    const std::string type = script.ReadString(section, "TYP", "");
    lbInfo.SetCaption("Operacja: " + section + "-" + type);
    if (type == "COPY") {
      if (!update.ProcessOperationCopy(section)) LCopyOk = false;
    } else if (type == "INI") {
      update.ProcessOperationIni(section, LCopyOk);
    } else if (type == "REG") {
      update.ProcessOperationReg(section);
    }
  }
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
