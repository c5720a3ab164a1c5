#pragma once
#include <map>
#include <string>
#include <vector>

#include "support/TempDir.h"

/// One end-to-end run of the built tool: a temporary tree with the target
/// application's folder APP/ and, inside it, the tool folder APP/update/
/// holding a copy of upd (upd.exe under Wine, see Wine.h). Tests write files
/// by paths relative to the root, run the copy, and compare log.dat with
/// expected lines in which these placeholders stand for what differs between
/// machines and targets:
///   {ROOT} {APP} {TOOL}   the folders as the tool sees them, ending in a delimiter
///   {ROOTUP} {APPUP} {TOOLUP}   the same with a to z upper-cased
///   {/}    the path delimiter: "/", or "\" under Wine
///   {EXE}  the suffix of program files: empty, or ".exe" under Wine
///   {TS}   a timestamp text
class Scenario {
 public:
  struct Result {
    int exitCode = -1;
    /// What the tool told of failures: its stderr, and under Wine after it
    /// one "title: text" line per box (failure or information), the way the
    /// Linux build writes such a failure to stderr.
    std::string stderrText;
    /// What it wrote to standard output; a Windows program has none and
    /// shows such texts in a box instead.
    std::string stdoutText;
    /// Boxes found and dismissed (Wine only).
    int boxes = 0;
  };

  Scenario();

  /// This machine's path of a file below the root ("app/shop"); Expand
  /// gives the tool's own spelling of "{ROOT}app/shop".
  std::string Path(const std::string& relative) const;
  void Write(const std::string& relative, const std::string& content) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  /// An INI file that the tool wrote, with LF line ends: the Windows profile
  /// functions write every line of a file they change back with CR LF.
  std::string ReadIni(const std::string& relative) const;

  /// Runs the tool with these arguments; {ROOT} and the like are expanded in
  /// them. Extra environment entries are added to the test's own. The
  /// registry store lies in registry/ below the root unless env names
  /// another UPD_REGISTRY_DIR.
  Result Run(const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env = {}) const;
  /// The same, with the tool started through a wrapper command (its words
  /// come first, then the tool's path and the arguments).
  Result RunThrough(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}) const;

  /// The same with the tool installed outside the application, at
  /// {ROOT}bin/upd (upd.exe under Wine), as a package installs it where
  /// only root may change it; the update folder is named with -u in args.
  Result RunInstalled(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {},
                      const std::vector<std::string>& wrapper = {}) const;
  /// The installed tool's path on this machine.
  std::string InstalledTool() const;

  /// log.dat as lines, each of which must end in CR LF.
  std::vector<std::string> LogLines() const;
  /// Whether the finish asked for a restart (recorded, never performed).
  bool RestartRequested() const;

  /// Placeholders replaced; {TS} is left for the comparison. This is the one
  /// place where a path of this machine becomes the tool's spelling of it.
  std::string Expand(const std::string& text) const;
  /// Compares log.dat with the expected lines, line by line.
  void ExpectLog(const std::vector<std::string>& expected) const;
  /// The same for the first lines only.
  void ExpectLogStartsWith(const std::vector<std::string>& expected) const;
  const TempDir& root() const { return root_; }

 private:
  Result RunProgram(const std::string& program, const std::vector<std::string>& wrapper,
                    const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env) const;
  void CompareLog(const std::vector<std::string>& expected, bool whole) const;

  TempDir root_;
};
