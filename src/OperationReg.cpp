#include "Errors.h"
#include "Registry.h"
#include "Script.h"
#include "UpdateTools.h"

// Writes one value below a root key. Only the start is logged; whatever
// goes wrong in the registry access is swallowed, so that a REG section
// never stops the update; only the result tells of it.
bool TUpdateObj::ProcessOperationReg(const std::string& section, std::string* failure) {
  GlobalData->AddDebugInfo("PROC:ProcessOperationREG:");
  const int32_t root =
      FIniFile.ReadInteger(section, script_key::kRoot, static_cast<int32_t>(kHKeyCurrentUser));
  const std::string key = FIniFile.ReadString(section, script_key::kKey, "");
  const int32_t oper = FIniFile.ReadInteger(section, script_key::kOper, -1);
  const std::string fieldName = FIniFile.ReadString(section, script_key::kFieldName, "");
  if (key.empty() || oper < 1) return true;

  TRegistry registry;  // released on every path out, closing a key left open
  registry.SetRootKey(static_cast<uint32_t>(root));
  try {
    registry.OpenKey(key, true);  // a failed open makes the write below raise
    switch (oper) {
      case 1:
        registry.WriteString(fieldName, FIniFile.ReadString(section, script_key::kValue, ""));
        break;
      case 2:
        registry.WriteInteger(fieldName, FIniFile.ReadInteger(section, script_key::kValue, 0));
        break;
      case 3:
        registry.WriteFloat(fieldName, FIniFile.ReadInteger(section, script_key::kValue, 0));
        break;
      default:
        break;  // the key is opened or created, and no value written
    }
    registry.CloseKey();
  } catch (const std::exception& e) {
    // Swallowed without a line, as every failure of this operation.
    if (failure) {
      *failure = DescribeFailure(e);
      if (!registry.LastFailure().empty()) *failure += ": " + registry.LastFailure();
    }
    return false;
  } catch (...) {
    if (failure) *failure = "Exception: unknown failure";
    return false;
  }
  return true;
}
