#include "UpdateTools.h"

// The replacement itself is not built yet: the operation logs its start and
// the restart rule, and reports success.
bool TUpdateObj::ProcessOperationCopy(const std::string& section) {
  GlobalData->AddDebugInfo("PROC:ProcessOperationCopy: " + section);
  CheckRestart(section);
  return true;
}
