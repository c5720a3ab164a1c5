#include "platform/app.h"

namespace platform {

// No window is open yet on this platform, so there is nothing to dispatch.
void ProcessMessages() {}

}  // namespace platform
