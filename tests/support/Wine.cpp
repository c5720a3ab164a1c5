/*
 * Runs Windows programs in a private Wine session and handles the windows they show. The first Get
 * builds the session: the constructor fills env_, StartDisplay adds the display number to it, and
 * only then do the Wine server, wineboot and the registry setting start. Run and RunX pass that
 * same env_ to each program, which ties them to one prefix and one display. Stop ends the server
 * and the display, both on destruction and when the setup fails halfway.
 */
#include "support/Wine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace {

const char* kWine = "/usr/lib/wine/wine64";
const char* kWineServer = "/usr/lib/wine/wineserver";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Windows programs end lines with CR LF, and getline strips only the LF. Empty lines are
    // dropped too: "a\r\n\r\nb" gives "a" and "b".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string Describe(const CommandResult& r) {
  return "exit code " + std::to_string(r.exitCode) + (r.timedOut ? " (timed out)" : "") + ": " +
         r.err;
}

}  // namespace

bool UnderWine() {
  const char* target = std::getenv("UPD_SCENARIO_TARGET");
  return target && std::string(target) == "wine";
}

std::string Base64Body(const std::string& pem) {
  std::string body;
  for (const std::string& line : Lines(pem))
    if (!line.starts_with("-----")) body += line;
  return body;
}

// The path must be absolute, since "Z:" without a following backslash means the current folder of
// that drive.
std::string WinePath(const std::string& linuxPath) {
  std::string path = "Z:" + linuxPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

WineSession& WineSession::Get() {
  static WineSession session;
  return session;
}

WineSession::WineSession() {
  env_ = CurrentEnvironment();
  env_["WINEPREFIX"] = folder_ / "prefix";
  env_["WINEDEBUG"] = "-all";
  // No downloads of Wine's .NET and HTML engines: their dialogs would wait.
  env_["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
  // Wine takes the regional settings from the locale: en-US for this one.
  env_["LC_ALL"] = "C.UTF-8";
  std::filesystem::create_directories(env_["WINEPREFIX"]);
  try {
    StartDisplay();
    CommandResult server = RunCommand({kWineServer, "-p"}, env_, std::chrono::seconds(30));
    if (server.exitCode != 0) throw std::runtime_error("wineserver -p: " + Describe(server));
    CommandResult boot = Run({"wineboot", "-i"}, std::chrono::seconds(240));
    if (boot.exitCode != 0) throw std::runtime_error("wineboot -i: " + Describe(boot));
    // A program that crashes ends at once, as under the error mode that upd
    // gives the program it watches: Wine starts its debugger for any crash
    // whatever the error mode says, and the debugger's dialog would keep the
    // program alive until someone clicks.
    CommandResult quiet = Run({"reg", "add", "HKEY_CURRENT_USER\\Software\\Wine\\WineDbg", "/v",
                               "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f"});
    if (quiet.exitCode != 0)
      throw std::runtime_error("reg add ShowCrashDialog: " + Describe(quiet));
  } catch (...) {
    // A constructor that throws gets no destructor call, so the processes started so far must be
    // ended here.
    Stop();
    throw;
  }
}

WineSession::~WineSession() {
  // Members are destroyed after this body, so the server is told to end before folder_ deletes the
  // prefix it works in.
  Stop();
}

void WineSession::Stop() {
  RunCommand({kWineServer, "-k"}, env_, std::chrono::seconds(30));
  // xvfb_ is -1 before the start and after a failed fork, and kill with -1 would signal every
  // process it may reach. Setting it back to -1 below keeps a second Stop from signalling a
  // process id that has been reused.
  if (xvfb_ > 0) {
    kill(xvfb_, SIGTERM);
    waitpid(xvfb_, nullptr, 0);
    xvfb_ = -1;
  }
}

// Xvfb picks a free display itself and writes its number to a pipe.
void WineSession::StartDisplay() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("no pipe for Xvfb");
  xvfb_ = fork();
  if (xvfb_ == 0) {
    close(fds[0]);
    const int quiet = open("/dev/null", O_WRONLY);  // it reports every display it probes
    dup2(quiet, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must give up its writing end: if Xvfb cannot start, the child's exit then closes
  // the pipe, read returns 0 and number stays empty, instead of poll waiting out its minute.
  close(fds[1]);
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  char c;
  while (poll(&ready, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  env_["DISPLAY"] = ":" + number;
}

CommandResult WineSession::Run(const std::vector<std::string>& args,
                               std::chrono::seconds limit) const {
  std::vector<std::string> argv{kWine};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, env_, limit);
}

CommandResult WineSession::RunX(const std::vector<std::string>& args) const {
  return RunCommand(args, env_, std::chrono::seconds(30));
}

std::vector<std::string> WineSession::FindWindows(const std::string& title) const {
  // xdotool takes the name as a regular expression: the anchors demand the whole title, and
  // special characters in title keep their meaning.
  return Lines(RunX({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).out);
}

std::vector<std::string> WineSession::DismissWindows(const std::string& title,
                                                     std::set<std::string>* handled) const {
  std::vector<std::string> windows;
  // insert reports true only for an id not yet in the set, so a window still closing from an
  // earlier call gets no second Enter.
  for (const std::string& window : FindWindows(title))
    if (handled->insert(window).second) windows.push_back(window);
  if (windows.empty()) return {};
  // The texts must be read before Enter is sent, as the windows may be gone afterwards.
  std::vector<std::string> texts = Lines(Run({UPD_WINE_TESTAPP, "texts", title}).out);
  // Keeps one text per window: with two windows and one line read, the second text is empty, and
  // surplus lines are cut.
  texts.resize(windows.size());
  for (const std::string& window : windows) RunX({"xdotool", "key", "--window", window, "Return"});
  return texts;
}
