#pragma once
#include "platform/common/forms-handler.h"
// What the form and the application object of the Win32 backend share.
#include "platform/forms.h"
#include "win32.h"

namespace platform {

/// A control's window.
struct Peer {
  HWND window = nullptr;
};

/// Sends one message of the thread's queue to its window, with the dialog
/// keys (Tab, Enter on the default button) of the form that is shown.
void DispatchQueued(MSG& message);

/// The window of the form that is shown; null while none is.
HWND ShownFormWindow();

}  // namespace platform
