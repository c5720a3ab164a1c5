// The application object: one display connection for the process through
// the window module, the event loop of the dialog and the dispatch of its
// handlers. The module is loaded by the first wish for a display, so a run
// that never shows a window never loads the window toolkit.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/common/dialog-handler.h"
#include "platform/dialog.h"
#include "platform/posix/dialog-native.h"
#include "platform/posix/window-loader.h"
#include "platform/system.h"

namespace platform {
namespace {

// Process-wide on purpose: the toolkit keeps one display connection for the
// whole process, and this says whether it has been made.
bool displayOpen = false;

}  // namespace

bool Application::OpenDisplay(std::string* reason) {
  if (displayOpen) return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    *reason = "DISPLAY is not set";
    return false;
  }
  const UpdWindowApi* module = LoadWindowModule(reason);
  if (!module) return false;
  if (!module->open_display(name)) {
    *reason = std::string("cannot connect to ") + name;
    return false;
  }
  displayOpen = true;
  return true;
}

void Application::Run(Dialog& dialog) {
  dialog.Show();
  const UpdWindowApi& module = WindowModule();
  UpdWindow* window = dialog.native_->window;
  // Until the first paint, or a while at most: a window manager may keep the
  // window unmapped, and the run must start all the same.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!module.dialog_painted(window) && std::chrono::steady_clock::now() < deadline)
    module.wait(0.05);
  module.dialog_take_activation(window);
  RunHandler(dialog.OnActivate);  // shown and painted: the first activation
  // A close asked for inside a handler takes effect once the handler is over,
  // which it is whenever this loop gets control.
  for (;;) {
    if (module.dialog_take_activation(window)) RunHandler(dialog.OnActivate);
    if (dialog.CloseRequested()) break;
    module.wait(-1);
  }
  module.dialog_hide(window);
  module.check();
}

void Application::ProcessMessages() {
  if (displayOpen) WindowModule().check();
}

bool Application::ShowError(const std::string& title, const std::string& text) {
  std::string reason;
  if (OpenDisplay(&reason)) {
    WindowModule().show_error(title.c_str(), text.c_str());
    return true;
  }
  const std::string line = title + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return false;
}

std::string Application::Title() {
  const std::string path = ToolPath();
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace platform

// The window toolkit draws text through fontconfig, whose caches stay until
// the process ends; LeakSanitizer asks for these in sanitized builds and
// nothing else does. Quietly: standard error is part of the tool's output.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
