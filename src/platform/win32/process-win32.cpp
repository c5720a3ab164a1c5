#include "platform/process.h"
#include "platform/text.h"
// clang-format off
#include "win32.h"
#include <tlhelp32.h>  // needs the types of windows.h first
// clang-format on

namespace platform {

namespace {

// Looked up at run time, so that a system without them yields no snapshot
// rather than a program that does not start.
struct ToolHelp {
  using Snapshot = HANDLE(WINAPI*)(DWORD, DWORD);
  using Walk = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);
  Snapshot createSnapshot;
  Walk first, next;
};

const ToolHelp& ToolHelpFunctions() {
  static const ToolHelp functions = [] {
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    return ToolHelp{ModuleFunction<ToolHelp::Snapshot>(kernel, "CreateToolhelp32Snapshot"),
                    ModuleFunction<ToolHelp::Walk>(kernel, "Process32First"),
                    ModuleFunction<ToolHelp::Walk>(kernel, "Process32Next")};
  }();
  return functions;
}

using ModuleFileName = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);

// psapi.dll is loaded on first use and stays loaded; null when it or the
// function is missing.
ModuleFileName GetModuleFileNameExFunction() {
  static const ModuleFileName function =
      ModuleFunction<ModuleFileName>(::LoadLibraryA("psapi.dll"), "GetModuleFileNameExA");
  return function;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> TakeProcessSnapshot(std::string* error) {
  auto fail = [error](DWORD code) {
    if (error) *error = SystemErrorText(code);
    return std::nullopt;
  };
  const ToolHelp& toolHelp = ToolHelpFunctions();
  if (!toolHelp.createSnapshot || !toolHelp.first || !toolHelp.next)
    return fail(ERROR_PROC_NOT_FOUND);
  UniqueHandle snapshot(toolHelp.createSnapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return fail(::GetLastError());
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  if (!toolHelp.first(snapshot.get(), &entry)) return fail(::GetLastError());
  std::vector<ProcessEntry> entries;
  do {
    entries.push_back({entry.th32ProcessID, entry.szExeFile, std::nullopt});
  } while (toolHelp.next(snapshot.get(), &entry));
  return entries;
}

bool ReadProcessImagePath(uint32_t id, std::string* path, std::string* error) {
  UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
  if (!process.valid()) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  const ModuleFileName moduleFileName = GetModuleFileNameExFunction();
  if (!moduleFileName) {
    *error = SystemErrorText(ERROR_PROC_NOT_FOUND);
    return false;
  }
  char buffer[MAX_PATH];
  const DWORD n = moduleFileName(process.get(), nullptr, buffer, MAX_PATH);
  if (n == 0) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  *path = std::string(buffer, n);
  return true;
}

ProgramFile IdentifyProgramFile(const std::string& path) {
  ProgramFile file;
  file.path = AnsiUpperCase(path);
  return file;
}

// Compared as text: another form of the path to the same file (a short
// name, another drive mapping) does not match.
bool RunsProgramFile(uint32_t, const std::string& imagePath, const ProgramFile& file) {
  return !imagePath.empty() && AnsiUpperCase(imagePath) == file.path;
}

bool TerminateProcessById(uint32_t id, std::string* error) {
  UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
  if (process.valid() && ::TerminateProcess(process.get(), 0)) return true;
  if (error) *error = SystemErrorText(::GetLastError());
  return false;
}

uint32_t CurrentProcessId() {
  return ::GetCurrentProcessId();
}

}  // namespace platform
