#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "RunLog.h"

// The one window the tool shows: a fixed dialog with a status text, a list of
// log lines and one button. The core says what it shows; each backend draws
// it from the layout. The dialog keeps its texts itself, so that one that is
// never shown (silent mode) works without any display; the native window
// exists only from the first show on.
namespace platform {

/// Position and size in pixels at 96 pixels per inch, relative to the
/// dialog's client area (for the client: its size, Left and Top unused).
struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

struct TFont {
  std::string Name = "Tahoma";
  int Height = -11;  // negative: character height in pixels
  bool Bold = false;
};

/// Everything the backends draw: texts, places and fonts. The status text
/// keeps its corner and takes the size of its text; the button is the
/// default one, pressed by Enter.
struct DialogLayout {
  std::string caption;
  TRect client;
  TFont font;  // of the button and the list
  std::string status;
  TRect statusBounds;
  TFont statusFont;
  std::string button;
  TRect buttonBounds;
  TRect listBounds;
  int lineHeight = 13;
};

/// Fixed size, a close box and no minimise or maximise box, centred on the
/// desktop when shown. The list never scrolls by itself.
class Dialog {
 public:
  explicit Dialog(DialogLayout layout);
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const std::string& Caption() const { return layout_.caption; }
  const std::string& Status() const { return status_; }
  void SetStatus(std::string text);
  const TStringList& Lines() const { return lines_; }
  void AppendLine(std::string_view line);
  /// Shows a copy of the lines, which shares their storage (see TStringList).
  void SetLines(const TStringList& lines);
  /// Index of the first line in view.
  int TopIndex() const;

  /// Where the parts are: from the toolkit once shown, else as laid out.
  /// The client's Left and Top: its place on the screen once shown.
  TRect ClientRect() const;
  TRect StatusRect() const;
  TRect ButtonRect() const;
  TRect ListRect() const;
  bool Visible() const;

  /// Asks the dialog to close; the event loop ends once the handler that
  /// asked has returned, never in the middle of one.
  void Close() { closeRequested_ = true; }
  bool CloseRequested() const { return closeRequested_; }

  /// Runs each time the dialog is about to be shown, before it appears.
  std::function<void()> OnShow;
  /// Runs each time the dialog becomes the active window.
  std::function<void()> OnActivate;
  /// Runs when the button is pressed (click or Enter).
  std::function<void()> OnButton;

 private:
  friend struct Application;
  struct Native;

  void Show();

  DialogLayout layout_;
  std::string status_;
  TStringList lines_;
  bool closeRequested_ = false;
  Native* native_ = nullptr;
};

/// The application object: the display, the event loop and the failure box.
struct Application {
  /// Connects to the display once; false, with the reason, when there is
  /// none that a user sees (on Windows: a window station that is not
  /// visible). Only window mode calls it.
  static bool OpenDisplay(std::string* reason);
  /// Shows the dialog and handles events until it has been closed. A failure
  /// escaping an event handler is shown with ShowError and the loop goes on.
  static void Run(Dialog& dialog);
  /// Handles every event that is waiting, then returns; a no-op while no
  /// display is open.
  static void ProcessMessages();
  /// A message box with a stop icon and an OK button, under title; true once
  /// it has been dismissed. Where no box can be seen (no display, or on
  /// Windows a window station that is not visible) the failure goes to
  /// standard error as "title: text" instead, and the result is false.
  static bool ShowError(const std::string& title, const std::string& text);
  /// The application's title: the program's file name without extension.
  static std::string Title();
};

}  // namespace platform
