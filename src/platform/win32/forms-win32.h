#pragma once
// What the form and the application object of the Win32 backend share.
#include "platform/forms.h"
#include "win32.h"

namespace platform {

/// A control's window.
struct Peer {
  HWND window = nullptr;
};

/// Runs an event handler; a failure that escapes it is shown in the
/// standard error box and goes no further, so it never unwinds through the
/// system's frames.
void RunHandler(const std::function<void()>& handler);

/// Sends one message of the thread's queue to its window, with the dialog
/// keys (Tab, Enter on the default button) of the form that is shown.
void DispatchQueued(MSG& message);

/// The window of the form that is shown; null while none is.
HWND ShownFormWindow();

}  // namespace platform
