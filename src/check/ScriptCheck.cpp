#include "check/ScriptCheck.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Checksum.h"
#include "IniFile.h"
#include "Journal.h"
#include "NumberText.h"
#include "OperationTargets.h"
#include "PathText.h"
#include "RunSettings.h"
#include "RunState.h"
#include "Script.h"
#include "ScriptTrust.h"
#include "Text.h"
#include "UpdateMark.h"
#include "check/SelfWrite.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

using platform::ProfileKey;
using platform::ProfileSection;

// A value as the reading gives it; in quotes when blanks at its ends or
// its emptiness would not show.
std::string Quoted(const std::string& key, const std::string& value) {
  if (value.empty() || TrimControl(value) != value) return key + "=\"" + value + "\"";
  return key + "=" + value;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The section number of an operation section name as the loop spells it
// ("OPER" and a decimal without sign or leading zero), or 0.
unsigned long long OperationNumber(const std::string& upperName) {
  if (upperName.size() < 5 || upperName.size() > 22 || upperName.rfind("OPER", 0) != 0) return 0;
  const std::string digits = upperName.substr(4);
  if (digits[0] == '0' || !AllDigits(digits)) return 0;
  return digits.size() > 18 ? ~0ull : std::stoull(digits);
}

// A name meant as an operation section that the loop never asks for:
// OPER01, OPER 1, OPER0.
bool LooksLikeOperation(const std::string& upperName) {
  if (upperName.rfind("OPER", 0) != 0) return false;
  std::string rest;
  for (char c : upperName.substr(4))
    if (c != ' ' && c != '\t') rest += c;
  return AllDigits(rest);
}

// The byte-order mark a text begins with: its name and its length in
// bytes, or none. Only the start of the file may hold one: anywhere else upd
// reads it as part of a line.
struct Mark {
  std::string name;
  size_t size = 0;
};

Mark MarkAtStart(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return {"a UTF-8 byte-order mark (EF BB BF)", 3};
  if (text.starts_with("\xFF\xFE")) return {"a UTF-16LE byte-order mark (FF FE)", 2};
  if (text.starts_with("\xFE\xFF")) return {"a UTF-16BE byte-order mark (FE FF)", 2};
  return {};
}

// For a message about a name that begins with such a mark.
std::string MarkNote(std::string_view name) {
  const Mark mark = MarkAtStart(name);
  return mark.size ? " (the name begins with " + mark.name + ", which upd reads as part of it)"
                   : "";
}

class Checker {
 public:
  Checker(TIniFile script, std::vector<ProfileSection> listing)
      : script_(std::move(script)), listing_(std::move(listing)) {
    upperNames_.reserve(listing_.size());
    firstByName_.reserve(listing_.size());
    for (const ProfileSection& s : listing_) {
      upperNames_.push_back(platform::AnsiUpperCase(s.name));
      firstByName_.emplace(upperNames_.back(), &s);
    }
  }

  std::vector<Diagnostic> Run() {
    CheckDuplicates();
    CheckRunOrder();
    CheckRelease();
    for (const TOperation& operation : operations_) CheckOperation(operation);
    std::stable_sort(found_.begin(), found_.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    return found_;
  }

 private:
  void Warn(const char* kind, size_t line, std::string text) {
    found_.push_back({line, Diagnostic::kWarning, std::move(text), kind});
  }
  // An error's kind is the place that finds it: one place gives one kind
  // of error, for whichever section it finds it in. (The line comes from the
  // compilers' builtin, which std::source_location wraps: the clang of the
  // fuzz build has no std::source_location yet.)
  void Error(size_t line, std::string text, int where = __builtin_LINE()) {
    found_.push_back({line, Diagnostic::kError, std::move(text), "error@" + std::to_string(where)});
  }

  // The section the readings find: the first one of that name.
  const ProfileSection* Listed(const std::string& name) const {
    const auto found = firstByName_.find(platform::AnsiUpperCase(name));
    return found == firstByName_.end() ? nullptr : found->second;
  }
  // Whether listing_[i] is the section of its name that the readings find.
  bool IsFirstOfItsName(size_t i) const { return firstByName_.at(upperNames_[i]) == &listing_[i]; }

  static const ProfileKey* ListedKey(const ProfileSection& section, const std::string& key) {
    const std::string upper = platform::AnsiUpperCase(key);
    for (const ProfileKey& k : section.keys)
      if (platform::AnsiUpperCase(k.name) == upper) return &k;
    return nullptr;
  }
  // Where a finding about a key belongs: its line, else its section's header.
  size_t LineOf(const ProfileSection& section, const std::string& key) const {
    const ProfileKey* k = ListedKey(section, key);
    return k ? k->line : section.line;
  }

  void CheckDuplicates() {
    for (size_t i = 0; i < listing_.size(); ++i) {
      const ProfileSection& section = listing_[i];
      if (!IsFirstOfItsName(i)) {
        Warn("a section appears again", section.line,
             "section [" + section.name + "] appears again: only the one at line " +
                 std::to_string(Listed(section.name)->line) + " is read");
        continue;
      }
      std::unordered_map<std::string, size_t> keys;  // upper-cased name -> first line
      for (const ProfileKey& key : section.keys) {
        if (!key.hasEquals) CheckLineWithoutEquals(key);
        const auto [first, isNew] = keys.emplace(platform::AnsiUpperCase(key.name), key.line);
        if (!isNew)
          Warn("a key appears again in its section", key.line,
               "key " + key.name + " appears again in [" + section.name +
                   "]: only the one at line " + std::to_string(first->second) + " is read");
      }
    }
  }

  // A line without '=' reads as no key. One that a byte-order mark keeps
  // from being a header is worse: the header's section is lost.
  static bool HeaderLostToAMark(const ProfileKey& key) {
    const Mark mark = MarkAtStart(key.name);
    return !key.hasEquals && mark.size && key.name[mark.size] == '[';
  }

  void CheckLineWithoutEquals(const ProfileKey& key) {
    const Mark mark = MarkAtStart(key.name);
    if (HeaderLostToAMark(key)) {
      Error(key.line, "this line begins with " + mark.name +
                          ", which upd reads as part of the line: " + key.name.substr(mark.size) +
                          " is no section header, and its keys belong to the section before it");
      return;
    }
    Warn("a line without '='", key.line,
         "a line without '=' is no key: '" + key.name +
             "' reads as missing, and does not keep the section from being empty" +
             MarkNote(key.name));
  }

  // The run's walk, which keeps the operations it reaches; reports every
  // section it never reaches.
  void CheckRunOrder() {
    const unsigned long long end = WalkOperations(script_, [this](const TOperation& operation) {
      operations_.push_back(operation);
      return true;
    });
    const std::string last = OperationSectionName(end);
    const ProfileSection* stop = Listed(last);
    std::string reason =
        stop ? "[" + stop->name + "] at line " + std::to_string(stop->line) + " has no key"
             : "there is no section [" + last + "]";
    if (stop && end > 1) Error(stop->line, "[" + stop->name + "] has no key: the run ends here");
    if (!stop && end == 1) Error(0, "no operation runs: there is no section [OPER1]");
    if (stop && end == 1) Error(stop->line, "[" + stop->name + "] has no key: no operation runs");

    for (size_t i = 0; i < listing_.size(); ++i) {
      const ProfileSection& section = listing_[i];
      if (!IsFirstOfItsName(i) || &section == stop) continue;
      const std::string& upper = upperNames_[i];
      const unsigned long long n = OperationNumber(upper);
      if (n > end) {
        Error(section.line,
              "[" + section.name + "] never runs: the run ends at " + last + ", since " + reason);
      } else if (n == 0 && LooksLikeOperation(upper)) {
        Error(section.line, "[" + section.name +
                                "] is never run: upd looks for OPER and the number without "
                                "blanks or leading zeros, from OPER1 on");
      } else if (section.line == 0) {
        Warn("keys before the first header", section.keys.front().line,
             "keys before the first section header belong to no operation and are never read");
      } else if (upper == script_key::kUpdateSection) {
        CheckUpdateSection(section);
      } else if (n == 0) {
        Warn("a section upd never reads", section.line,
             "section [" + section.name + "] is never read by upd");
      }
    }
  }

  // The settings of the whole script: ATOMIC, 0 or 1; CONFIRM, the seconds
  // of a watch that only a run with -d keeps; and PRODUCT and SEQUENCE,
  // which a signed script carries.
  void CheckUpdateSection(const ProfileSection& section) {
    for (const ProfileKey& key : section.keys) {
      const std::string upper = platform::AnsiUpperCase(key.name);
      if (upper == script_key::kProduct || upper == script_key::kSequence) continue;
      if (upper == script_key::kConfirm) {
        CheckConfirm(section, key);
      } else if (upper != script_key::kAtomic) {
        Warn("a key never read in [UPDATE]", key.line,
             key.name + " is never read in [" + section.name + "]: its keys are " +
                 script_key::kAtomic + ", " + script_key::kConfirm + ", " + script_key::kProduct +
                 " and " + script_key::kSequence);
      } else if (key.value != "0" && key.value != "1") {
        Warn("an ATOMIC value other than 0 and 1", key.line,
             Quoted(key.name, key.value) +
                 std::string(" makes the script one unit only when it is ") +
                 "neither empty nor 0: write 1 or 0");
      }
    }
  }

  // PRODUCT and SEQUENCE: a machine that trusts keys compares them with
  // its mark of the product, and refuses a signed script without them; a
  // script without a signature they do nothing for.
  void CheckRelease() {
    using namespace script_key;
    const ProfileSection* section = Listed(kUpdateSection);
    const std::string signature = SignatureFilePath(script_.FileName());
    const std::string product = script_.ReadString(kUpdateSection, kProduct, "");
    const std::string sequence = script_.ReadString(kUpdateSection, kSequence, "");
    const bool validSequence = sequence.empty() || ParseSequence(sequence);
    if (!validSequence)
      Error(LineOf(*section, kSequence), Quoted(kSequence, sequence) + " is no " + kSequenceRule +
                                             ": a machine that trusts keys refuses the script");
    if (platform::FileExists(signature)) {
      if (product.empty() || sequence.empty())
        Error(section ? section->line : 0,
              "the script is signed (" + ExtractFileName(signature) + " lies beside it), but [" +
                  kUpdateSection + "] names no " +
                  (product.empty() && sequence.empty() ? std::string(kProduct) + " and " + kSequence
                   : product.empty()                   ? kProduct
                                                       : kSequence) +
                  ": a machine that trusts keys refuses it");
      return;
    }
    for (const char* key : {kProduct, kSequence}) {
      const ProfileKey* listed = section ? ListedKey(*section, key) : nullptr;
      if (!listed || (std::string_view(key) == kSequence && !validSequence)) continue;
      Warn("PRODUCT or SEQUENCE in a script without a signature", listed->line,
           std::string(key) + " does nothing here: no signature lies beside the script (" +
               ExtractFileName(signature) +
               "), and a machine compares the sequence of a signed script alone");
    }
  }

  // Only the first key of a name is read; a bad value fails the run before
  // its first change, and the watch is kept only where upd starts the
  // application at the end.
  void CheckConfirm(const ProfileSection& section, const ProfileKey& key) {
    if (ListedKey(section, key.name) != &key) return;
    const std::string value = ConfirmValue(script_);
    if (value.empty()) return;
    if (!ConfirmSeconds(value)) {
      Error(key.line, Quoted(key.name, key.value) + " is no number of seconds from 1 to " +
                          std::to_string(kConfirmMaxSeconds) +
                          ": upd fails the run before its first change");
      return;
    }
    Warn("CONFIRM acts only with -d", key.line,
         Quoted(key.name, key.value) +
             " watches the application only where upd starts it at the end (-d, with -w or "
             "-z naming it): without, the run commits at once; upd-check --plan tells for a "
             "command line");
    if (const std::string atomic = script_.ReadString(section.name, script_key::kAtomic, "");
        atomic == "0")
      Warn("ATOMIC=0 beside CONFIRM", LineOf(section, script_key::kAtomic),
           "ATOMIC=0 does not keep the script from being one unit: " + key.name + " makes it one");
    for (const TOperation& operation : operations_) {
      const bool restarts =
          (operation.type == TOperationType::kCopy || operation.type == TOperationType::kIni) &&
          script_.ReadBool(operation.section, script_key::kRestartWindows, false);
      if (!restarts) continue;
      Warn("CONFIRM with a restart", key.line,
           Quoted(key.name, key.value) + " keeps no watch: [" + operation.section +
               "] asks for a restart (" + script_key::kRestartWindows +
               "), and then the application is not started; the run commits at once");
      break;
    }
  }

  // Why the run skips an operation section whose TYP names no type.
  void CheckSkipped(const ProfileSection& section, const std::string& type) {
    const size_t typeLine = LineOf(section, script_key::kTyp);
    if (!ListedKey(section, script_key::kTyp)) {
      Error(typeLine, "[" + section.name + "] has no TYP: the section is skipped");
    } else if (type.empty()) {
      Error(typeLine, "TYP is empty: the section is skipped");
    } else if (const std::string meant = UpperAZ(TrimControl(type));
               OperationType(meant) != TOperationType::kNone) {
      Error(typeLine, Quoted(script_key::kTyp, type) +
                          " is skipped: upd compares it byte for byte, letter case and blanks "
                          "inside quotes included; write TYP=" +
                          meant);
    } else {
      Error(typeLine,
            Quoted(script_key::kTyp, type) +
                " is no operation type (COPY, INI, REG or DELETE): the section is skipped");
    }
  }

  void CheckOperation(const TOperation& operation) {
    const ProfileSection& section = *Listed(operation.section);
    const std::string& type = operation.typ;
    if (operation.type == TOperationType::kNone) {
      CheckSkipped(section, type);
      return;
    }

    std::set<std::string> reported;
    for (const ProfileKey& key : section.keys) {
      const std::string upper = platform::AnsiUpperCase(key.name);
      if (!reported.insert(upper).second || HeaderLostToAMark(key)) continue;
      if (!OperationReadsKey(operation.type, upper))
        Warn("a key never read in its section", key.line,
             key.name + " is never read in " + (type == "INI" ? "an " : "a ") + type + " section" +
                 MarkNote(key.name));
      else if (key.cut)
        Error(key.line, "the value of " + key.name +
                            " is longer than 2047 characters: upd reads only the first 2047");
    }
    switch (operation.type) {
      case TOperationType::kCopy:
        CheckCopy(section);
        break;
      case TOperationType::kIni:
        CheckIni(section);
        break;
      case TOperationType::kReg:
        CheckReg(section);
        break;
      case TOperationType::kDelete:
        CheckDelete(section);
        break;
      case TOperationType::kNone:
        break;
    }
  }

  // The writer refuses texts that would not read back as the one entry;
  // each text is asked alone, so the finding stands on its own line.
  void CheckStorable(const ProfileSection& section) {
    const std::string texts[3] = {script_.ReadString(section.name, script_key::kSection, ""),
                                  script_.ReadString(section.name, script_key::kParam, ""),
                                  script_.ReadString(section.name, script_key::kValue, "")};
    const char* keys[3] = {script_key::kSection, script_key::kParam, script_key::kValue};
    for (int i = 0; i < 3; ++i) {
      std::string alone[3];
      alone[i] = texts[i];
      if (platform::ProfileEntryStorable(alone[0], alone[1], alone[2])) continue;
      Error(LineOf(section, keys[i]),
            Quoted(keys[i], texts[i]) +
                " cannot be stored as one entry that reads back by the same names: upd refuses "
                "the write, and the run ends with this operation");
    }
  }

  // Whether an INI write at target writes the script. The file system is
  // asked once per target: the sections of a long script mostly write the
  // same few files, and each asking costs Wine a look into the folders.
  bool WritesScript(const std::string& target) {
    const auto [known, isNew] = writesScript_.try_emplace(target);
    if (isNew) known->second = WritesTheScript(target, script_.FileName());
    return known->second;
  }

  // The files a run of upd lying beside the script keeps for itself.
  std::vector<std::string> OwnFiles() const {
    const std::string toolDir = ExtractFilePath(script_.FileName());
    return {JournalPath(toolDir), LogFilePath(toolDir), FolderLockPath(toolDir)};
  }

  // The application directory of upd lying beside the script, run without
  // -w or -z, or with a program in the parent folder: the usual layout.
  std::string DefaultAppDir() const {
    std::vector<std::string> openingLines;
    return ReadRunSettings({}, ExtractFilePath(script_.FileName()), &openingLines).FAppDir;
  }

  // Allowed, and used as written, but seldom meant: worth a look before
  // the script ships.
  void WarnOutside(size_t line, const std::string& file, const char* does) {
    Warn("a FILE outside the application folder", line,
         Quoted(script_key::kFile, file) + " lies outside the application folder: upd " + does +
             " there, as written");
  }

  void CheckRestart(const ProfileSection& section) {
    const std::string text = script_.ReadString(section.name, script_key::kRestartWindows, "");
    if (!text.empty() && !ReadIntegerValue(text))
      Error(LineOf(section, script_key::kRestartWindows),
            Quoted(script_key::kRestartWindows, text) +
                " is no number: it requests no restart (1 does, 0 does not)");
  }

  void CheckCopy(const ProfileSection& section) {
    const std::string file = script_.ReadString(section.name, script_key::kFile, "");
    const size_t fileLine = LineOf(section, script_key::kFile);
    if (file.empty())
      Error(fileLine, "COPY without FILE replaces nothing");
    else if (ExtractFileName(file).empty())
      Error(fileLine,
            Quoted(script_key::kFile, file) + " names a directory, no file: nothing is replaced");
    else if (platform::IsAbsoluteDirectory(ExtractFilePath(file)) || ClimbsOut(file))
      WarnOutside(fileLine, file, "replaces the file");
    const std::string source = script_.ReadString(section.name, script_key::kSource, "");
    if (const std::string refused = source.empty() ? "" : SourceRefusal(source); !refused.empty())
      Error(LineOf(section, script_key::kSource),
            Quoted(script_key::kSource, source) + " is refused, " + refused +
                ": nothing is replaced and the copy fails; SOURCE names where the new file lies "
                "below the update folder");
    const std::string shutdown = script_.ReadString(section.name, script_key::kShutdown, "");
    const std::string upper = UpperAZ(shutdown);
    if (upper == "0" || upper == "NO" || upper == "FALSE" || upper == "N" || upper == "OFF")
      Warn("a SHUTDOWN value that closes the application all the same",
           LineOf(section, script_key::kShutdown),
           Quoted(script_key::kShutdown, shutdown) +
               " closes the application all the same: any value does; leave the key out to "
               "keep it running");
    const std::string checksum = script_.ReadString(section.name, script_key::kSha256, "");
    if (!checksum.empty() && !IsSha256Text(checksum))
      Error(LineOf(section, script_key::kSha256),
            Quoted(script_key::kSha256, checksum) +
                " is no SHA-256 checksum, which is 64 hexadecimal digits" +
                ChecksumFault(checksum) +
                ": the new file is never put in place and the copy fails; upd-check --hash "
                "writes the right one");
    CheckRestart(section);
  }

  void CheckDelete(const ProfileSection& section) {
    const std::string file = script_.ReadString(section.name, script_key::kFile, "");
    const size_t fileLine = LineOf(section, script_key::kFile);
    if (file.empty()) {
      Error(fileLine, "DELETE without FILE removes nothing, and counts as failed");
      return;
    }
    const std::string refused = DeleteTarget(file, "").refused;
    if (!refused.empty())
      Error(fileLine, Quoted(script_key::kFile, file) + ": upd refuses the removal, since " +
                          refused + "; the operation counts as failed");
  }

  void CheckIni(const ProfileSection& section) {
    const std::string file = script_.ReadString(section.name, script_key::kFile, "");
    const size_t fileLine = LineOf(section, script_key::kFile);
    if (file.empty()) {
      Error(fileLine, "INI without FILE writes nothing");
    } else if (file[0] == '/' || file[0] == '\\' || (file.size() > 1 && file[1] == ':')) {
      Warn("an INI FILE joined to the application directory as text", fileLine,
           Quoted(script_key::kFile, file) +
               " is joined to the application directory as text: upd writes "
               "<application directory>" +
               file);
    }
    if (ClimbsOut(file)) WarnOutside(fileLine, file, "writes the file");
    if (!file.empty() && WritesScript(IniTargetPath(DefaultAppDir(), file)))
      Warn("an INI FILE that is the script itself", fileLine,
           Quoted(script_key::kFile, file) +
               " is the update script itself, where upd lies beside it: the run reads the "
               "script again after this write, so the rest of the run may differ from what "
               "upd-check and upd-check --plan show");
    if (!file.empty())
      for (const std::string& own : OwnFiles())
        if (WritesTheScript(IniTargetPath(DefaultAppDir(), file), own))
          Error(fileLine, Quoted(script_key::kFile, file) + " is " + ExtractFileName(own) +
                              ", a file upd keeps for itself, where upd lies beside the script: "
                              "a unit refuses it, and a plain run's write is lost or undoes "
                              "what it keeps");
    if (!file.empty()) CheckStorable(section);
    const std::string param = script_.ReadString(section.name, script_key::kParam, "");
    if (!IsVersionEntry(param) && UpperAZ(param) == "VERSIONUPDATE")
      Warn("a PARAM spelt like the version entry", LineOf(section, script_key::kParam),
           Quoted(script_key::kParam, param) +
               " is not the version entry VersionUpdate (letter case counts): it is written "
               "even after a failed COPY");
    for (const char* key : {script_key::kSection, script_key::kParam})
      if (!file.empty() && script_.ReadString(section.name, key, "").empty())
        Warn("an INI entry without SECTION or PARAM", LineOf(section, key),
             std::string("no ") + key + ": the entry is written with an " +
                 (std::string_view(key) == script_key::kSection ? "empty section name"
                                                                : "empty key name"));
    CheckRestart(section);
  }

  void CheckReg(const ProfileSection& section) {
    if (script_.ReadString(section.name, script_key::kKey, "").empty())
      Error(LineOf(section, script_key::kKey), "REG without KEY writes nothing");

    const std::string rootText = script_.ReadString(section.name, script_key::kRoot, "");
    const size_t rootLine = LineOf(section, script_key::kRoot);
    if (!rootText.empty()) {
      const std::optional<int32_t> root = ReadIntegerValue(rootText);
      if (!root) {
        std::string hint;
        if (AllDigits(rootText) && rootText.size() <= 10 && std::stoull(rootText) <= 0xFFFFFFFFull)
          if (auto name = platform::RootKeyName(static_cast<uint32_t>(std::stoull(rootText))))
            hint = "; decimals stop at 2147483647, for " + *name + " write $" +
                   HexOf(std::stoull(rootText));
        Error(rootLine, Quoted(script_key::kRoot, rootText) +
                            " is no number: the value goes below HKEY_CURRENT_USER" + hint);
      } else if (!platform::RootKeyName(static_cast<uint32_t>(*root))) {
        std::string hint;
        if (auto hex = ParseInteger("$" + rootText);
            hex && platform::RootKeyName(static_cast<uint32_t>(*hex)))
          hint = "; the number is decimal, for " +
                 *platform::RootKeyName(static_cast<uint32_t>(*hex)) + " write $" + rootText;
        Error(rootLine, Quoted(script_key::kRoot, rootText) + " reads as " + std::to_string(*root) +
                            ", the number of no root key: nothing is written" + hint);
      }
    }

    const std::string operText = script_.ReadString(section.name, script_key::kOper, "");
    const size_t operLine = LineOf(section, script_key::kOper);
    const std::optional<int32_t> oper = ReadIntegerValue(operText);
    if (operText.empty())
      Error(operLine, "REG without OPER writes nothing (1 text, 2 integer, 3 floating-point)");
    else if (!oper)
      Error(operLine, Quoted(script_key::kOper, operText) + " is no number: nothing is written");
    else if (*oper < 1 || *oper > 3)
      Error(operLine, Quoted(script_key::kOper, operText) +
                          " is none of 1 (text), 2 (integer) and 3 (floating-point): " +
                          (*oper < 1 ? "nothing is written" : "the key is made, no value"));
    if (oper == 2 || oper == 3) CheckIntegerValue(section, *oper);
  }

  void CheckIntegerValue(const ProfileSection& section, int32_t oper) {
    const std::string text = script_.ReadString(section.name, script_key::kValue, "");
    const size_t line = LineOf(section, script_key::kValue);
    const std::string zero = oper == 2 ? "0" : "0.0";
    if (!ListedKey(section, script_key::kValue)) {
      Warn("a REG number without VALUE", line, "no VALUE: " + zero + " is written");
      return;
    }
    const std::optional<int32_t> value = ReadIntegerValue(text);
    if (!value) {
      std::string hint;
      if (AllDigits(text) && text.size() <= 10 && std::stoull(text) <= 0xFFFFFFFFull)
        hint = "; the integer reading takes 32 bits in hexadecimal ($" + HexOf(std::stoull(text)) +
               ") but decimals only up to 2147483647";
      Error(line, Quoted(script_key::kValue, text) + " is no integer by the number rule: " + zero +
                      " is written" + hint);
    } else if (oper == 3 && *value < 0 && text.find('-') == std::string::npos) {
      Warn("a floating-point VALUE that reads as negative", line,
           Quoted(script_key::kValue, text) + " reads as " + std::to_string(*value) +
               " (32 bits, two's complement): " + std::to_string(*value) + ".0 is written");
    }
  }

  // What keeps a value from being a checksum, for a value that is none.
  static std::string ChecksumFault(const std::string& value) {
    if (value.size() != 64) return " (this has " + std::to_string(value.size()) + " characters)";
    const size_t other = value.find_first_not_of("0123456789abcdefABCDEF");
    return other == std::string::npos ? "" : std::string(" ('") + value[other] + "' is none)";
  }

  static std::string HexOf(unsigned long long value) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    do {
      out.insert(out.begin(), digits[value % 16]);
      value /= 16;
    } while (value);
    return out;
  }

  TIniFile script_;
  std::vector<ProfileSection> listing_;
  std::vector<std::string> upperNames_;                                 // of listing_, upper-cased
  std::unordered_map<std::string, const ProfileSection*> firstByName_;  // by upper-cased name
  std::vector<TOperation> operations_;                  // those the run reaches, in run order
  std::unordered_map<std::string, bool> writesScript_;  // INI target -> WritesTheScript
  std::vector<Diagnostic> found_;
};

}  // namespace

namespace {

// A script of many repeated keys, or of many sections after a gap, would
// otherwise give a finding per line: of each kind the first ones are shown,
// then one line counts them all.
constexpr size_t kShownOfAKind = 20;

std::vector<Diagnostic> Summarised(std::vector<Diagnostic> found) {
  struct Count {
    size_t all = 0;
    size_t firstLine = 0;
    Diagnostic::Severity severity = Diagnostic::kWarning;
  };
  std::unordered_map<std::string, Count> counts;
  std::vector<std::string> summarised;  // kinds in the order they overflowed
  std::vector<Diagnostic> shown;
  for (Diagnostic& d : found) {
    if (!d.kind.empty()) {
      Count& count = counts[d.kind];
      if (++count.all == 1) count = {1, d.line, d.severity};
      if (count.all == kShownOfAKind + 1) summarised.push_back(d.kind);
      if (count.all > kShownOfAKind) continue;
    }
    shown.push_back(std::move(d));
  }
  const std::string onlyFirst =
      " in all; only the first " + std::to_string(kShownOfAKind) + " are shown";
  for (const std::string& kind : summarised) {
    const Count& count = counts[kind];
    const std::string line = std::to_string(count.firstLine);
    const std::string all = std::to_string(count.all);
    if (count.severity == Diagnostic::kWarning)
      shown.push_back({0, Diagnostic::kWarning,
                       "the warning of line " + line + " (" + kind + ") is given " + all +
                           " times" + onlyFirst});
    else
      shown.push_back(
          {0, Diagnostic::kError,
           "errors like the one of line " + line + " are given " + all + " times" + onlyFirst});
  }
  return shown;
}

}  // namespace

std::vector<Diagnostic> CheckScript(const std::string& path) {
  std::vector<ProfileSection> listing;
  std::string error, bytes;
  if (!platform::ListProfile(path, &listing, &error, &bytes))
    return {{0, Diagnostic::kError, "cannot read the script: " + error}};
  // Every key is read from the bytes listed, as upd reads a script it has
  // taken whole: the file is read once, however many keys the check asks
  // for, and the readings cannot disagree with the listing. The check never
  // writes the script, so the bytes stay what the file holds.
  TIniFile script(path, std::make_shared<const platform::ProfileSnapshot>(bytes));
  return Summarised(Checker(std::move(script), std::move(listing)).Run());
}

std::string FormatDiagnostic(const std::string& script, const Diagnostic& d) {
  std::string text = script + ":";
  if (d.line > 0) text += std::to_string(d.line) + ":";
  text += d.severity == Diagnostic::kError ? " error: " : " warning: ";
  return text + d.text;
}

int CheckExitStatus(const std::vector<Diagnostic>& diagnostics) {
  int status = 0;
  for (const Diagnostic& d : diagnostics) status = std::max(status, d.severity + 1);
  return status;
}
