// A small Windows program for the scenarios that run the tool under Wine.
//   testapp sleep SECONDS READY   notes in the file READY that it runs, then
//                                 sleeps: an instance of the application to close
//   testapp texts TITLE           prints, one line per shown window of that
//                                 title, the texts of its static controls
//   testapp invisible [wine] PROGRAM ARGS...
//                                 runs PROGRAM in a window station of its own
//                                 that is not visible, as a service's is, and
//                                 ends with its exit code; a Wine loader given
//                                 before it is skipped
//   testapp hold SECONDS FILE READY
//                                 opens FILE without sharing its deletion (as
//                                 a virus scanner may), notes in READY that it
//                                 holds it, and closes it after SECONDS
//   testapp hold-once WATCH SECONDS FILE READY
//                                 waits until WATCH exists and FILE can be
//                                 opened, then holds FILE as hold does
//   testapp hold-until SIGNAL FILE READY
//                                 holds FILE as hold does until SIGNAL exists
//                                 (30 seconds at most)
//   testapp mutex NAME SECONDS READY
//                                 makes and holds the named mutex, notes in
//                                 READY that it holds it, lets go after SECONDS
//   testapp share-none SECONDS FILE READY
//                                 opens FILE (made when missing) sharing
//                                 nothing, as a run holds its lock, for SECONDS
//   testapp sddl PATH             prints the owner and access list of PATH
//   testapp move FROM TO [replace]
//                                 moves FROM to TO (replacing it when asked)
//                                 and prints the error code, 0 on success
//   testapp                       appends "started" to the file that
//                                 UPD_TEST_STARTED_LOG names: the application
//                                 that the finish starts again
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void AppendLine(const char* path, const char* line) {
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
  CloseHandle(file);
}

std::string Text(HWND window) {
  char text[4096];
  const int n = GetWindowTextA(window, text, sizeof text);
  return std::string(text, n > 0 ? n : 0);
}

BOOL CALLBACK CollectStatic(HWND child, LPARAM found) {
  char kind[64];
  GetClassNameA(child, kind, sizeof kind);
  const std::string text = Text(child);
  auto* line = reinterpret_cast<std::string*>(found);
  if (lstrcmpiA(kind, "Static") == 0 && !text.empty()) *line += (line->empty() ? "" : " ") + text;
  return TRUE;
}

struct Search {
  const char* title;
};

BOOL CALLBACK PrintWindow(HWND window, LPARAM search) {
  if (!IsWindowVisible(window) || Text(window) != reinterpret_cast<Search*>(search)->title)
    return TRUE;
  std::string line;
  EnumChildWindows(window, CollectStatic, reinterpret_cast<LPARAM>(&line));
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  std::printf("%s\n", line.c_str());
  return TRUE;
}

// Quoted for the program's own splitting; the scenarios pass no quotes.
std::string CommandLine(int argc, char** argv, int first) {
  std::string line;
  for (int i = first; i < argc; ++i)
    line += std::string(i > first ? " " : "") + '"' + argv[i] + '"';
  return line;
}

int RunInvisible(int argc, char** argv, int first) {
  if (first < argc && std::strstr(argv[first], "wine")) ++first;
  if (first >= argc) return 120;
  HWINSTA station = CreateWindowStationA("updinvisible", 0, WINSTA_ALL_ACCESS, nullptr);
  if (!station || !SetProcessWindowStation(station)) return 121;
  if (!CreateDesktopA("Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr)) return 122;
  std::string line = CommandLine(argc, argv, first);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = const_cast<char*>("updinvisible\\Default");
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    return 123;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 124;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "sleep") == 0) {
    AppendLine(argv[3], "ready\r\n");
    Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "texts") == 0) {
    Search search{argv[2]};
    EnumWindows(PrintWindow, reinterpret_cast<LPARAM>(&search));
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "invisible") == 0) return RunInvisible(argc, argv, 2);
  if (argc == 5 && std::strcmp(argv[1], "hold") == 0) {
    HANDLE held = CreateFileA(argv[3], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 2;
    AppendLine(argv[4], "holding\r\n");
    Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
    CloseHandle(held);
    return 0;
  }
  if (argc == 6 && std::strcmp(argv[1], "hold-once") == 0) {
    while (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES) Sleep(5);
    // The watched name appears a moment before FILE is in place again.
    HANDLE held = INVALID_HANDLE_VALUE;
    for (int tries = 0; held == INVALID_HANDLE_VALUE && tries < 6000; ++tries) {
      held = CreateFileA(argv[4], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (held == INVALID_HANDLE_VALUE) Sleep(5);
    }
    if (held == INVALID_HANDLE_VALUE) return 2;
    AppendLine(argv[5], "holding\r\n");
    Sleep(static_cast<DWORD>(std::atoi(argv[3])) * 1000);
    CloseHandle(held);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "hold-until") == 0) {
    HANDLE held = CreateFileA(argv[3], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 2;
    AppendLine(argv[4], "holding\r\n");
    for (int waited = 0; waited < 30000 && GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES;
         waited += 5)
      Sleep(5);
    CloseHandle(held);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "mutex") == 0) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, argv[2]);
    if (!mutex) return 2;
    AppendLine(argv[4], "holding\r\n");
    Sleep(static_cast<DWORD>(std::atoi(argv[3])) * 1000);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "share-none") == 0) {
    HANDLE held =
        CreateFileA(argv[3], GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 2;
    AppendLine(argv[4], "holding\r\n");
    Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
    CloseHandle(held);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "sddl") == 0) {
    constexpr SECURITY_INFORMATION kWhich = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityA(argv[2], kWhich, nullptr, 0, &needed);
    std::string buffer(needed, '\0');
    char* text = nullptr;
    if (needed == 0 || !GetFileSecurityA(argv[2], kWhich, buffer.data(), needed, &needed) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorA(buffer.data(), SDDL_REVISION_1,
                                                              kWhich, &text, nullptr))
      return 2;
    std::printf("%s\n", text);
    LocalFree(text);
    return 0;
  }
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "move") == 0) {
    const DWORD flags = argc == 5 ? MOVEFILE_REPLACE_EXISTING : 0;
    const DWORD error = MoveFileExA(argv[2], argv[3], flags) ? 0 : GetLastError();
    std::printf("%lu\n", static_cast<unsigned long>(error));
    return 0;
  }
  char log[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("UPD_TEST_STARTED_LOG", log, sizeof log);
  if (length > 0 && length < sizeof log) AppendLine(log, "started\r\n");
  return 0;
}
