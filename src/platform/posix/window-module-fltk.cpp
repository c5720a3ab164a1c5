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

// The dialog: its window owns the three parts, made here from the layout in
// tab order (the status text takes no focus).
struct UpdWindow : platform::DialogWindow {
  UpdWindow(const UpdDialogLayout& layout, UpdCallback onClose, UpdCallback onButton, void* context)
      : DialogWindow(layout.caption, layout.width, layout.height, onClose, context),
        status(new platform::LabelWidget(layout.status_bounds, layout.status_font)),
        button(new platform::ButtonWidget(layout.button_bounds, layout.button, layout.font,
                                          /*isDefault=*/true)),
        list(new platform::ListWidget(layout.list_bounds, layout.line_height, layout.font)),
        onButton_(onButton) {
    status->SetText(layout.status);
    button->callback(
        [](Fl_Widget*, void* window) {
          auto* self = static_cast<UpdWindow*>(window);
          self->onButton_(self->Context());
        },
        this);
    add(status);
    add(button);
    add(list);
  }

  platform::LabelWidget* status;
  platform::ButtonWidget* button;
  platform::ListWidget* list;

 private:
  UpdCallback onButton_;
};

namespace {

UpdRect RectOf(const Fl_Widget& widget) {
  return {widget.x(), widget.y(), widget.w(), widget.h()};
}

// FLTK ends the process when it cannot open the display, so the connection
// is tried here first.
int OpenDisplay(const char* name) noexcept {
  static bool open = false;  // the toolkit's one connection, kept for the process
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

UpdWindow* DialogCreate(const UpdDialogLayout* layout, UpdCallback onClose, UpdCallback onButton,
                        void* context) noexcept {
  return new UpdWindow(*layout, onClose, onButton, context);
}

void DialogDestroy(UpdWindow* window) noexcept {
  delete window;  // the window takes its parts with it
}

void DialogShow(UpdWindow* window) noexcept {
  window->ShowCentred();
}

void DialogHide(UpdWindow* window) noexcept {
  window->hide();
}

int DialogVisible(UpdWindow* window) noexcept {
  return window->shown() && window->visible();
}

int DialogPainted(UpdWindow* window) noexcept {
  return window->Painted();
}

int DialogTakeActivation(UpdWindow* window) noexcept {
  return window->TakeActivation();
}

UpdRect DialogRect(UpdWindow* window, int part) noexcept {
  switch (part) {
    case UPD_PART_STATUS:
      return RectOf(*window->status);
    case UPD_PART_BUTTON:
      return RectOf(*window->button);
    case UPD_PART_LIST:
      return RectOf(*window->list);
    default:
      return RectOf(*window);
  }
}

void SetStatus(UpdWindow* window, const char* text) noexcept {
  window->status->SetText(text);
}

void AddLine(UpdWindow* window, const char* line) noexcept {
  window->list->add(line);
}

void ClearLines(UpdWindow* window) noexcept {
  window->list->clear();
}

int TopIndex(UpdWindow* window) noexcept {
  return std::max(0, window->list->topline() - 1);
}

const UpdWindowApi kApi = {
    UPD_WINDOW_MODULE_ABI,
    OpenDisplay,
    Wait,
    Check,
    ShowError,
    DialogCreate,
    DialogDestroy,
    DialogShow,
    DialogHide,
    DialogVisible,
    DialogPainted,
    DialogTakeActivation,
    DialogRect,
    SetStatus,
    AddLine,
    ClearLines,
    TopIndex,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const UpdWindowApi* upd_window_module() {
  return &kApi;
}
