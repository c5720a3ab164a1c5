// A stand-in for a shop's desktop program: it notes that it runs, with its
// version, in the file SAMPLEAPP_LOG names, and then waits until it is
// closed, or for SAMPLEAPP_SECONDS, noting then that it ends. Built with
// SAMPLEAPP_START it is a version that fails or ends as it starts, as the
// watch after an update ([UPDATE] CONFIRM) must tell apart:
//   exit3  ends with exit code 3 after half a second
//   crash  writes through a null pointer: a signal on Linux, an access
//          violation on Windows
//   exit0  ends with exit code 0 at once
// SAMPLEAPP_IMPORT (Windows only) calls a function of a DLL that is never
// shipped, so that the program cannot even be loaded.
#include <cstdlib>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
static void SleepMilliseconds(unsigned ms) {
  Sleep(ms);
}
#else
#include <unistd.h>
static void SleepMilliseconds(unsigned ms) {
  usleep(ms * 1000);
}
#endif

#ifdef SAMPLEAPP_IMPORT
extern "C" __declspec(dllimport) int sampledep_version();
#endif

static void Note(const char* what) {
  if (const char* log = std::getenv("SAMPLEAPP_LOG"))
    std::ofstream(log, std::ios::app)
        << "sample application " SAMPLEAPP_VERSION " " << what << "\n";
}

int main() {
#ifdef SAMPLEAPP_IMPORT
  if (sampledep_version() < 0) return 4;
#endif
  Note("running");
#ifdef SAMPLEAPP_START
  const std::string start = SAMPLEAPP_START;
  if (start == "exit3") {
    SleepMilliseconds(500);
    return 3;
  }
  if (start == "crash") {
    // Volatile both, or the compiler drops a store that nothing reads.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  }
  if (start == "exit0") return 0;
#endif
  const char* seconds = std::getenv("SAMPLEAPP_SECONDS");
  const int limit = seconds ? std::atoi(seconds) : 3600;
  for (int i = 0; i < limit * 10; ++i) SleepMilliseconds(100);
  Note("ends");
  return 0;
}
