#pragma once

namespace platform {

/// Lets the window handle every event that is waiting, then returns.
void ProcessMessages();

}  // namespace platform
