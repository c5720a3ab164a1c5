#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

/// A virtual X server of its own for a test, on a free display number,
/// stopped by the destructor.
class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  /// Whether the Xvfb program is on PATH; tests skip without it.
  static bool Installed();
  /// ":N", or empty when the server did not come up (error() says why).
  const std::string& display() const { return display_; }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

/// A display name no server listens on.
std::string DeadDisplay();

struct DisplayCommandResult {
  int exitCode = -1;  // 124 when the time ran out
  std::string out;
};
/// Runs a program found on PATH with DISPLAY set, for at most timeoutSeconds.
DisplayCommandResult RunOnDisplay(const std::string& display, const std::vector<std::string>& argv,
                                  int timeoutSeconds = 20);

/// The id of the shown window titled exactly title, waiting up to
/// timeoutSeconds for it; 0 when none came up.
unsigned long FindWindow(const std::string& display, const std::string& title,
                         int timeoutSeconds = 20);
/// Whether a window titled exactly title is shown now.
bool WindowExists(const std::string& display, const std::string& title);
/// Gives the window the keyboard focus (0: to nobody) and waits until the
/// server has done it.
void FocusWindow(const std::string& display, unsigned long window);
/// Presses a key in the window, again while it stays, as a user does whose
/// first press came before the window had settled (a busy machine loses
/// it); a few seconds at most. Whether it went.
bool PressUntilGone(const std::string& display, unsigned long window, const std::string& key);
/// What a window manager sends when the close box is clicked.
void SendCloseRequest(const std::string& display, unsigned long window);

/// Counts the windows made on a display from its creation on.
class WindowWatch {
 public:
  explicit WindowWatch(const std::string& display);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;
  int Created();

 private:
  void* connection_;
  int created_ = 0;
};
