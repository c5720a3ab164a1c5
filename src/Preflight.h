#pragma once
#include <set>
#include <string>
#include <vector>

#include "IniFile.h"
#include "Journal.h"
#include "Script.h"

// What an all-or-nothing run checks before its first change, and the changes
// it will make, for the journal. upd-check --plan shows the same.

struct TPreflight {
  /// Why the run may not start ("OPER2: Source not found:/opt/shop/update/X");
  /// empty when nothing stands in its way.
  std::vector<std::string> findings;
  /// The COPY sections whose new file is gone while the old one already
  /// matches their SHA256: applied by an earlier run, passed over, with a line
  /// each ("OPER1: Already applied:/opt/shop/shop").
  std::set<unsigned long long> applied;
  std::vector<std::string> appliedLines;
  /// Every change the run makes, in order.
  std::vector<TJournalStep> steps;
  /// How many operation sections the walk reaches: the run must reach as many.
  unsigned long long operations = 0;
};

/// Walks the script as the run will, changing nothing, with the application
/// folder and the tool folder of the run. Files are known by what they are,
/// not by how they are spelled. ownFiles are the files the run keeps for
/// itself (its journal, lock and log.dat), which no section may write.
TPreflight RunPreflight(const TIniFile& script, const std::string& appDir,
                        const std::string& toolDir, const std::vector<std::string>& ownFiles);
