// The failure box under FLTK: a stop icon, the text beside it and an OK
// button below, modal over the application's windows.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "platform/posix/fltk-errorbox.h"
#include "platform/posix/fltk-widgets.h"

namespace platform {
namespace {

const UpdFont kBoxFont{-12, 0};  // Tahoma, 12 pixels high
constexpr int kMargin = 12;
constexpr int kIcon = 32;
constexpr int kTextWidth = 400;  // longer texts wrap
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// A red disc with a white cross.
class StopIcon : public Fl_Widget {
 public:
  StopIcon(int x, int y) : Fl_Widget(x, y, kIcon, kIcon) {}
  void draw() override {
    fl_color(FL_RED);
    fl_pie(x(), y(), w(), h(), 0, 360);
    fl_color(FL_WHITE);
    fl_line_style(FL_SOLID | FL_CAP_ROUND, 3);
    const int a = w() * 3 / 10, b = w() - a - 1;
    fl_line(x() + a, y() + a, x() + b, y() + b);
    fl_line(x() + b, y() + a, x() + a, y() + b);
    fl_line_style(0);
  }
};

// Wrapped text, drawn as it is: no symbols, no shortcut marks.
class MessageText : public Fl_Widget {
 public:
  MessageText(int x, int y, int w, int h, const std::string& text)
      : Fl_Widget(x, y, w, h), text_(text) {}
  void draw() override {
    fl_font(FaceOf(kBoxFont), PixelSizeOf(kBoxFont));
    fl_color(FL_FOREGROUND_COLOR);
    fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_LEFT | FL_ALIGN_WRAP, nullptr, 0);
  }

 private:
  std::string text_;
};

}  // namespace

void ShowErrorBox(const std::string& title, const std::string& text) {
  fl_font(FaceOf(kBoxFont), PixelSizeOf(kBoxFont));
  int textWidth = kTextWidth, textHeight = 0;
  fl_measure(text.c_str(), textWidth, textHeight, /*draw_symbols=*/0);
  const int bodyHeight = std::max(textHeight, kIcon);
  const int width = std::max(3 * kMargin + kIcon + textWidth, 2 * kMargin + kButtonWidth);
  const int height = 3 * kMargin + bodyHeight + kButtonHeight;

  Fl_Double_Window box(width, height);  // Escape and the close box hide it too
  box.copy_label(title.c_str());
  new StopIcon(kMargin, kMargin + (bodyHeight - kIcon) / 2);
  new MessageText(2 * kMargin + kIcon, kMargin, textWidth, bodyHeight, text);
  auto* ok = new ButtonWidget(
      {(width - kButtonWidth) / 2, height - kMargin - kButtonHeight, kButtonWidth, kButtonHeight},
      "OK", kBoxFont, /*isDefault=*/true);
  ok->callback([](Fl_Widget* button, void*) { button->window()->hide(); });
  box.end();
  box.size_range(width, height, width, height);
  box.set_modal();
  int x0 = 0, y0 = 0, screenWidth = 0, screenHeight = 0;
  Fl::screen_work_area(x0, y0, screenWidth, screenHeight, 0);
  box.position(x0 + (screenWidth - width) / 2, y0 + (screenHeight - height) / 2);
  box.show();
  while (box.shown()) Fl::wait();
}

}  // namespace platform
