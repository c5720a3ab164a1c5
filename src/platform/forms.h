#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "RunLog.h"

// The window toolkit the tool needs: one fixed-size dialog holding static
// texts, push buttons and lists of text lines, and the application object that
// runs its event loop. Controls keep their state here, so that a form that is
// never shown (silent mode) works without any display; the native window and
// its controls exist only from Show on.
namespace platform {

/// Position and size in pixels at 96 pixels per inch, relative to the form's
/// client area (for a form: its client size, Left and Top unused).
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

class TForm;

/// The native side of one control; each backend defines it. Owned by the form.
struct Peer;

/// A static text whose size follows its caption.
class TLabel {
 public:
  TLabel(TForm& owner, TRect bounds, std::string caption, TFont font);
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  /// Where the control is: from the toolkit once shown, else as stored.
  TRect BoundsRect() const;

 private:
  friend class TForm;
  TRect bounds_;
  std::string caption_;
  TFont font_;
  Peer* peer_ = nullptr;
};

/// A push button; the default one is pressed by the Enter key.
class TButton {
 public:
  TButton(TForm& owner, TRect bounds, std::string caption, bool isDefault);
  const std::string& Caption() const { return caption_; }
  TRect BoundsRect() const;
  std::function<void()> OnClick;

 private:
  friend class TForm;
  TRect bounds_;
  std::string caption_;
  bool default_;
  Peer* peer_ = nullptr;
};

/// A list of text lines, kept in the order they were added, one selectable.
class TListBox {
 public:
  TListBox(TForm& owner, TRect bounds, int itemHeight);
  const TStringList& Items() const { return items_; }
  void Add(std::string_view line);
  /// Shows a copy of the lines, which shares their storage (see TStringList).
  void Assign(const TStringList& lines);
  /// Index of the first line in view: the list never scrolls by itself.
  int TopIndex() const;
  TRect BoundsRect() const;

 private:
  friend class TForm;
  TRect bounds_;
  int itemHeight_;
  TStringList items_;
  Peer* peer_ = nullptr;
};

/// A dialog of fixed size with a close box and no minimise or maximise box,
/// centred on the desktop when shown. Controls are added in tab order by
/// constructing them with the form as owner; they must not outlive it.
class TForm {
 public:
  TForm(std::string caption, TRect client, TFont font);
  ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const std::string& Caption() const { return caption_; }
  /// Client area as the toolkit has it once shown (Left/Top: its place on
  /// the screen), else as stored.
  TRect ClientRect() const;
  bool Visible() const;

  /// Asks the form to close; the event loop ends once the handler that
  /// asked has returned, never in the middle of one.
  void Close();
  bool CloseRequested() const { return closeRequested_; }

  /// Runs each time the form is about to be shown, before it appears.
  std::function<void()> OnShow;
  /// Runs each time the form becomes the active window.
  std::function<void()> OnActivate;

 private:
  friend class TLabel;
  friend class TButton;
  friend class TListBox;
  friend struct Application;
  struct Native;

  void Show();
  void Add(TLabel& control);
  void Add(TButton& control);
  void Add(TListBox& control);

  std::string caption_;
  TRect client_;
  TFont font_;
  std::vector<TLabel*> labels_;
  std::vector<TButton*> buttons_;
  std::vector<TListBox*> lists_;
  bool closeRequested_ = false;
  Native* native_ = nullptr;
};

/// The application object: the display, the event loop and the failure box.
struct Application {
  /// Connects to the display once; false, with the reason, when there is
  /// none that a user sees (on Windows: a window station that is not
  /// visible). Only window mode calls it.
  static bool OpenDisplay(std::string* reason);
  /// Shows the form and handles events until it has been closed. A failure
  /// escaping an event handler is shown with ShowError and the loop goes on.
  static void Run(TForm& mainForm);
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
