#include "FMain.h"

#include <memory>

#include "IniFile.h"
#include "UpdateTools.h"
#include "platform/app.h"

void TFrmMain::WykonajPlikKonfiguracyjny(const std::string& path) {
  if (FExecuted) return;
  ListBox1.Items = GlobalData->FDebugInfo;
  GlobalData->FOnDebugInfo = [this](const std::string& line) { AddToListBox(line); };
  lbInfo.Caption = "Akualizacja.";
  FExecuted = true;  // before anything lets events in, so no second run starts

  const TIniFile script(path);
  TUpdateObj update(script);
  bool LCopyOk = true;
  for (long long n = 1;; ++n) {
    const std::string section = "OPER" + std::to_string(n);
    if (!script.SectionExists(section)) break;
    const std::string type = script.ReadString(section, "TYP", "");
    lbInfo.Caption = "Operacja: " + section + "-" + type;
    if (type == "COPY") {
      if (!update.ProcessOperationCopy(section)) LCopyOk = false;
    } else if (type == "INI") {
      update.ProcessOperationIni(section, LCopyOk);
    } else if (type == "REG") {
      update.ProcessOperationReg(section);
    }
  }
  lbInfo.Caption = "Akualizacja zakończona.";
}

void TFrmMain::AddToListBox(const std::string& line) {
  ListBox1.Items.push_back(line);
  platform::ProcessMessages();
}

void TFrmMain::FormActivate() {
  if (!FExecuted) WykonajPlikKonfiguracyjny(GlobalData->FconfigFile);
}
