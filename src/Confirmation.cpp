/*
 * Decides whether a finished unit is watched, and settles it by how its application starts.
 * ConfirmationWatch gives the seconds, or nothing when the run should commit at once. With a
 * TConfirmation made from them, Await journals the deadline first and Watch then commits or rolls
 * back the same unit.
 */
#include "Confirmation.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "Script.h"
#include "UpdateTools.h"
#include "platform/clock.h"
#include "platform/watched-start.h"

namespace {

using Clock = std::chrono::steady_clock;

void Log(const std::string& line) {
  GlobalData->AddDebugInfo(line);
}

// "0.52 s"
std::string Seconds(Clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(elapsed).count());
  return text;
}

}  // namespace

// The first reason that applies is given, so a restart hides a missing -d or application name.
const char* WhyNoWatch(const TRunSettings& settings, bool restart) {
  if (restart) return "a restart is requested, the application is not started";
  if (!settings.FRunAppAfterFinish) return "-d was not given, the application is not started";
  if (settings.FCloseApplication.empty())
    return "-d has no application to start, none is named (-w or -z)";
  return nullptr;
}

// The deadline is wall-clock time, as it goes into the journal and the log; Watch measures its own
// wait on the steady clock.
void TConfirmation::Await(const std::string& program) {
  const std::time_t by = std::time(nullptr) + seconds_;
  TTransaction::AwaitConfirmation(unit_, by);
  Log("PROC:Confirm: Watching for " + std::to_string(seconds_) + " s, until " +
      platform::TimestampText(by) + ":" + program);
}

void TConfirmation::Watch(const std::string& program) {
  platform::WatchedStart start;
  std::string error;
  const Clock::time_point began = Clock::now();
  if (!start.Start(program, &error)) {
    // Logged before the rollback, which raises EUpdateFailed and so keeps control from reaching
    // the wait below.
    Log("PROC:Confirm: Failed, not started: " + error + ":" + platform::NowText());
    TTransaction::RollBack(unit_, "Confirm", "the application could not be started: " + error);
  }
  // No end means the program outlived the wait, which counts as confirmed, like an end with
  // success.
  const std::optional<platform::ProgramEnd> end = start.WaitForEnd(std::chrono::seconds(seconds_));
  const std::string after = Seconds(Clock::now() - began);
  if (end && !end->success) {
    Log("PROC:Confirm: Failed, " + end->how + " after " + after + ":" + platform::NowText());
    TTransaction::RollBack(unit_, "Confirm",
                           "the application ended with " + end->how + " after " + after);
  }
  Log("PROC:Confirm: Confirmed, " + (end ? end->how : std::string("still running")) + " after " +
      after + ":" + platform::NowText());
  TTransaction::Commit(unit_);
}

std::optional<int32_t> ConfirmationWatch(const TIniFile& script) {
  const std::string value = ConfirmValue(script);
  if (value.empty()) return std::nullopt;
  if (const char* why = WhyNoWatch(*GlobalData, GlobalData->FRestartWindows)) {
    Log(std::string("PROC:Confirm: No watch, ") + why + ": the run commits now");
    return std::nullopt;
  }
  // The pre-flight refused any other value.
  return ConfirmSeconds(value);
}
