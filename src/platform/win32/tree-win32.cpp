// Folders listed by their wide names, so that a name the code page cannot
// hold is told rather than read as a mangled one that names nothing.
#include <memory>

#include "platform/tree.h"
#include "win32.h"

namespace platform {

namespace {

std::wstring Wide(const std::string& text) {
  const int n =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The name in the code page; false where a character has no exact form there.
bool Narrow(const wchar_t* name, std::string* text) {
  BOOL lost = FALSE;
  const int n =
      ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, nullptr, 0, nullptr, &lost);
  if (n <= 0) return false;
  text->assign(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, text->data(), n, nullptr, &lost);
  text->pop_back();  // the terminating zero
  return !lost;
}

struct FindCloser {
  void operator()(HANDLE h) const { ::FindClose(h); }
};

}  // namespace

bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error) {
  entries->clear();
  std::wstring pattern = Wide(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE first = ::FindFirstFileW(pattern.c_str(), &found);
  if (first == INVALID_HANDLE_VALUE) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  const std::unique_ptr<void, FindCloser> search(first);
  do {
    const std::wstring wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    FolderEntry entry;
    if (!Narrow(found.cFileName, &entry.name)) {
      *error = "a name in it cannot be written in the system's code page (" + entry.name + ")";
      return false;
    }
    const DWORD a = found.dwFileAttributes;
    entry.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? FolderEntry::kLink
                 : (a & FILE_ATTRIBUTE_DIRECTORY)   ? FolderEntry::kFolder
                 : (a & FILE_ATTRIBUTE_DEVICE)      ? FolderEntry::kOther
                                                    : FolderEntry::kFile;
    entry.size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    entries->push_back(std::move(entry));
  } while (::FindNextFileW(first, &found));
  if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES) {
    *error = SystemErrorText(code);
    return false;
  }
  return true;
}

namespace {

// A path the system turns into another one, in a buffer grown as it asks.
template <typename Call>
bool Grown(Call call, std::string* out) {
  std::string buffer(MAX_PATH, '\0');
  DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n >= buffer.size()) {
    buffer.resize(n);
    n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  if (n == 0 || n >= buffer.size()) return false;
  buffer.resize(n);
  *out = buffer;
  return true;
}

}  // namespace

// The full path, "." and ".." resolved, then the part that exists spelt as
// its folders spell it; links inside the trees are refused by their
// listing, so the names are what counts here.
bool RealPath(const std::string& path, std::string* real, std::string* error) {
  const std::string given = path.empty() ? "." : path;
  std::string full;
  if (!Grown([&](char* b, DWORD n) { return ::GetFullPathNameA(given.c_str(), n, b, nullptr); },
             &full)) {
    *error = SystemErrorText(::GetLastError());
    return false;
  }
  // "C:\" stays a root; any other ends in its last name.
  while (full.size() > 3 && (full.back() == '\\' || full.back() == '/')) full.pop_back();
  std::string rest;
  for (std::string head = full;;) {
    std::string spelt;
    if (Grown([&](char* b, DWORD n) { return ::GetLongPathNameA(head.c_str(), b, n); }, &spelt)) {
      *real = spelt + rest;
      return true;
    }
    const size_t cut = head.find_last_of("\\/");
    if (cut == std::string::npos || cut < 3) break;
    rest = head.substr(cut) + rest;
    head.resize(cut);
  }
  *real = full;
  return true;
}

}  // namespace platform
