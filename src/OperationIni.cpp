/*
 * Carries out one INI section of the update script: reads which entry of which file to set and
 * writes it to the path IniTargetPath builds. CheckRestart comes before both early returns, so it
 * also runs for a section that writes nothing. copyOk holds back only the version entry; other
 * entries are written even after a failed copy.
 */
#include "OperationTargets.h"
#include "Script.h"
#include "UpdateTools.h"

void TUpdateObj::ProcessOperationIni(const std::string& section, bool copyOk) {
  GlobalData->AddDebugInfo("PROC:ProcessOperationINI: " + section);
  const std::string LFileName = FIniFile.ReadString(section, script_key::kFile, "");
  const std::string LSection = FIniFile.ReadString(section, script_key::kSection, "");
  const std::string LParam = FIniFile.ReadString(section, script_key::kParam, "");
  const std::string LValue = FIniFile.ReadString(section, script_key::kValue, "");
  CheckRestart(section);
  GlobalData->AddDebugInfo("----:ProcessOperationINI: LFileName=" + LFileName);
  GlobalData->AddDebugInfo("----:ProcessOperationINI: LSection=" + LSection);
  GlobalData->AddDebugInfo("----:ProcessOperationINI: LParam=" + LParam);
  GlobalData->AddDebugInfo("----:ProcessOperationINI: LValue=" + LValue);
  // Without FILE the target would be the bare application directory, so the section writes
  // nothing.
  if (LFileName.empty()) return;

  const std::string target = IniTargetPath(GlobalData->FAppDir, LFileName);
  GlobalData->AddDebugInfo("----:INI:" + target);
  // The version entry claims the update is complete; not after a failed copy.
  if (IsVersionEntry(LParam) && !copyOk) {
    GlobalData->AddDebugInfo("----:ProcessOperationINI: Unable set Version (\"copy\" failed)");
    return;
  }
  const TIniFile writer(target);
  writer.WriteString(LSection, LParam, LValue);
  GlobalData->AddDebugInfo("----:ProcessOperationINI: Write Sucefull");
}
