#pragma once
#include <string>

#include "platform/forms.h"

/// The main window: a status label, the run-log list and the button
/// "Koniec". It owns the operation loop, which runs once per window.
class TFrmMain : public platform::TForm {
 public:
  TFrmMain();

  /// Runs the update script at path once; every later call returns at once.
  /// A failure of an operation ends the loop and passes on to the caller.
  void WykonajPlikKonfiguracyjny(const std::string& path);
  /// The run log's sink: appends the line and lets pending events be handled.
  void AddToListBox(const std::string& line);
  /// Starts the run on the window's first activation.
  void FormActivate();
  /// Puts the run log so far, the start-up's lines, into the list, so that
  /// the window never appears with an empty one.
  void FormShow();
  void FormCreate() {}
  /// Closing the main window ends the tool once the run has returned.
  void btExitClick() { Close(); }

  platform::TLabel lbInfo;
  platform::TButton btExit;
  platform::TListBox ListBox1;
  bool FExecuted = false;
};
