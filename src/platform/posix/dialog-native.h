#pragma once
#include "platform/dialog.h"
#include "platform/posix/window-module.h"

namespace platform {

/// A shown dialog's side in the window module: its window.
struct Dialog::Native {
  UpdWindow* window;
};

}  // namespace platform
