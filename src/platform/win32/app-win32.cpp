#include <cstdio>
#include <string>

#include "dialog-win32.h"
#include "platform/path.h"
#include "platform/system.h"

namespace platform {

void DispatchQueued(MSG& message) {
  HWND shown = ShownDialogWindow();
  if (shown && ::IsDialogMessageA(shown, &message)) return;
  ::TranslateMessage(&message);
  ::DispatchMessageA(&message);
}

// When the flags cannot be read, the station counts as visible, as it is
// for every program a user starts.
bool WindowStationVisible() {
  USEROBJECTFLAGS flags{};
  HWINSTA station = ::GetProcessWindowStation();
  if (!station || !::GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, nullptr))
    return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

bool Application::OpenDisplay(std::string* reason) {
  if (WindowStationVisible()) return true;
  *reason = "the window station is not visible";
  return false;
}

// The dialog closes only between two handlers: a close asked for while the
// run is going takes effect once the run has returned here.
void Application::Run(Dialog& dialog) {
  dialog.Show();
  if (!ShownDialogWindow()) {  // no window could be made: run the update all the same
    RunHandler(dialog.OnActivate);
    return;
  }
  MSG message;
  while (!dialog.CloseRequested() && ::GetMessageA(&message, nullptr, 0, 0) > 0)
    DispatchQueued(message);
  if (HWND window = ShownDialogWindow()) ::ShowWindow(window, SW_HIDE);
}

void Application::ProcessMessages() {
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
      return;
    }
    DispatchQueued(message);
  }
}

// A visible station is no promise of a box (no display to show it on):
// the box's own answer tells whether anyone was shown the failure. Only a
// button's number is one: Windows answers 0 for a box not shown, Wine -1.
bool Application::ShowError(const std::string& title, const std::string& text) {
  if (WindowStationVisible()) {
    HWND owner = ShownDialogWindow();
    if (::MessageBoxA(owner && ::IsWindowVisible(owner) ? owner : nullptr, text.c_str(),
                      title.c_str(), MB_ICONSTOP | MB_OK) > 0)
      return true;
  }
  const std::string line = title + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return false;
}

std::string Application::Title() {
  std::string name = ToolPath();
  const size_t cut = LastPathDelimiter(name);
  if (cut != std::string::npos) name.erase(0, cut + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace platform
