// The application object under FLTK: one display connection for the
// process, the event loop of the main form and the dispatch of its handlers.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "platform/forms.h"
#include "platform/posix/fltk-errorbox.h"
#include "platform/posix/fltk-widgets.h"
#include "platform/system.h"

namespace platform {
namespace {

bool displayOpen = false;

}  // namespace

// FLTK ends the process when it cannot open the display, so the connection
// is tried here first.
bool Application::OpenDisplay(std::string* reason) {
  if (displayOpen) return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    *reason = "DISPLAY is not set";
    return false;
  }
  Display* probe = XOpenDisplay(name);
  if (!probe) {
    *reason = std::string("cannot connect to ") + name;
    return false;
  }
  // Closed only after FLTK has connected: a server whose last client goes
  // resets, and refuses connections meanwhile.
  fl_open_display();
  XCloseDisplay(probe);
  Fl::background(240, 240, 240);
  displayOpen = true;
  return true;
}

void Application::Run(TForm& mainForm) {
  mainForm.Show();
  TForm::Native& window = *mainForm.native_;
  // Until the first paint, or a while at most: a window manager may keep the
  // window unmapped, and the run must start all the same.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!window.Painted() && std::chrono::steady_clock::now() < deadline) Fl::wait(0.05);
  window.TakeActivation();
  RunHandler(mainForm.OnActivate);  // shown and painted: the first activation
  // A close asked for inside a handler takes effect once the handler is over,
  // which it is whenever this loop gets control.
  for (;;) {
    if (window.TakeActivation()) RunHandler(mainForm.OnActivate);
    if (mainForm.CloseRequested()) break;
    Fl::wait();
  }
  window.hide();
  Fl::check();
}

void Application::ProcessMessages() {
  if (displayOpen) Fl::check();
}

void Application::ShowError(const std::string& title, const std::string& text) {
  std::string reason;
  if (OpenDisplay(&reason))
    ShowErrorBox(title, text);
  else
    std::cerr << title << ": " << text << "\n";
}

std::string Application::Title() {
  const std::string path = ToolPath();
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace platform

// FLTK draws text through fontconfig, whose caches stay until the process
// ends; LeakSanitizer asks for these in sanitized builds and nothing else
// does. Quietly: standard error is part of the tool's output.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
