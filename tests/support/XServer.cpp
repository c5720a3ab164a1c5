#include "support/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for a child, killing it once the deadline has passed; its status.
int Reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return 124;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads fd until end of file or the deadline.
std::string ReadUntil(int fd, Clock::time_point deadline, bool lineOnly) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (lineOnly && text.find('\n') != std::string::npos) break;
  }
  return text;
}

Display* Connect(const std::string& display) {
  return XOpenDisplay(display.c_str());
}

int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

// Runs requests on a connection of its own; a window that is gone by then
// is no failure of the test's, so protocol errors are ignored meanwhile.
template <typename Requests>
void WithConnection(const std::string& display, Requests requests) {
  Display* d = Connect(display);
  if (!d) return;
  XErrorHandler previous = XSetErrorHandler(IgnoreError);
  requests(d);
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
}

}  // namespace

bool Xvfb::Installed() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
  return false;
}

Xvfb::Xvfb() {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = std::strerror(errno);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-noreset",
           "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The server writes its display number once it accepts connections. It
  // does not reset between clients, so that the helpers connecting and
  // leaving while the tool starts never find it resetting.
  const std::string number = ReadUntil(fds[0], Clock::now() + std::chrono::seconds(15), true);
  close(fds[0]);
  if (number.empty() || number.find('\n') == std::string::npos)
    error_ = "Xvfb did not report a display within 15 seconds";
  else
    display_ = ":" + number.substr(0, number.find('\n'));
}

Xvfb::~Xvfb() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  Reap(pid_, Clock::now() + std::chrono::seconds(5));
}

std::string DeadDisplay() {
  for (int n = 4000;; ++n)
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
}

DisplayCommandResult RunOnDisplay(const std::string& display, const std::vector<std::string>& argv,
                                  int timeoutSeconds) {
  int fds[2];
  DisplayCommandResult result;
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  result.out = ReadUntil(fds[0], deadline, false);
  close(fds[0]);
  result.exitCode = Reap(pid, deadline);
  return result;
}

namespace {

// A window's title as the window manager reads it: _NET_WM_NAME, else WM_NAME.
std::string WindowTitle(Display* d, Window window, const Atom (&names)[2]) {
  for (const Atom name : names) {
    Atom type;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, name, 0, 1024, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) != Success)
      continue;
    std::string title =
        data && format == 8 ? std::string(reinterpret_cast<char*>(data), items) : "";
    if (data) XFree(data);
    if (!title.empty()) return title;
  }
  return {};
}

// The first shown window titled exactly title at or below window, depth first.
Window FindShownWindow(Display* d, Window window, const std::string& title,
                       const Atom (&names)[2]) {
  XWindowAttributes attributes;
  if (WindowTitle(d, window, names) == title && XGetWindowAttributes(d, window, &attributes) &&
      attributes.map_state == IsViewable)
    return window;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i)
    found = FindShownWindow(d, children[i], title, names);
  if (children) XFree(children);
  return found;
}

}  // namespace

// Asked of the server directly: a search program started under load can
// take longer than the wait, or fail on a window that goes meanwhile.
unsigned long FindWindow(const std::string& display, const std::string& title, int timeoutSeconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  do {
    Window found = 0;
    WithConnection(display, [&](Display* d) {
      const Atom names[2] = {XInternAtom(d, "_NET_WM_NAME", False), XA_WM_NAME};
      found = FindShownWindow(d, DefaultRootWindow(d), title, names);
    });
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return 0;
}

bool WindowExists(const std::string& display, const std::string& title) {
  return FindWindow(display, title, 0) != 0;
}

void FocusWindow(const std::string& display, unsigned long window) {
  WithConnection(display, [window](Display* d) {
    XSetInputFocus(d, window ? window : None, RevertToParent, CurrentTime);
  });
}

namespace {

// Whether the window is still mapped, asked of the server by its id: a search
// by name can come back empty on a busy machine while the window stays. When
// the server cannot be reached, the window counts as still there.
bool StillShown(const std::string& display, unsigned long window) {
  bool shown = true;
  WithConnection(display, [&](Display* d) {
    XWindowAttributes attributes;
    shown = XGetWindowAttributes(d, window, &attributes) != 0 && attributes.map_state == IsViewable;
  });
  return shown;
}

}  // namespace

bool PressUntilGone(const std::string& display, unsigned long window, const std::string& key) {
  for (int press = 0; press < 8 && StillShown(display, window); ++press) {
    FocusWindow(display, window);
    RunOnDisplay(display, {"xdotool", "key", key});
    for (int poll = 0; poll < 40 && StillShown(display, window); ++poll)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !StillShown(display, window);
}

void SendCloseRequest(const std::string& display, unsigned long window) {
  WithConnection(display, [window](Display* d) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
  });
}

WindowWatch::WindowWatch(const std::string& display) : connection_(Connect(display)) {
  if (!connection_) return;
  Display* d = static_cast<Display*>(connection_);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
}

WindowWatch::~WindowWatch() {
  if (connection_) XCloseDisplay(static_cast<Display*>(connection_));
}

int WindowWatch::Created() {
  if (!connection_) return -1;
  Display* d = static_cast<Display*>(connection_);
  XSync(d, False);
  while (XPending(d)) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == CreateNotify) ++created_;
  }
  return created_;
}
