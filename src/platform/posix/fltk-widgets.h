#pragma once
#include "platform/common/forms-handler.h"
// The FLTK widgets behind the forms of forms.h: every control's native side
// is one of them, and the form's native side is its window, which owns them.
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>

#include <functional>
#include <string>

#include "platform/forms.h"

namespace platform {

struct Peer {};

/// The sans-serif face and pixel size that stand in for a stored font.
Fl_Font FaceOf(const TFont& font);
int PixelSizeOf(const TFont& font);

/// A static text that sizes itself to its caption, left and top fixed.
class LabelWidget : public Fl_Box, public Peer {
 public:
  LabelWidget(const TRect& bounds, const TFont& font);
  void SetText(const std::string& text);
  void draw() override;

 private:
  std::string text_;
};

/// A push button; the default one has a dark frame and is pressed by Enter
/// from anywhere in its window.
class ButtonWidget : public Fl_Button, public Peer {
 public:
  ButtonWidget(const TRect& bounds, const std::string& caption, const TFont& font, bool isDefault);
  int handle(int event) override;
  void draw() override;

 private:
  bool default_;
};

/// A list of text lines in rows of fixed height, drawn as they are (no
/// formatting codes); it leaves Enter to the default button.
class ListWidget : public Fl_Hold_Browser, public Peer {
 public:
  ListWidget(const TRect& bounds, int itemHeight, const TFont& font);
  int handle(int event) override;

 protected:
  int item_height(void* item) const override;
  int item_width(void* item) const override;
  void item_draw(void* item, int x, int y, int w, int h) const override;

 private:
  int itemHeight_;
};

/// The form's window: fixed size, closed only by its close box, activated
/// whenever it receives the keyboard focus from outside.
struct TForm::Native : Fl_Double_Window {
  explicit Native(TForm& form);
  int handle(int event) override;
  void draw() override;
  /// Whether the window has been painted since it was shown.
  bool Painted() const { return painted_; }
  /// Shows the window centred on the desktop, without minimise or maximise.
  void ShowCentred();
  /// Whether the window was activated since the last call.
  bool TakeActivation();

 private:
  bool activated_ = false;
  bool painted_ = false;
};

}  // namespace platform
