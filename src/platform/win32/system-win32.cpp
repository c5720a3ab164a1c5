#include <cstdio>
#include <cstdlib>

#include "command-line.h"
#include "platform/system.h"
#include "start-win32.h"
#include "win32.h"

namespace platform {

namespace {

// Without the shutdown privilege enabled on the process token the system
// refuses the restart, and nothing would ever tell.
void EnableShutdownPrivilege() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw))
    return;
  UniqueHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (::LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
    ::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
}

// UPD_RESTART_RECORD names a file that receives one line per restart
// request instead of the restart, so that tests never restart a machine.
bool RecordRestart() {
  const char* record = std::getenv("UPD_RESTART_RECORD");
  if (!record || !*record) return false;
  UniqueHandle file(::CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written;
  if (file.valid()) ::WriteFile(file.get(), "restart\r\n", 9, &written, nullptr);
  return true;
}

}  // namespace

// The process already runs under the user's ANSI code page and regional
// settings; there is nothing to choose.
// A DLL that a system library loads by name would otherwise be looked for
// first beside upd.exe, which may lie in the update folder that someone else
// filled, and run with the run's rights before any signature is checked.
void RestrictLibraryLoading() {
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetDllDirectoryA("");  // nor from the current folder
}

void InitLocale() {}

// The system hands over the raw command line; argv is not used, so that the
// tool's own splitting rules decide.
std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> words = SplitCommandLine(::GetCommandLineA());
  if (!words.empty()) words.erase(words.begin());  // the program's own name
  return words;
}

std::string ToolPath(std::string* error) {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (error) *error = SystemErrorText(::GetLastError());
      return {};
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // cut off: try a larger buffer
  }
}

bool RequestRestart(std::string* error) {
  if (RecordRestart()) return true;
  EnableShutdownPrivilege();
  if (::ExitWindowsEx(EWX_REBOOT, 4)) return true;
  if (error) *error = SystemErrorText(::GetLastError());
  return false;
}

// The path is named as the program itself, so that the system never parses
// a path with blanks as a command line (which would try "C:\Program.exe"
// first). The child's command line is the quoted path, with no arguments.
bool CreateProgramProcess(const std::string& path, UniqueHandle* process, std::string* error) {
  std::string commandLine = "\"" + path + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = 24;
  PROCESS_INFORMATION started{};
  if (::CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &started)) {
    ::CloseHandle(started.hThread);
    if (process)
      process->Reset(started.hProcess);
    else
      ::CloseHandle(started.hProcess);
    return true;
  }
  if (error) *error = SystemErrorText(::GetLastError());
  return false;
}

bool StartProgram(const std::string& path, std::string* error) {
  return CreateProgramProcess(path, nullptr, error);
}

std::string ManualPointer() {
  return "README.txt beside upd.exe";
}

// As the system's own GUI programs answer /?: an information box; where
// nobody would see it, or no box can be shown (no button's number for an
// answer), on standard output.
// A console, not a pipe or a file: the only place where a line written over
// itself reads as one.
bool StandardErrorIsTerminal() {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(handle, &mode);
}

bool ShowInformation(const std::string& title, const std::string& text) {
  if (WindowStationVisible() &&
      ::MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_ICONINFORMATION | MB_OK) > 0)
    return true;
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace platform
