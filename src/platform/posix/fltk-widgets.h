#pragma once
// The FLTK widgets of the window module: the dialog's window and the parts
// inside it, which it owns.
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>

#include <string>

#include "platform/posix/window-module.h"

namespace platform {

/// The sans-serif face and pixel size that stand in for a font of the layout.
Fl_Font FaceOf(const UpdFont& font);
int PixelSizeOf(const UpdFont& font);

/// A static text that sizes itself to its caption, left and top fixed.
class LabelWidget : public Fl_Box {
 public:
  LabelWidget(const UpdRect& bounds, const UpdFont& font);
  void SetText(const std::string& text);
  void draw() override;

 private:
  std::string text_;
};

/// A push button; the default one has a dark frame and is pressed by Enter
/// from anywhere in its window.
class ButtonWidget : public Fl_Button {
 public:
  ButtonWidget(const UpdRect& bounds, const std::string& caption, const UpdFont& font,
               bool isDefault);
  int handle(int event) override;
  void draw() override;

 private:
  bool default_;
};

/// A list of text lines in rows of fixed height, drawn as they are (no
/// formatting codes); it leaves Enter to the default button.
class ListWidget : public Fl_Hold_Browser {
 public:
  ListWidget(const UpdRect& bounds, int itemHeight, const UpdFont& font);
  int handle(int event) override;

 protected:
  int item_height(void* item) const override;
  int item_width(void* item) const override;
  void item_draw(void* item, int x, int y, int w, int h) const override;

 private:
  int itemHeight_;
};

/// The dialog's window: fixed size, closed only by its close box (onClose is
/// told), activated whenever it receives the keyboard focus from outside.
class DialogWindow : public Fl_Double_Window {
 public:
  DialogWindow(const std::string& caption, int width, int height, UpdCallback onClose,
               void* context);
  int handle(int event) override;
  void draw() override;
  /// Whether the window has been painted since it was shown.
  bool Painted() const { return painted_; }
  /// Shows the window centred on the desktop, without minimise or maximise.
  void ShowCentred();
  /// Whether the window was activated since the last call.
  bool TakeActivation();
  /// What the window's callbacks are given.
  void* Context() const { return context_; }

 private:
  UpdCallback onClose_;
  void* context_;
  bool activated_ = false;
  bool painted_ = false;
};

}  // namespace platform
