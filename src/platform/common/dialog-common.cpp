// What every window backend shares: the handling of a failure escaping an
// event handler.
#include <exception>

#include "platform/common/dialog-handler.h"
#include "platform/dialog.h"

namespace platform {

void RunHandler(const std::function<void()>& handler) {
  if (!handler) return;
  try {
    handler();
  } catch (const std::exception& e) {
    Application::ShowError(Application::Title(), e.what());
  } catch (...) {
    Application::ShowError(Application::Title(), "unknown failure");
  }
}

}  // namespace platform
