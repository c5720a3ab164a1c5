#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "IniFile.h"
#include "RunSettings.h"
#include "Transaction.h"

/// The watch that [UPDATE] CONFIRM asks for: a unit whose operations are all
/// done is kept only once the application it updated has come up. At the
/// finish the journal records that the unit awaits its confirmation, log.dat
/// is saved, and the application is started and watched for the seconds
/// asked. Still running then, or ended with exit code 0, it is confirmed and
/// the unit committed; ended otherwise, or not started at all, the unit is
/// rolled back. A run that dies meanwhile is rolled back by the next start
/// (TTransaction::FinishInterrupted). Its lines go to the run log.
class TConfirmation {
 public:
  TConfirmation(TAppliedUnit unit, int32_t seconds) : unit_(std::move(unit)), seconds_(seconds) {}

  /// Before log.dat is saved: records in the journal that the unit awaits
  /// its confirmation until the watch of program ends, and logs the watch.
  /// Rolls back, raising EUpdateFailed, when the journal cannot be written.
  void Await(const std::string& program);
  /// After log.dat is saved: starts program, watches it, and commits the
  /// unit; rolls it back, raising EUpdateFailed, when the program failed
  /// its start. The program runs on after the tool ends.
  void Watch(const std::string& program);

 private:
  TAppliedUnit unit_;
  int32_t seconds_;
};

/// Why a run with these settings cannot keep a watch: the application is
/// not started at its end; null when it can.
const char* WhyNoWatch(const TRunSettings& settings, bool restart);

/// At the end of the walk of a unit: the seconds of the watch its script
/// asks for, when this run can keep one. Where CONFIRM asks for a watch that
/// the run cannot keep (no -d, no application named for it, a restart
/// requested), logs why and gives nothing: the unit then commits at once.
std::optional<int32_t> ConfirmationWatch(const TIniFile& script);
