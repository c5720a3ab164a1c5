#pragma once
// What the dialog and the application object of the Win32 backend share.
#include "platform/common/dialog-handler.h"
#include "platform/dialog.h"
#include "win32.h"

namespace platform {

/// Sends one message of the thread's queue to its window, with the dialog
/// keys (Tab, Enter on the default button) of the dialog that is shown.
void DispatchQueued(MSG& message);

/// The window of the dialog that is shown; null while none is.
HWND ShownDialogWindow();

}  // namespace platform
