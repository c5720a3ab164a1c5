#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "IniFile.h"

// The update script as the run reads it: operation sections OPER1, OPER2,
// ... in number order, each doing what its TYP names and reading the keys of
// that type. The run, the plan and the checker all walk it through this.

/// The keys of the operation sections, spelt as the script spells them.
namespace script_key {
inline constexpr const char* kTyp = "TYP";
inline constexpr const char* kFile = "FILE";
inline constexpr const char* kRestartWindows = "RESTARTWINDOWS";
inline constexpr const char* kShutdown = "SHUTDOWN";
inline constexpr const char* kSha256 = "SHA256";
inline constexpr const char* kSource = "SOURCE";
inline constexpr const char* kSection = "SECTION";
inline constexpr const char* kParam = "PARAM";
inline constexpr const char* kValue = "VALUE";
inline constexpr const char* kRoot = "ROOT";
inline constexpr const char* kKey = "KEY";
inline constexpr const char* kOper = "OPER";
inline constexpr const char* kFieldName = "FIELDNAME";
/// The section of settings for the whole script, and its keys: whether it
/// is one unit, the seconds the started application is watched before the
/// unit is kept, and the product and sequence a signed script carries.
inline constexpr const char* kUpdateSection = "UPDATE";
inline constexpr const char* kAtomic = "ATOMIC";
inline constexpr const char* kConfirm = "CONFIRM";
inline constexpr const char* kProduct = "PRODUCT";
inline constexpr const char* kSequence = "SEQUENCE";
}  // namespace script_key

/// Whether the script is one unit, all or nothing: [UPDATE] ATOMIC, or
/// CONFIRM, holds a value other than empty and "0".
bool RunsAsOneUnit(const TIniFile& script);

/// The longest watch that CONFIRM may ask for: the run holds its update
/// folder meanwhile.
inline constexpr int32_t kConfirmMaxSeconds = 3600;

/// [UPDATE] CONFIRM as written; empty when it asks for no watch (missing,
/// empty or "0").
std::string ConfirmValue(const TIniFile& script);

/// The seconds of the watch a CONFIRM value asks for: a whole number from 1
/// to kConfirmMaxSeconds, read as the script reads numbers; nothing for any
/// other value.
std::optional<int32_t> ConfirmSeconds(const std::string& value);

/// What an operation section does, by its TYP.
enum class TOperationType { kCopy, kIni, kReg, kDelete, kNone };

/// The type a TYP value names: "COPY", "INI", "REG" or "DELETE", byte for byte;
/// kNone for any other text, which the run skips.
TOperationType OperationType(const std::string& typ);

/// The keys an operation of the type reads, TYP first; kNone reads TYP only.
std::span<const char* const> OperationKeys(TOperationType type);

/// Whether an operation of the type reads the key named in upper case.
bool OperationReadsKey(TOperationType type, std::string_view upperName);

/// The name of an operation section: "OPER" and the number, from 1.
std::string OperationSectionName(unsigned long long number);

/// One operation section as the walk reaches it.
struct TOperation {
  unsigned long long number = 0;
  std::string section;  // its name, as OperationSectionName spells it
  std::string typ;      // TYP as read; empty when missing
  TOperationType type = TOperationType::kNone;
};

/// Walks the operations as the run does: OPER1, OPER2, ..., each read when
/// it is reached, so that what an earlier operation wrote into the script
/// counts. Ends at the first section that holds no key, or once visit
/// returns false. Returns the number of that section without a key, or 0
/// when visit ended the walk.
unsigned long long WalkOperations(const TIniFile& script,
                                  const std::function<bool(const TOperation&)>& visit);
