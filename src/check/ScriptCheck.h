#pragma once
#include <cstddef>
#include <string>
#include <vector>

/// One finding about an update script.
struct Diagnostic {
  enum Severity { kWarning, kError };
  size_t line;  // counted from 1; 0 for the script as a whole
  Severity severity;
  std::string text;
  /// What a warning is about, the same for every warning of its kind (for
  /// an error, the place in the checker that found it); a kind shown many
  /// times is summarised (see CheckScript).
  std::string kind = {};
};

/// Every silent pitfall of the update script at path, read as upd reads it,
/// in line order. An unreadable script gives one error. Of the findings of
/// one kind only the first 20 are given, then one that counts them all.
std::vector<Diagnostic> CheckScript(const std::string& path);

/// "SCRIPT:LINE: warning: text", the form compilers use.
std::string FormatDiagnostic(const std::string& script, const Diagnostic& diagnostic);

/// 0 without findings, 1 with warnings only, 2 with an error.
int CheckExitStatus(const std::vector<Diagnostic>& diagnostics);
