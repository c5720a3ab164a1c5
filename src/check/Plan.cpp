/*
 * Prints what an update run would do without doing it. PrintPlan reads the settings, lists the
 * script, and lets the trusted keys, the state folder and the release mark judge it; a refusal by
 * one of these ends the plan with 2 before Planner starts. Planner then visits the operations in
 * run order and prints the resolved paths, values and expected outcome of each. Nothing is carried
 * out, so Planner records the moves it has printed and asks that record before the disk. Later
 * operations and the finish depend on what earlier ones left there and in its flags, so the order
 * matters.
 */
#include "check/Plan.h"

#include <unordered_map>

#include "Checksum.h"
#include "Confirmation.h"
#include "IniFile.h"
#include "Journal.h"
#include "NumberText.h"
#include "OperationTargets.h"
#include "PathText.h"
#include "Preflight.h"
#include "Registry.h"
#include "RunSettings.h"
#include "RunState.h"
#include "Script.h"
#include "ScriptTrust.h"
#include "UpdateMark.h"
#include "UpdateTools.h"
#include "check/SelfWrite.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

// Gives two upper-case digits per byte with a space between bytes, so the bytes 1 and 171 become
// "01 AB"; empty data gives empty text. The loop variable is unsigned because a byte from 128 up
// could otherwise be negative and index before the digit table.
std::string HexBytes(const std::string& data) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : data) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Walks the script as the operation loop does, keeping what the run would
// have changed by then: files moved away or into place, the restart flag,
// and whether a failed copy could keep the version entry out.
class Planner {
 public:
  // The stream, the settings and the state are kept by reference and must outlive the Planner.
  Planner(std::ostream& out, const TRunSettings& settings, const TRunState& state)
      : out_(out),
        s_(settings),
        state_(state),
        toolDir_(settings.FUpdateDir),
        script_(settings.FconfigFile) {}

  // Prints in the order of the run: start, pre-flight, operations, finish. The finish comes last
  // because it depends on restart_, which is settled only when the walk is over.
  void Run() {
    out_ << "start: " << Closes() << "\n";
    if (state_.trusted && platform::FileExists(state_.folderJournal))
      out_ << "start: ignores " << state_.folderJournal
           << ", which a run that trusts keys never reads\n";
    if (platform::FileExists(state_.journal))
      out_ << "start: finishes the clean-up of, or rolls back, the run that left " << state_.journal
           << "\n";
    // Findings of the pre-flight do not stop the plan: the operations are still printed below,
    // though the run itself would change nothing.
    if (RunsAsOneUnit(script_)) Unit();
    // The callback's result tells the walk whether to go on. Only Ini can answer false, for an
    // entry that cannot be stored; a copy or removal that would fail is printed and the walk
    // continues. A gap other than 0 is the number of the section at which the operations end.
    const unsigned long long gap = WalkOperations(script_, [this](const TOperation& operation) {
      out_ << operation.section << ": "
           << (operation.typ.empty() ? "no TYP" : "TYP=" + operation.typ) << "\n";
      switch (operation.type) {
        case TOperationType::kCopy:
          Copy(operation.section);
          return true;
        case TOperationType::kIni:
          return Ini(operation.section);
        case TOperationType::kReg:
          Reg(operation.section);
          return true;
        case TOperationType::kDelete:
          Delete(operation.section);
          return true;
        case TOperationType::kNone:
          break;
      }
      // Reached only through the break of kNone, as the other cases return. An unknown TYP costs
      // just its own section, not the rest of the script.
      out_ << "  skipped: TYP is none of COPY, INI, REG and DELETE\n";
      return true;
    });
    if (gap) out_ << OperationSectionName(gap) << ": missing or without a key: the run ends here\n";
    out_ << "finish: saves the run log as " << LogFilePath(toolDir_) << "\n";
    // Watch prints a finish of its own when it answers true, so the ordinary finish lines must not
    // follow.
    if (Watch()) return;
    // A restart takes precedence: when one was requested, the application is not announced as
    // started even if the settings ask for it.
    if (restart_)
      out_ << "finish: asks the system to restart\n";
    else if (s_.FRunAppAfterFinish && !s_.FCloseApplication.empty())
      out_ << "finish: starts " << ProgramStartedAtFinish(toolDir_, s_.FCloseApplication) << "\n";
    else
      out_ << "finish: nothing more\n";
  }

 private:
  // The pre-flight as the run would make it now.
  void Unit() {
    // Names the key that is in force: CONFIRM when it has a value, otherwise ATOMIC.
    out_ << "unit: all or nothing ([" << script_key::kUpdateSection << "] "
         << (ConfirmValue(script_).empty() ? script_key::kAtomic : script_key::kConfirm)
         << "): the first failure undoes every change, and only a complete run restarts or "
            "starts the application\n";
    const TPreflight preflight =
        RunPreflight(script_, s_.FAppDir, toolDir_,
                     {state_.journal, state_.lock, state_.folderJournal, LogFilePath(toolDir_)});
    // Lines about what is already applied are only reported; it is the findings alone that decide
    // whether the run fails.
    for (const std::string& line : preflight.appliedLines)
      out_ << "pre-flight: " << line << " (passed over)\n";
    for (const std::string& finding : preflight.findings) out_ << "pre-flight: " << finding << "\n";
    if (preflight.findings.empty())
      out_ << "pre-flight: nothing stands in the way; the journal is " << state_.journal << "\n";
    else
      out_ << "pre-flight: the run changes nothing and fails\n";
  }

  // The watch of [UPDATE] CONFIRM at the finish; false where the run keeps
  // none and finishes as any other.
  bool Watch() {
    // There are three ways to answer false: no value, a value that gives no seconds, and a reason
    // from WhyNoWatch. Only the last prints a line here, and Run then adds the ordinary finish
    // after it.
    const std::string value = ConfirmValue(script_);
    const std::optional<int32_t> seconds = ConfirmSeconds(value);
    if (value.empty() || !seconds) return false;  // the pre-flight told of a bad value
    const std::string key =
        std::string("[") + script_key::kUpdateSection + "] " + script_key::kConfirm + "=" + value;
    // Needs the final restart_, so this may be asked only after the walk.
    if (const char* why = WhyNoWatch(s_, restart_)) {
      out_ << "finish: no watch (" << key << "): " << why
           << "; the unit is committed at the end of the walk\n";
      return false;
    }
    const std::string program = ProgramStartedAtFinish(toolDir_, s_.FCloseApplication);
    out_ << "finish: the unit is not committed yet: the journal records that it awaits the "
            "confirmation of the start, and the backups stay\n"
         << "finish: starts " << program << " and watches it for " << *seconds << " s (" << key
         << "): still running then, or ended with exit code 0, the unit is committed; ended "
            "otherwise, or not started, every change is undone, the old version is started "
            "again and the run fails\n"
         << "finish: saves the run log again\n";
    return true;
  }

  std::string ApplicationPath() const { return p_mkpath(s_.FAppDir, s_.FCloseApplication, ""); }

  // What closing the application does: a path that names a folder (no -w
  // or -z with a program file) is no process's program file.
  std::string Closes() const {
    const std::string path = ApplicationPath();
    if (ExtractFileName(path).empty())
      return "terminates nothing: no program file is named (-w or -z), and no process runs "
             "the folder " +
             path;
    return "terminates every running process whose program file is " + path;
  }

  // Whether a file is there when the run reaches this operation.
  bool There(const std::string& path) const {
    // The record wins because the disk still shows the state before the run. If one COPY has used
    // up a new file, a second COPY with the same source must find it missing, although it still
    // lies on the disk.
    auto known = changed_.find(path);
    return known != changed_.end() ? known->second : platform::FileExists(path);
  }

  // Once one section has asked for a restart, the request stands: later sections are not read for
  // it, and their line says "requested" too.
  void CheckRestart(const std::string& section) {
    if (!restart_) restart_ = script_.ReadBool(section, script_key::kRestartWindows, false);
    out_ << "  restart at the end: " << (restart_ ? "requested" : "not requested") << "\n";
  }

  // Goes through the reasons why a copy would replace nothing and returns at the first that
  // applies. Those returns come before changed_ is touched, so later operations see the files as a
  // failed copy leaves them.
  void Copy(const std::string& section) {
    const std::string shutdown = script_.ReadString(section, script_key::kShutdown, "");
    const TCopyTargets t = CopyTargets(script_, section, s_.FAppDir, toolDir_);
    // Comes before the first return, so that even a copy that is refused or lacks its new file can
    // request the restart.
    CheckRestart(section);
    if (!t.sourceRefused.empty()) {
      out_ << "  new file (SOURCE refused, " << t.sourceRefused
           << ": nothing is replaced, the copy fails): " << t.source << "\n";
      copyMayFail_ = true;
      return;
    }
    if (!shutdown.empty())
      out_ << "  closes first (SHUTDOWN=" << shutdown << "): " << Closes() << "\n";
    const std::string checksum = script_.ReadString(section, script_key::kSha256, "");
    // Such a copy counts as failed unless its new file is put in place.
    const bool counts = IsSpecialApplication(t.LFileName) || !checksum.empty();
    // A missing new file is no failure for an ordinary copy; only one that counts can keep the
    // version entry out.
    if (!There(t.LNewFile)) {
      out_ << "  new file (missing, nothing is replaced" << (counts ? ", the copy fails" : "")
           << "): " << t.LNewFile << "\n";
      if (counts) copyMayFail_ = true;
      return;
    }
    out_ << "  new file (there): " << t.LNewFile << "\n";
    // ChecksumMatches has already printed the reason. No test of counts is needed, as a checksum
    // alone makes the copy count.
    if (!checksum.empty() && !ChecksumMatches(checksum, t.LNewFile)) {
      copyMayFail_ = true;
      return;
    }
    // Compared without regard to letter case, so that "App/a.dll" and "App/A.DLL" are taken for
    // one file.
    if (platform::AnsiUpperCase(t.LOldFile) == platform::AnsiUpperCase(t.LNewFile)) {
      out_ << "  replaces (the new file itself, which goes to the backup and back: nothing "
              "changes"
           << (counts ? ", the copy fails" : "") << "): " << t.LOldFile << "\n";
      if (counts) copyMayFail_ = true;
      return;
    }
    // The disk is asked only while no planned move has touched the target; after one, its names no
    // longer show what the run would find.
    if (!changed_.count(t.LOldFile) && platform::NamesCollide(t.LOldFile)) {
      out_ << "  replaces (more than one name matches it without regard to letter case: "
              "nothing is moved"
           << (counts ? ", the copy fails" : "") << "): " << t.LOldFile << "\n";
      if (counts) copyMayFail_ = true;
      return;
    }
    out_ << "  target directory (made when missing): " << t.targetDirectory << "\n";
    const bool oldThere = There(t.LOldFile);
    out_ << "  replaces ("
         << (oldThere ? "there" : "missing, the file is installed for the first time")
         << "): " << t.LOldFile << "\n";
    // A name is taken when the plan or the disk has a file there, or when the disk has the name in
    // use in any way NameTaken knows. A backup planned earlier is recorded as gone, so by the
    // record its name is free again.
    const std::string backup = ChooseBackupFile(t.backupFile, [this](const std::string& path) {
      return There(path) || platform::NameTaken(path);
    });
    if (backup != t.backupFile)
      out_ << "  backup (the name _" << t.LFileName
           << " is taken, by a file of the application's own or one a run left, which stays; "
              "deleted once the new file is in place): "
           << backup << "\n";
    else
      out_ << "  backup (deleted once the new file is in place): " << backup << "\n";
    if (state_.trusted)
      out_ << "  installs a copy of the new file, checked as it is made and owned by the run's "
              "user; the new file is removed once the copy is in place\n";
    if (counts) copyMayFail_ = true;  // a refused move would count against the version entry
    // Records the state after a successful copy: the new file moved away, the target filled, the
    // backup deleted. A later DELETE of the target thus finds it there even when this copy
    // installs it for the first time.
    changed_[t.LNewFile] = false;
    changed_[t.LOldFile] = true;
    changed_[backup] = false;
  }

  // Prints one outcome and returns; only a removal that would take place changes the record.
  void Delete(const std::string& section) {
    const std::string file = script_.ReadString(section, script_key::kFile, "");
    const TDeleteTarget t = DeleteTarget(file, s_.FAppDir);
    // A failed removal keeps the version entry out.
    deleteMayFail_ = true;
    // Prints FILE as the script gives it, since a refused name has no target to show.
    if (!t.refused.empty()) {
      out_ << "  removes nothing (refused, " << t.refused << ", the operation fails): " << file
           << "\n";
      return;
    }
    // A path the plan has already touched is not tested for a folder: the record holds files only,
    // and the disk would show what was there before.
    if (!changed_.count(t.LOldFile) && platform::DirectoryExists(t.LOldFile)) {
      out_ << "  removes nothing (refused, a folder, the operation fails): " << t.LOldFile << "\n";
      return;
    }
    if (!There(t.LOldFile)) {
      out_ << "  removes nothing (missing, which counts as removed): " << t.LOldFile << "\n";
      return;
    }
    out_ << "  removes (there): " << t.LOldFile << "\n";
    out_ << "  backup (deleted once the file is moved to it; in a unit, at the end of the run): "
         << t.backupFile << "\n";
    // Both are gone afterwards, so a second DELETE of the same file is printed as missing, which
    // counts as removed.
    changed_[t.LOldFile] = false;
    changed_[t.backupFile] = false;
  }

  // Whether the new file, as it lies now, may go in place; says so either way.
  bool ChecksumMatches(const std::string& checksum, const std::string& newFile) {
    // Reads the file as it lies on the disk at this moment, hence the "now" in the lines below: it
    // may be another file by the time of the run.
    const TChecksumCheck check = CheckSha256(checksum, newFile);
    const char* fails = ", nothing is replaced, the copy fails";
    switch (check.state) {
      case TChecksumState::kMatches:
        out_ << "  checksum (matches now): " << checksum << "\n";
        return true;
      case TChecksumState::kDiffers:
        out_ << "  checksum (does not match now, the file has " << check.actual << fails
             << "): " << checksum << "\n";
        return false;
      case TChecksumState::kInvalid:
        out_ << "  checksum (no SHA-256, which is 64 hexadecimal digits" << fails
             << "): " << checksum << "\n";
        return false;
      case TChecksumState::kUnreadable:
        out_ << "  checksum (the new file cannot be read now, " << check.error << fails
             << "): " << checksum << "\n";
        return false;
    }
    // The switch handles each state it names; this return covers a value outside them and gives
    // every path a result.
    return false;
  }

  // False when upd will refuse the entry, which ends the run.
  bool Ini(const std::string& section) {
    // An empty FILE and an unstorable entry end differently: the first writes nothing and the walk
    // goes on (true), the second ends the walk (false).
    const std::string file = script_.ReadString(section, script_key::kFile, "");
    const std::string key = script_.ReadString(section, script_key::kSection, "");
    const std::string param = script_.ReadString(section, script_key::kParam, "");
    const std::string value = script_.ReadString(section, script_key::kValue, "");
    // Precedes the test of FILE, so a section that writes nothing can still request the restart.
    CheckRestart(section);
    if (file.empty()) {
      out_ << "  writes nothing: FILE is empty\n";
      return true;
    }
    const std::string target = IniTargetPath(s_.FAppDir, file);
    // The plan writes nothing, so it cannot follow a script that changes itself; it can only warn
    // that the later lines may not hold.
    out_ << "  INI file"
         << (WritesTheScript(target, s_.FconfigFile)
                 ? " (the update script itself: the run reads it again after this write, so "
                   "what follows may differ from this plan)"
                 : "")
         << ": " << target << "\n";
    if (!platform::ProfileEntryStorable(key, param, value)) {
      out_ << "  entry (refused, it cannot be stored as one entry: the write fails, and the run "
              "ends here): ["
           << key << "] " << param << "=" << value << "\n";
      return false;
    }
    out_ << "  entry: [" << key << "] " << param << "=" << value << "\n";
    // The flags tell only of operations before this one. A version entry that stands ahead of the
    // copies and deletions gets no such line, whatever follows it.
    if (IsVersionEntry(param) && (copyMayFail_ || deleteMayFail_))
      out_ << "  version entry: left out when "
           << (copyMayFail_ ? "a COPY before it fails that counts (of TORMEXA.EXE, BRISKULA.EXE, "
                              "or a file with a SHA256 checksum)"
                            : "")
           << (copyMayFail_ && deleteMayFail_ ? " or " : "")
           << (deleteMayFail_ ? "a DELETE before it fails" : "") << "\n";
    return true;
  }

  // Missing values fall back so that the section stays harmless: without OPER it is -1, which
  // writes nothing, and without ROOT the key is that of the current user.
  void Reg(const std::string& section) {
    const int32_t root =
        script_.ReadInteger(section, script_key::kRoot, static_cast<int32_t>(kHKeyCurrentUser));
    const std::string key = script_.ReadString(section, script_key::kKey, "");
    const int32_t oper = script_.ReadInteger(section, script_key::kOper, -1);
    const std::string name = script_.ReadString(section, script_key::kFieldName, "");
    if (key.empty() || oper < 1) {
      out_ << "  writes nothing: " << (key.empty() ? "KEY is empty" : "OPER is less than 1")
           << "\n";
      return;
    }
    const auto rootName = platform::RootKeyName(static_cast<uint32_t>(root));
    if (!rootName) {
      out_ << "  writes nothing: ROOT " << root << " is no root key\n";
      return;
    }
    // As the open drops a leading backslash, where the key lands.
    const std::string path = platform::RegistryKeyPlace(static_cast<uint32_t>(root),
                                                        key[0] == '\\' ? key.substr(1) : key);
    // Without a path the root name stands alone, with no backslash after it.
    out_ << "  registry key: " << *rootName << (path.empty() ? "" : "\\" + path) << "\n";
    // Only OPER 1, 2 and 3 carry a value; from 4 up the key is made and nothing is put in it.
    if (oper > 3) {
      out_ << "  value: none, OPER " << oper << " only makes the key\n";
      return;
    }
    out_ << "  value: " << (name.empty() ? "(default)" : name) << "\n";
    // OPER is 1, 2 or 3 from here on, so the last branch is 3. A missing VALUE counts as empty
    // text for 1 and as 0 for the numbers.
    std::string data;
    if (oper == 1) {
      data = RegStringData(script_.ReadString(section, script_key::kValue, ""));
      out_ << "  type: REG_SZ\n";
    } else if (oper == 2) {
      data = RegDwordData(script_.ReadInteger(section, script_key::kValue, 0));
      out_ << "  type: REG_DWORD\n";
    } else {
      // VALUE is read as a whole number here too; RegFloatData turns it into the bytes that are
      // stored as binary.
      data = RegFloatData(script_.ReadInteger(section, script_key::kValue, 0));
      out_ << "  type: REG_BINARY\n";
    }
    out_ << "  data: " << HexBytes(data) << "\n";
  }

  std::ostream& out_;
  const TRunSettings& s_;
  const TRunState& state_;
  const std::string toolDir_;
  const TIniFile script_;
  std::unordered_map<std::string, bool> changed_;  // path -> there after the moves planned so far
  // These three flags start false and are never reset, so each sums up the walk so far.
  bool restart_ = false;
  bool copyMayFail_ = false;
  bool deleteMayFail_ = false;
};

}  // namespace

namespace {

// Follows the reason in both refusals, by the keys and by the mark; PrintPlan returns 2 after
// either.
const char* const kRefused =
    "upd refuses the script: no process is terminated, no operation runs\n";

// Whether this machine's trusted keys admit the script; false when upd
// would refuse it. Without a trusted key nothing is said: the run is as it
// always was.
bool PrintTrust(std::ostream& out, const TScriptTrust& trust) {
  if (!trust.keysTrusted) return true;
  if (trust.accepted)
    out << "signature: accepted, signed by trusted key " << trust.keyName << "\n";
  else
    out << "signature: refused: " << trust.reason << "\n" << kRefused;
  return trust.accepted;
}

// The script's product and sequence and, where keys are trusted, the mark
// of this machine they are compared with; false when upd would refuse the
// script by it. Nothing is written: the run sets the mark.
bool PrintRelease(std::ostream& out, const TIniFile& script, const TScriptTrust& trust,
                  const TRunState& state) {
  // With no trusted key the fault is not printed: a script from which no release can be read
  // simply gets no release line.
  TRelease release;
  std::string fault;
  if (!trust.keysTrusted) {
    if (ReadRelease(script, &release, &fault))
      out << "release: " << script_key::kProduct << "=" << release.product << " "
          << script_key::kSequence << "=" << release.sequence
          << " (no key is trusted here: nothing compares them)\n";
    return true;
  }
  // Needs the folder that PlaceRunState has filled in, so PrintPlan must place the state before it
  // calls this.
  const TMarkVerdict verdict = JudgeByMark(state.folder, trust.offered);
  if (!verdict.refusal.empty()) {
    out << "mark: refused: " << verdict.refusal << "\n" << kRefused;
    return false;
  }
  out << "mark: " << DescribeVerdict(verdict, trust.offered) << "\n";
  return true;
}

}  // namespace

// Returns 2 not only for an unreadable script but also when the keys, the state folder or the mark
// would keep upd from running; the plan then ends at that line, with no operations printed.
int PrintPlan(std::ostream& out, const std::vector<std::string>& updArguments,
              const std::string& toolDir) {
  std::vector<std::string> openingLines;
  const TRunSettings settings = ReadRunSettings(updArguments, toolDir, &openingLines);
  // A named variable, so that it lasts until the plan is printed and not just for this statement.
  const platform::NamedPaths named(settings.FSpellings);
  out << "settings, as the run log begins:\n";
  for (const std::string& line : openingLines) out << "  " << line << "\n";

  std::vector<platform::ProfileSection> listing;
  std::string error;
  // An unreadable script does not end the plan here: the checks and the walk still follow, and the
  // result becomes 2 at the end.
  const bool readable = platform::ListProfile(settings.FconfigFile, &listing, &error);
  if (!readable)
    out << "script: " << settings.FconfigFile << " cannot be read (" << error
        << "): upd runs no operation\n";
  const TTrustStore store = ReadTrustStore();
  const TScriptTrust trust = CheckScriptTrust(store, settings.FconfigFile);
  if (!PrintTrust(out, trust)) return 2;
  TRunState state;
  if (!PlaceRunState(store.trusted, false, settings.FUpdateDir, &state, &error)) {
    out << "state: " << error << "\n"
        << "upd does nothing: no process is terminated, no operation runs\n";
    return 2;
  }
  if (state.trusted)
    out << "state: the journal and the run lock lie in the state folder: " << state.journal << ", "
        << state.lock << "\n";
  if (!PrintRelease(out, TIniFile(settings.FconfigFile, trust.content), trust, state)) return 2;
  Planner(out, settings, state).Run();
  return readable ? 0 : 2;
}
