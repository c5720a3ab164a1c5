#pragma once
#include "platform/forms.h"
#include "platform/posix/window-module.h"

namespace platform {

/// A shown form's side in the window module: its window.
struct TForm::Native {
  UpdWindow* window;
};

}  // namespace platform
