#pragma once
#include <ostream>
#include <string>
#include <vector>

/// Prints what upd, lying in toolDir (ending in a delimiter) and started with
/// these arguments, would do: its settings, then per operation in run order
/// every path resolved, whether each new file is there, the INI entries and
/// the registry values with their data bytes, and the finish. Reads files,
/// never changes one, and terminates no process. Returns 0, or 2 when the
/// script cannot be read.
int PrintPlan(std::ostream& out, const std::vector<std::string>& updArguments,
              const std::string& toolDir);
