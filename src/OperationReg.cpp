#include "UpdateTools.h"

// The write is not built yet: the operation logs its start only.
void TUpdateObj::ProcessOperationReg(const std::string& /*section*/) {
  GlobalData->AddDebugInfo("PROC:ProcessOperationREG:");
}
