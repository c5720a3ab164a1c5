// Look and keyboard behaviour of the dialog's widgets under FLTK.
#include "platform/posix/fltk-widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace platform {

Fl_Font FaceOf(const UpdFont& font) {
  return font.bold ? FL_HELVETICA_BOLD : FL_HELVETICA;  // the toolkit's sans-serif face
}

int PixelSizeOf(const UpdFont& font) {
  // A negative height is the character height; a positive one includes the
  // internal leading, about a fifth of it.
  return font.height < 0 ? -font.height : font.height * 4 / 5;
}

LabelWidget::LabelWidget(const UpdRect& bounds, const UpdFont& font)
    : Fl_Box(FL_FLAT_BOX, bounds.left, bounds.top, bounds.width, bounds.height, nullptr) {
  labelfont(FaceOf(font));
  labelsize(PixelSizeOf(font));
}

void LabelWidget::SetText(const std::string& text) {
  if (window()) window()->damage(FL_DAMAGE_ALL, x(), y(), w(), h());  // a shorter text uncovers
  text_ = text;
  fl_font(labelfont(), labelsize());
  int width = 0, height = 0;
  fl_measure(text_.c_str(), width, height, /*draw_symbols=*/0);
  size(width, height);
  redraw();
}

void LabelWidget::draw() {
  draw_box();
  fl_font(labelfont(), labelsize());
  fl_color(labelcolor());
  fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_TOP_LEFT, nullptr, /*draw_symbols=*/0);
}

ButtonWidget::ButtonWidget(const UpdRect& bounds, const std::string& caption, const UpdFont& font,
                           bool isDefault)
    : Fl_Button(bounds.left, bounds.top, bounds.width, bounds.height), default_(isDefault) {
  copy_label(caption.c_str());
  labelfont(FaceOf(font));
  labelsize(PixelSizeOf(font));
}

int ButtonWidget::handle(int event) {
  const int key = Fl::event_key();
  if (default_ && event == FL_SHORTCUT && (key == FL_Enter || key == FL_KP_Enter)) {
    do_callback();
    return 1;
  }
  return Fl_Button::handle(event);
}

void ButtonWidget::draw() {
  Fl_Button::draw();
  if (!default_) return;
  fl_color(FL_FOREGROUND_COLOR);
  fl_rect(x(), y(), w(), h());
}

ListWidget::ListWidget(const UpdRect& bounds, int itemHeight, const UpdFont& font)
    : Fl_Hold_Browser(bounds.left, bounds.top, bounds.width, bounds.height),
      itemHeight_(itemHeight) {
  box(FL_DOWN_BOX);
  color(FL_BACKGROUND2_COLOR);
  textfont(FaceOf(font));
  textsize(PixelSizeOf(font));
  has_scrollbar(VERTICAL);
}

int ListWidget::handle(int event) {
  const int key = Fl::event_key();
  if (event == FL_KEYBOARD && (key == FL_Enter || key == FL_KP_Enter)) return 0;
  return Fl_Hold_Browser::handle(event);
}

int ListWidget::item_height(void*) const {
  return itemHeight_;
}

int ListWidget::item_width(void* item) const {
  fl_font(textfont(), textsize());
  return static_cast<int>(fl_width(item_text(item))) + 6;
}

void ListWidget::item_draw(void* item, int x, int y, int w, int h) const {
  Fl_Color colour = textcolor();
  if (item_selected(item)) colour = fl_contrast(colour, selection_color());
  fl_font(textfont(), textsize());
  fl_color(colour);
  fl_draw(item_text(item), x + 3, y, w - 6, h, FL_ALIGN_LEFT, nullptr, /*draw_symbols=*/0);
}

DialogWindow::DialogWindow(const std::string& caption, int width, int height, UpdCallback onClose,
                           void* context)
    : Fl_Double_Window(width, height), onClose_(onClose), context_(context) {
  end();  // controls are added one by one, never by being made meanwhile
  copy_label(caption.c_str());
  size_range(w(), h(), w(), h());
  // The close box closes; Escape, which FLTK also routes here, does not.
  callback([](Fl_Widget* widget, void*) {
    auto* window = static_cast<DialogWindow*>(widget);
    if (Fl::event() == FL_CLOSE) window->onClose_(window->context_);
  });
}

int DialogWindow::handle(int event) {
  if (event == FL_FOCUS) activated_ = true;  // the focus came from another window
  return Fl_Double_Window::handle(event);
}

void DialogWindow::draw() {
  Fl_Double_Window::draw();
  painted_ = true;
}

void DialogWindow::ShowCentred() {
  int x0 = 0, y0 = 0, width = 0, height = 0;
  Fl::screen_work_area(x0, y0, width, height, 0);
  position(x0 + (width - w()) / 2, y0 + (height - h()) / 2);
  show();
  // A dialog frame: only moving and closing are offered to the window manager.
  struct {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
  } hints = {1 /*functions*/, 4 | 32 /*move, close*/, 0, 0, 0};
  const Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(fl_display, fl_xid(this), motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);
}

bool DialogWindow::TakeActivation() {
  const bool activated = activated_;
  activated_ = false;
  return activated;
}

}  // namespace platform
