#pragma once
#include <string>

#include "platform/dialog.h"

/// The main window: the status text lbInfo, the run-log list ListBox1 and the
/// button btExit, "Koniec". It owns the operation loop, which runs once per
/// window.
class TFrmMain : public platform::Dialog {
 public:
  TFrmMain();

  /// Runs the update script at path once; every later call returns at once.
  /// A failure of an operation ends the loop and passes on to the caller.
  void WykonajPlikKonfiguracyjny(const std::string& path);
  /// The run log's sink: appends the line to ListBox1 and lets pending
  /// events be handled.
  void AddToListBox(const std::string& line);
  /// Starts the run on the window's first activation.
  void FormActivate();
  /// Puts the run log so far, the start-up's lines, into ListBox1, so that
  /// the window never appears with an empty list.
  void FormShow();
  void FormCreate() {}
  /// Closing the main window ends the tool once the run has returned.
  void btExitClick() { Close(); }

  bool FExecuted = false;
};
