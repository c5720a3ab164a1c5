// The window module's entry point: its function table over the FLTK
// widgets. Every function is noexcept, so that nothing ever unwinds into
// upd, whose C++ runtime is another.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <algorithm>

#include "platform/posix/fltk-errorbox.h"
#include "platform/posix/fltk-widgets.h"
#include "platform/posix/window-module.h"

struct UpdWindow : platform::FormWindow {
  using FormWindow::FormWindow;
};

namespace {

using platform::ButtonWidget;
using platform::LabelWidget;
using platform::ListWidget;

UpdRect RectOf(const Fl_Widget& widget) {
  return {widget.x(), widget.y(), widget.w(), widget.h()};
}

// Handles are the widgets themselves.
UpdWidget* HandleOf(Fl_Widget* widget) {
  return reinterpret_cast<UpdWidget*>(widget);
}
template <typename Widget>
Widget* WidgetOf(UpdWidget* handle) {
  return static_cast<Widget*>(reinterpret_cast<Fl_Widget*>(handle));
}

// A button of a form: a click goes to upd.
class FormButton : public ButtonWidget {
 public:
  FormButton(const UpdRect& bounds, const char* caption, const UpdFont& font, bool isDefault,
             UpdCallback onClick, void* context)
      : ButtonWidget(bounds, caption, font, isDefault), onClick_(onClick), context_(context) {
    callback([](Fl_Widget* widget, void*) {
      auto* button = static_cast<FormButton*>(widget);
      button->onClick_(button->context_);
    });
  }

 private:
  UpdCallback onClick_;
  void* context_;
};

// FLTK ends the process when it cannot open the display, so the connection
// is tried here first.
int OpenDisplay(const char* name) noexcept {
  static bool open = false;
  if (open) return 1;
  Display* probe = XOpenDisplay(name);
  if (!probe) return 0;
  // Closed only after FLTK has connected: a server whose last client goes
  // resets, and refuses connections meanwhile.
  fl_open_display();
  XCloseDisplay(probe);
  Fl::background(240, 240, 240);
  open = true;
  return 1;
}

void Wait(double seconds) noexcept {
  if (seconds < 0)
    Fl::wait();
  else
    Fl::wait(seconds);
}

void Check() noexcept {
  Fl::check();
}

void ShowError(const char* title, const char* text) noexcept {
  platform::ShowErrorBox(title, text);
}

UpdWindow* WindowCreate(const char* caption, int width, int height, UpdCallback onClose,
                        void* context) noexcept {
  return new UpdWindow(caption, width, height, onClose, context);
}

void WindowDestroy(UpdWindow* window) noexcept {
  delete window;  // the window takes its widgets with it
}

void WindowShow(UpdWindow* window) noexcept {
  window->ShowCentred();
}

void WindowHide(UpdWindow* window) noexcept {
  window->hide();
}

int WindowVisible(UpdWindow* window) noexcept {
  return window->shown() && window->visible();
}

int WindowPainted(UpdWindow* window) noexcept {
  return window->Painted();
}

int WindowTakeActivation(UpdWindow* window) noexcept {
  return window->TakeActivation();
}

UpdRect WindowRect(UpdWindow* window) noexcept {
  return RectOf(*window);
}

UpdWidget* Added(UpdWindow* window, Fl_Widget* widget) {
  window->add(widget);
  return HandleOf(widget);
}

UpdWidget* LabelCreate(UpdWindow* window, UpdRect bounds, UpdFont font, const char* text) noexcept {
  auto* label = new LabelWidget(bounds, font);
  label->SetText(text);
  return Added(window, label);
}

void LabelSetText(UpdWidget* label, const char* text) noexcept {
  WidgetOf<LabelWidget>(label)->SetText(text);
}

UpdWidget* ButtonCreate(UpdWindow* window, UpdRect bounds, const char* caption, UpdFont font,
                        int isDefault, UpdCallback onClick, void* context) noexcept {
  return Added(window, new FormButton(bounds, caption, font, isDefault != 0, onClick, context));
}

UpdWidget* ListCreate(UpdWindow* window, UpdRect bounds, int itemHeight, UpdFont font) noexcept {
  return Added(window, new ListWidget(bounds, itemHeight, font));
}

void ListAdd(UpdWidget* list, const char* line) noexcept {
  WidgetOf<ListWidget>(list)->add(line);
}

void ListClear(UpdWidget* list) noexcept {
  WidgetOf<ListWidget>(list)->clear();
}

int ListTopIndex(UpdWidget* list) noexcept {
  return std::max(0, WidgetOf<ListWidget>(list)->topline() - 1);
}

UpdRect WidgetRect(UpdWidget* widget) noexcept {
  return RectOf(*WidgetOf<Fl_Widget>(widget));
}

const UpdWindowApi kApi = {
    UPD_WINDOW_MODULE_ABI,
    OpenDisplay,
    Wait,
    Check,
    ShowError,
    WindowCreate,
    WindowDestroy,
    WindowShow,
    WindowHide,
    WindowVisible,
    WindowPainted,
    WindowTakeActivation,
    WindowRect,
    LabelCreate,
    LabelSetText,
    ButtonCreate,
    ListCreate,
    ListAdd,
    ListClear,
    ListTopIndex,
    WidgetRect,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const UpdWindowApi* upd_window_module() {
  return &kApi;
}
