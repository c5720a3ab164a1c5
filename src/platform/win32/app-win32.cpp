#include "forms-win32.h"
#include "platform/path.h"
#include "platform/system.h"

namespace platform {

void DispatchQueued(MSG& message) {
  HWND form = ShownFormWindow();
  if (form && ::IsDialogMessageA(form, &message)) return;
  ::TranslateMessage(&message);
  ::DispatchMessageA(&message);
}

// The window system is always there on Windows.
bool Application::OpenDisplay(std::string*) {
  return true;
}

// The form closes only between two handlers: a close asked for while the
// run is going takes effect once the run has returned here.
void Application::Run(TForm& mainForm) {
  mainForm.Show();
  if (!ShownFormWindow()) {  // no window could be made: run the update all the same
    RunHandler(mainForm.OnActivate);
    return;
  }
  MSG message;
  while (!mainForm.CloseRequested() && ::GetMessageA(&message, nullptr, 0, 0) > 0)
    DispatchQueued(message);
  if (HWND window = ShownFormWindow()) ::ShowWindow(window, SW_HIDE);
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

void Application::ShowError(const std::string& title, const std::string& text) {
  HWND owner = ShownFormWindow();
  ::MessageBoxA(owner && ::IsWindowVisible(owner) ? owner : nullptr, text.c_str(), title.c_str(),
                MB_ICONSTOP | MB_OK);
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
