#pragma once
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/TempDir.h"

/// Whether the scenarios run the Windows program under Wine
/// (UPD_SCENARIO_TARGET=wine, the program named by UPD_WINE_EXE) instead of
/// the Linux program of this build.
bool UnderWine();

/// The body of a PEM text on one line, without its header and footer: how
/// a Windows machine keeps a trusted public key.
std::string Base64Body(const std::string& pem);

/// How a Windows program under Wine spells a path of this machine: Wine's
/// drive Z: is the Linux root ("/tmp/a/" gives "Z:\tmp\a\").
std::string WinePath(const std::string& linuxPath);

/// The one Wine session of a test run, made on first use and ended with the
/// process: a private prefix in a temporary folder (made once by wineboot,
/// never ~/.wine), a persistent wineserver that keeps every later start
/// fast, and an Xvfb display of its own for the windows and failure boxes.
class WineSession {
 public:
  static WineSession& Get();

  /// The environment of every Windows program of the session.
  const Environment& Env() const { return env_; }
  /// Runs a Windows program (a Linux path) or a program of Wine ("reg").
  CommandResult Run(const std::vector<std::string>& args,
                    std::chrono::seconds limit = std::chrono::seconds(60)) const;
  /// Finds every shown window of this title that is not in *handled yet,
  /// sends Enter to each (to that window only: a box on its way out must
  /// not pass the key to the window below it), adds it to *handled and
  /// returns the texts the windows showed, one per window.
  std::vector<std::string> DismissWindows(const std::string& title,
                                          std::set<std::string>* handled) const;
  /// Ids of the shown windows of this title on the session's display.
  std::vector<std::string> FindWindows(const std::string& title) const;
  /// Runs a command of X (xdotool, import) on the session's display.
  CommandResult RunX(const std::vector<std::string>& args) const;

  WineSession(const WineSession&) = delete;
  WineSession& operator=(const WineSession&) = delete;

 private:
  WineSession();
  ~WineSession();
  void StartDisplay();
  void Stop();

  TempDir folder_;
  Environment env_;
  int xvfb_ = -1;
};
