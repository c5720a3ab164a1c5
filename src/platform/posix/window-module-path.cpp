// Where the window module is: a full path fixed when the program is linked,
// so that no run path is needed and the loader never searches one for the C
// library. Compiled twice (program.cmake): into the core library with the
// build tree's module, and for the installed program with the installed one.
// That program links its copy ahead of the library, which then never brings
// in its own.
#include "platform/posix/window-loader.h"

namespace platform {

const char* WindowModulePath() {
  return UPD_WINDOW_MODULE_FOLDER "/" UPD_WINDOW_MODULE_FILE;
}

}  // namespace platform
