// Where the window module is: a full path fixed when the program is built,
// so that no run path is needed and the loader never searches one for the C
// library. Compiled once per folder (program.cmake): with the build tree's
// module folder for upd, the tests and the benchmarks, with the installed
// one for the installed program. Each program links exactly one of them.
#include "platform/posix/window-loader.h"

namespace platform {

const char* WindowModulePath() {
  return UPD_WINDOW_MODULE_FOLDER "/" UPD_WINDOW_MODULE_FILE;
}

}  // namespace platform
