/*
 * Turns the script's numbered sections into typed operations and reads the settings that cover the
 * whole script. WalkOperations builds each section's name, looks it up, types it and hands it to
 * the caller's visit function, which decides whether to go on. The key tables say which keys each
 * type reads, and the [UPDATE] readers share one rule for what counts as switched on.
 */
#include "Script.h"

#include <algorithm>

#include "NumberText.h"

namespace {

using namespace script_key;

// The keys of each type, in the order the operations read them.
constexpr const char* kCopyKeys[] = {kTyp, kShutdown, kFile, kSource, kSha256, kRestartWindows};
constexpr const char* kIniKeys[] = {kTyp, kFile, kSection, kParam, kValue, kRestartWindows};
constexpr const char* kRegKeys[] = {kTyp, kRoot, kKey, kOper, kFieldName, kValue};
constexpr const char* kDeleteKeys[] = {kTyp, kFile};
constexpr const char* kNoneKeys[] = {kTyp};

}  // namespace

TOperationType OperationType(const std::string& typ) {
  if (typ == "COPY") return TOperationType::kCopy;
  if (typ == "INI") return TOperationType::kIni;
  if (typ == "REG") return TOperationType::kReg;
  if (typ == "DELETE") return TOperationType::kDelete;
  return TOperationType::kNone;
}

// The span views a constant array that lives as long as the program, so callers may keep it.
std::span<const char* const> OperationKeys(TOperationType type) {
  switch (type) {
    case TOperationType::kCopy:
      return kCopyKeys;
    case TOperationType::kIni:
      return kIniKeys;
    case TOperationType::kReg:
      return kRegKeys;
    case TOperationType::kDelete:
      return kDeleteKeys;
    case TOperationType::kNone:
      break;
  }
  return kNoneKeys;
}

bool OperationReadsKey(TOperationType type, std::string_view upperName) {
  const auto keys = OperationKeys(type);
  // Comparing with a string_view compares characters; with a plain const char* the search would
  // compare addresses.
  return std::find(keys.begin(), keys.end(), upperName) != keys.end();
}

std::string OperationSectionName(unsigned long long number) {
  return "OPER" + std::to_string(number);
}

unsigned long long WalkOperations(const TIniFile& script,
                                  const std::function<bool(const TOperation&)>& visit) {
  for (unsigned long long n = 1;; ++n) {
    TOperation operation;
    operation.number = n;
    operation.section = OperationSectionName(n);
    // A gap ends the walk: with OPER1, OPER2 and OPER4, two sections are visited and 3 is
    // returned. Numbers start at 1, so 0 stays free to mean that visit stopped.
    if (!script.SectionExists(operation.section)) return n;
    operation.typ = script.ReadString(operation.section, kTyp, "");
    operation.type = OperationType(operation.typ);
    if (!visit(operation)) return 0;
  }
}

namespace {

// A key of [UPDATE] that switches on with any value but empty and "0".
std::string SwitchValue(const TIniFile& script, const char* key) {
  std::string value = script.ReadString(kUpdateSection, key, "");
  // Only the exact text "0" is off; "00" counts as on.
  return value == "0" ? std::string() : value;
}

}  // namespace

bool RunsAsOneUnit(const TIniFile& script) {
  // CONFIRM alone is enough, even beside ATOMIC=0. Its range is not looked at here: "5000" makes
  // the script one unit, though ConfirmSeconds gives nothing for it.
  return !SwitchValue(script, kAtomic).empty() || !ConfirmValue(script).empty();
}

std::string ConfirmValue(const TIniFile& script) {
  return SwitchValue(script, kConfirm);
}

std::optional<int32_t> ConfirmSeconds(const std::string& value) {
  const std::optional<int32_t> seconds = ReadIntegerValue(value);
  if (!seconds || *seconds < 1 || *seconds > kConfirmMaxSeconds) return std::nullopt;
  return seconds;
}
