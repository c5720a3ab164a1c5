#pragma once
#include <functional>

namespace platform {

/// Runs an event handler; a failure escaping it is shown in the failure box
/// and the event loop goes on.
void RunHandler(const std::function<void()>& handler);

}  // namespace platform
