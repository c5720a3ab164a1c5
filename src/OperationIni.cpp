#include "UpdateTools.h"

// The write is not built yet: the operation logs its start and the restart rule.
void TUpdateObj::ProcessOperationIni(const std::string& section, bool /*copyOk*/) {
  GlobalData->AddDebugInfo("PROC:ProcessOperationINI: " + section);
  CheckRestart(section);
}
