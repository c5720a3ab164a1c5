#pragma once
#include <map>
#include <string>

#include "support/Scenario.h"

/// An update that may be one unit ([UPDATE] ATOMIC=1), laid out in a
/// scenario: three replacements with their checksums (shop, lib.so, and
/// plugins/x.so, whose new file lies in plugins/ below the tool folder,
/// installed for the first time into a new folder), an INI entry into an
/// existing file and one into a new file, a registry value over an existing
/// one and a new one in a new key, and the removal of old.so.
struct UnitUpdate {
  bool atomic = true;

  /// The registry key of the scenario: under Wine all scenarios share one
  /// registry, so each has a key of its own.
  static std::string Key(const Scenario& s);
  std::string Script(const Scenario& s) const;
  void LayOut(const Scenario& s) const;
  /// The new files, by their path below the root, in the tool folder.
  static const std::map<std::string, std::string>& NewFiles();
};

/// Every file and folder below the root with its bytes and mode, but those
/// every run writes anew (log.dat, the registry store, the recorders' files,
/// a trace).
std::map<std::string, std::string> Files(const Scenario& s);

/// The registry below the scenario's key, as text to compare.
std::string Registry(const Scenario& s);

/// Empty when everything the update writes is in place and nothing of the
/// run is left (journal, backups, new files beside the tool); else what
/// differs. (A temporary file of a write that a kill cut short is the
/// writer's, as in any run.) kept: a path below the root under a backup's
/// name that was there before the run, and stays.
std::string NotAllNew(const Scenario& s, const std::string& kept = "");

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
